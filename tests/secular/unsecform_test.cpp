// The secular forms: the quadrupole and octupole exactly, the route's steps against independent sums.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "secular/unsecform.h"
#include "secular/unsecpoint.h"
#include "secularpoints.h"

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

// Both forms of every degree at random points of the orbits, against the values at a point (the
// inner mean with the outer mean in closed form, in wide floats): the vector form's substitutions
// and the dot form's are checked where they must hold, on the orbits.
TEST(SECFORMS, BothFormsOfEveryDegreeGiveTheValuesAtAPoint)
{
    constexpr int NMAX = 14;
    const auto Q = SECFORMS(NMAX);
    const auto Dt = SECDOTFORMS(NMAX);
    std::mt19937_64 g(11);
    std::uniform_real_distribution<long double> u(0, 1);
    const long double pi = 3.141592653589793238462643383279502884L;
    for (int p = 0; p < 12; ++p) {
        const long double alpha = p % 2 ? 0.2L : 0.45L;
        const TORBIT in{0.7L * u(g), pi * u(g), 2 * pi * u(g), 2 * pi * u(g)};
        const TORBIT out{0.6L * u(g), pi * u(g), 2 * pi * u(g), 2 * pi * u(g)};
        const TFRAME fi = ORBITFRAME(in), fo = ORBITFRAME(out);
        long double e[3], j[3], eo[3], jo[3];
        for (int k = 0; k < 3; ++k) {
            e[k] = in.e * fi.P[k];
            j[k] = sqrtl(1 - in.e * in.e) * fi.N[k];
            eo[k] = out.e * fo.P[k];
            jo[k] = sqrtl(1 - out.e * out.e) * fo.N[k];
        }
        auto dot = [](const long double *a, const long double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
        const long double var[6] = {in.e * in.e, out.e, dot(e, fo.P), dot(e, fo.N), dot(j, fo.P), dot(j, fo.N)};
        const long double dv[7] = {dot(e, e), dot(e, eo), dot(e, jo), dot(j, eo), dot(j, jo), dot(eo, eo), sqrtl(dot(jo, jo))};
        const std::vector<long double> want = SECPOINTTERMS({alpha, in.e, in.i, in.Om, in.om, out.e, out.i, out.Om, out.om}, NMAX);
        for (int n = 0; n <= NMAX; ++n) {
            long double q = 0, qd = 0;
            for (const TSECTERM &t : Q[n]) {
                long double m = t.C.get_d();
                for (int v = 0; v < 6; ++v) m *= powl(var[v], t.P[v]);
                q += m;
            }
            for (const TSECDOT &t : Dt[n]) {
                long double m = t.C.get_d();
                for (int v = 0; v < 6; ++v) m *= powl(dv[v], t.P[v]);
                qd += m / powl(dv[6], t.P[6]);
            }
            const long double an = powl(alpha, n);
            const long double vec = an * powl(1 - out.e * out.e, -SECJPOWER(n) / 2.0L) * q, dotv = an * qd;
            const long double scale = powl(alpha * (1 + in.e) / (1 - out.e), n) / (1 - out.e);
            EXPECT_LT(fabsl(vec - want[n]) / scale, 1e-13L) << "vector form, point " << p << " degree " << n;
            EXPECT_LT(fabsl(dotv - want[n]) / scale, 1e-13L) << "dot form, point " << p << " degree " << n;
        }
    }
}

}  // namespace
