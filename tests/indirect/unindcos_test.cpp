// The indirect parts cosine by cosine: against the classical expansion of each body's indirect term,
// and the total power each body's part takes from a run's orders.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>
#include <string>
#include <vector>

#include "collect/uncolang.h"
#include "indirect/unindcos.h"
#include "options/unoption.h"

namespace {

// The key of the cosine of j1 lambda' + j2 lambda + j3 varpi' + j4 varpi + j5 Omega' + j6 Omega with the
// powers of e, sigma, e', sigma', in the collector's canonical form.
TFAMKEY COSKEY(std::vector<int> POW, std::vector<int> ARG)
{
    TFAMKEY k;
    for (int i = 0; i < NUMPOW; ++i) k.POW[i] = (int8_t)POW[(size_t)i];
    for (int i = 0; i < NUMCLA; ++i) k.ARG[i] = (int16_t)ARG[(size_t)i];
    k.FCS = 'C';
    long double one = 1;
    CLACANON(k.ARG, one, 'C');
    return k;
}

} // namespace

TEST(INDIRECTCOSINES, ToFirstOrderTheyAreTheClassicalTerms)
{
    // Inner body: -alpha (r/a)(a'/r')^2 cos psi, with (r/a) e^(if) = e^(iM) + (e/2) e^(2iM) - 3e/2 and
    // (a'/r')^2 e^(if') = e^(iM') + 2e' e^(2iM'). Outer body: -alpha^-2 (r'/a')(a/r)^2 cos psi, the
    // same with the primes exchanged. The inclinations enter at the second power only, so to the first
    // the parts are the same in sigma and in s.
    const struct { const char *what; bool inner; std::map<TFAMKEY, std::pair<std::string, long double>, TFAMORDER> want; } cases[] = {
        {"inner",
         true,
         {{COSKEY({0, 0, 0, 0}, {1, -1, 0, 0, 0, 0}), {"-1", -1.0L}},
          {COSKEY({1, 0, 0, 0}, {-1, 2, 0, -1, 0, 0}), {"-1/2", -0.5L}},
          {COSKEY({1, 0, 0, 0}, {1, 0, 0, -1, 0, 0}), {"3/2", 1.5L}},
          {COSKEY({0, 0, 1, 0}, {2, -1, -1, 0, 0, 0}), {"-2", -2.0L}}}},
        {"outer",
         false,
         {{COSKEY({0, 0, 0, 0}, {1, -1, 0, 0, 0, 0}), {"-1", -1.0L}},
          {COSKEY({0, 0, 1, 0}, {2, -1, -1, 0, 0, 0}), {"-1/2", -0.5L}},
          {COSKEY({0, 0, 1, 0}, {0, 1, -1, 0, 0, 0}), {"3/2", 1.5L}},
          {COSKEY({1, 0, 0, 0}, {-1, 2, 0, -1, 0, 0}), {"-2", -2.0L}}}},
    };
    for (const auto &c : cases) {
        for (bool sigma : {true, false}) {
            const TINDCOSINES got = INDIRECTCOSINES(c.inner, 1, sigma);
            EXPECT_EQ(got.size(), c.want.size()) << c.what << (sigma ? " in sigma" : " in s");
            for (const auto &[k, exact] : c.want) {
                const auto it = got.find(k);
                ASSERT_NE(it, got.end()) << c.what << ": a cosine of the classical expansion is missing";
                EXPECT_EQ(it->second.EXACT, exact.first) << c.what;
                EXPECT_EQ(it->second.VALUE, exact.second) << c.what << ": the value is the rational's, exact here";
            }
        }
    }
}

TEST(INDIRECTCOSINES, EveryCosineOfAHigherOrderKeepsTheFirstOrderOnes)
{
    // A larger total power adds cosines of higher powers, and leaves those of the lower ones as they are.
    for (bool inner : {true, false}) {
        const TINDCOSINES low = INDIRECTCOSINES(inner, 1, true), high = INDIRECTCOSINES(inner, 4, true);
        for (const auto &[k, v] : low) {
            const auto it = high.find(k);
            ASSERT_NE(it, high.end());
            EXPECT_EQ(it->second.EXACT, v.EXACT);
        }
        int most = 0;
        for (const auto &[k, v] : high) {
            int n = 0;
            for (int i = 0; i < NUMPOW; ++i) n += k.POW[i];
            EXPECT_LE(n, 4);
            most = std::max(most, n);
        }
        EXPECT_EQ(most, 4) << "terms of every power up to the one asked for";
    }
}

TEST(INDIRECTCOSINES, BeyondTheClosedFormsTablesIsAFault)
{
    EXPECT_EXIT(INDIRECTCOSINES(true, 31, true), ::testing::ExitedWithCode(1), "the closed form goes to 30");
}

TEST(INDIRECTPOWER, TheInnerBodyTakesDegreeOnesOrderTheOuterTheLargest)
{
    const struct { const char *orders; int degree, inner, outer; } cases[] = {
        {"6", 3, 6, 6},
        {"10:0,8:2,6", 5, 8, 10},
        {"8:1,4", 0, 8, 8},
        {"12:0,4", 4, 4, 12},
    };
    for (const auto &c : cases) {
        TCOLRUN R;
        std::string why;
        ASSERT_TRUE(PARSEORDERS(c.orders, R.ORDERS, why)) << why;
        R.DEGREE = c.degree;
        EXPECT_EQ(INDIRECTPOWER(R, true), c.inner) << c.orders;
        EXPECT_EQ(INDIRECTPOWER(R, false), c.outer) << c.orders;
    }
}
