// The secular forms: the quadrupole and octupole exactly, the route's steps against independent sums.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "secular/unsecform.h"

namespace {

struct TEXPECT {
    const char *C;
    int P[6];
};

// The forms of degree 2 and 3 as the literature of hierarchical triples writes them:
//  -1/8 [1 - 6e^2 - 3(j.n')^2 + 15(e.n')^2]  and
//  -15/64 e' [(e.u')(8e^2 - 1 - 35(e.n')^2 + 5(j.n')^2) + 10(e.n')(j.u')(j.n')].
TEST(SECFORMS, TheQuadrupoleAndTheOctupoleExactly)
{
    const std::vector<std::vector<TEXPECT>> want = {
        {{"-1/8", {0, 0, 0, 0, 0, 0}}, {"3/8", {0, 0, 0, 0, 0, 2}}, {"-15/8", {0, 0, 0, 2, 0, 0}}, {"3/4", {1, 0, 0, 0, 0, 0}}},
        {{"-75/32", {0, 1, 0, 1, 1, 1}},
         {"15/64", {0, 1, 1, 0, 0, 0}},
         {"-75/64", {0, 1, 1, 0, 0, 2}},
         {"525/64", {0, 1, 1, 2, 0, 0}},
         {"-15/8", {1, 1, 1, 0, 0, 0}}},
    };
    const auto f = SECFORMS(3);
    ASSERT_EQ(f.size(), 4u);
    ASSERT_EQ(f[0].size(), 1u);
    EXPECT_EQ(f[0][0].C, 1);
    EXPECT_TRUE(f[1].empty()) << "degree 1 vanishes";
    for (int n = 2; n <= 3; ++n) {
        const auto &w = want[n - 2];
        ASSERT_EQ(f[n].size(), w.size()) << "degree " << n;
        for (size_t i = 0; i < w.size(); ++i) {
            EXPECT_EQ(f[n][i].C, mpq_class(w[i].C)) << "degree " << n << " term " << i;
            for (int v = 0; v < 6; ++v) EXPECT_EQ(f[n][i].P[v], w[i].P[v]) << "degree " << n << " term " << i;
        }
    }
}

}  // namespace
