// The 80-bit values of each degree: against the tests' own quadrature in ulps, against the reference
// values of two points, and the tail bound against the degrees it bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "secular/unsecpoint.h"
#include "secularpoints.h"

namespace {

// The relative difference in units of the last place of long double (2^-63 relative).
long double ULPS(long double a, long double b) { return fabsl(a - b) / (fabsl(b) * ldexpl(1.0L, -63)); }

TEST(SECPOINTTERMS, EveryDegreeWithinSixtyFourUlpsOfTheQuadrature)
{
    // e to 0.99, e' to 0.9, every orientation (retrograde too), two alpha. The quadrature is exact in
    // arithmetic with n + 2 and 2n points. Done in 80 bits it loses digits where the mean is small
    // against its integrand (thousands of ulps near e = 1: its rounding, not the forms'), so it is
    // done in 113-bit __float128 from the same 80-bit sines and cosines of the angles; the 80-bit
    // one is reported beside.
    std::mt19937_64 g(2027);
    std::uniform_real_distribution<long double> u(0, 1);
    const long double pi = 3.141592653589793238462643383279502884L;
    constexpr int NMAX = 16;
    long double worst = 0, worst80 = 0;
    int where = 2;
    for (int p = 0; p < 40; ++p) {
        const long double alpha = p % 2 ? 0.05L : 0.3L;
        const TORBIT in{p < 8 ? 0.9L + 0.09L * u(g) : 0.99L * u(g), pi * u(g), 2 * pi * u(g), 2 * pi * u(g)};
        const TORBIT out{0.9L * u(g), pi * u(g), 2 * pi * u(g), 2 * pi * u(g)};
        const std::vector<long double> t =
            SECPOINTTERMS({alpha, in.e, in.i, in.Om, in.om, out.e, out.i, out.Om, out.om}, NMAX);
        for (int n = 2; n <= NMAX; ++n) {
            const long double q = (long double)SECQUADRATURET<__float128>(alpha, in, out, n, n + 2, 2 * n)[n];
            const long double d = ULPS(t[n], q);
            worst80 = std::max(worst80, ULPS(t[n], SECQUADRATURE(alpha, in, out, n, n + 2, 2 * n)[n]));
            if (d > worst) {
                worst = d;
                where = n;
            }
            EXPECT_LE(d, 64.0L) << "point " << p << " degree " << n << " e " << (double)in.e << " e' " << (double)out.e
                                << ": " << (double)t[n] << " against " << (double)q;
        }
    }
    RecordProperty("worst_ulps", std::to_string((double)worst) + " at degree " + std::to_string(where));
    std::printf("largest difference from the 113-bit quadrature: %.2Lf ulps (degree %d); from the 80-bit one: %.0Lf ulps\n",
                worst, where, worst80);
}

// The two points of the route's notes: their quadrature (600 to 900 points a side) agrees with one of
// 1.5 times as many to 3e-18, so that is the tolerance.
TEST(SECPOINTTERMS, TheReferenceValues)
{
    struct {
        TSECPOINT P;
        int n;
        long double v;
    } const table[] = {
        {{0.1L, 0.8L, 1.2217304763960306L, 0.7L, 1.1L, 0.2L, 0, 0, 0.4L}, 2, -5.0054756365884232825e-03L},
        {{0.1L, 0.8L, 1.2217304763960306L, 0.7L, 1.1L, 0.2L, 0, 0, 0.4L}, 3, 1.5032572555008407437e-04L},
        {{0.1L, 0.8L, 1.2217304763960306L, 0.7L, 1.1L, 0.2L, 0, 0, 0.4L}, 4, -1.2657570148982359272e-05L},
        {{0.1L, 0.8L, 1.2217304763960306L, 0.7L, 1.1L, 0.2L, 0, 0, 0.4L}, 6, 1.573538224893305928e-06L},
        {{0.1L, 0.8L, 1.2217304763960306L, 0.7L, 1.1L, 0.2L, 0, 0, 0.4L}, 9, 4.910687810299983566e-09L},
        {{0.1L, 0.8L, 1.2217304763960306L, 0.7L, 1.1L, 0.2L, 0, 0, 0.4L}, 12, 2.720147608366254071e-11L},
        {{0.3L, 0.5L, 0.3L, 2.0L, -0.5L, 0.3L, 0.1L, 1.0L, 2.5L}, 2, 3.196389793386937431e-02L},
        {{0.3L, 0.5L, 0.3L, 2.0L, -0.5L, 0.3L, 0.1L, 1.0L, 2.5L}, 3, 1.6437064284879748907e-03L},
        {{0.3L, 0.5L, 0.3L, 2.0L, -0.5L, 0.3L, 0.1L, 1.0L, 2.5L}, 4, 2.6438940053672260493e-03L},
        {{0.3L, 0.5L, 0.3L, 2.0L, -0.5L, 0.3L, 0.1L, 1.0L, 2.5L}, 6, 1.9631457516052455655e-04L},
        {{0.3L, 0.5L, 0.3L, 2.0L, -0.5L, 0.3L, 0.1L, 1.0L, 2.5L}, 9, -2.2908473032879655727e-05L},
        {{0.3L, 0.5L, 0.3L, 2.0L, -0.5L, 0.3L, 0.1L, 1.0L, 2.5L}, 12, -5.411144624559490139e-06L},
    };
    for (const auto &c : table) {
        const long double v = SECPOINTTERMS(c.P, c.n)[c.n];
        EXPECT_NEAR((double)(v - c.v), 0.0, 3e-18) << "alpha " << (double)c.P.ALPHA << " degree " << c.n;
    }
}

// The tail bound holds the degrees it bounds, and there is none where the orbits may cross.
TEST(SECTAILBOUND, BoundsTheDegreesAbove)
{
    struct {
        TSECPOINT P;
        int N;
    } const table[] = {
        {{0.3L, 0.5L, 0.3L, 2.0L, -0.5L, 0.3L, 0.1L, 1.0L, 2.5L}, 6},
        {{0.1L, 0.95L, 2.5L, 0.7L, 1.1L, 0.6L, 0.3L, 4.0L, 0.4L}, 4},
        {{0.45L, 0.1L, 3.0L, 1.0L, 2.0L, 0.05L, 0.2L, 5.0L, 1.0L}, 10},
    };
    for (const auto &c : table) {
        const long double b = SECTAILBOUND(c.P, c.N);
        const std::vector<long double> t = SECPOINTTERMS(c.P, 30);
        long double rest = 0;
        for (int n = c.N + 1; n <= 30; ++n) rest += fabsl(t[n]);
        EXPECT_GT(b, 0.0L);
        EXPECT_LE(rest, b) << "alpha " << (double)c.P.ALPHA << " N " << c.N;
    }
    EXPECT_LT(SECTAILBOUND({0.5L, 0.6L, 1, 0, 0, 0.5L, 0, 0, 0}, 10), 0.0L);
}

}  // namespace
