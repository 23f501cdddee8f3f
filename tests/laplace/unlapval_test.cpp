// The 80-bit Laplace coefficients and their derivatives against a 200-bit computation (GMP's mpf) of
// the same series, in units in the last place of long double; against the defining integral, the
// derivative rule and the recurrences in j and s.
#include <gtest/gtest.h>
#include <gmpxx.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "laplace/unlapval.h"

namespace {

const int PREC = 200;

// A long double exactly as a 200-bit number (its 64-bit mantissa in two doubles).
mpf_class MPF(long double x)
{
    const double hi = (double)x, lo = (double)(x - hi);
    mpf_class r(hi, PREC);
    r += mpf_class(lo, PREC);
    return r;
}

// alpha^k D^k b_s^(j)(alpha) for k = 0 .. KMAX, summed in 200 bits until the terms fall below 2^-240
// of the sum and decrease.
std::vector<mpf_class> REFERENCE(int TWOS, int J, long double ALPHA, int KMAX)
{
    const mpf_class a = MPF(ALPHA), a2 = a * a;
    mpf_class t(2, PREC);
    for (int i = 0; i < J; ++i) t = t * (TWOS + 2 * i) / (2 * (i + 1)) * a;
    std::vector<mpf_class> s((size_t)KMAX + 1, mpf_class(0, PREC));
    const mpf_class eps(std::ldexp(1.0, -240), PREC);
    mpf_class last(0, PREC);
    for (long n = 0;; ++n) {
        mpf_class w(1, PREC), top(0, PREC);
        const long e = 2 * n + J;
        for (int k = 0; k <= KMAX; ++k) {
            if (k > 0) w *= e - k + 1;
            const mpf_class x = t * w;
            s[(size_t)k] += x;
            if (k == KMAX) top = x;
        }
        if (n > 2 * KMAX + 10 && top < last && top < eps * s[(size_t)KMAX]) break;
        last = top;
        t = t * (TWOS + 2 * n) * (TWOS + 2 * n + 2 * J) / (4 * (n + 1) * (n + 1 + J)) * a2;
    }
    return s;
}

// |x - ref| in units in the last place of long double at ref.
double ULPS(long double x, const mpf_class &ref)
{
    long exp;
    mpf_get_d_2exp(&exp, ref.get_mpf_t());  // ref = m 2^exp, 0.5 <= |m| < 1
    mpf_class d = MPF(x) - ref;
    mpf_class u(1, PREC);
    if (exp - 64 >= 0) mpf_mul_2exp(u.get_mpf_t(), u.get_mpf_t(), (unsigned long)(exp - 64));
    else mpf_div_2exp(u.get_mpf_t(), u.get_mpf_t(), (unsigned long)(64 - exp));
    return std::fabs(mpf_class(d / u).get_d());
}

struct TCASE {
    int TWOS, J;
};
const TCASE CASES[] = {{1, 0}, {1, 1}, {1, 3}, {1, 8}, {3, 0}, {3, 1}, {3, 2}, {3, 9}, {5, 0}, {5, 2}, {5, 14}, {7, 1}, {9, 4}, {1, 25}};

TEST(LAPLACEDERIVS, WithinEightUlpsUpToAlphaNineTenths)
{
    double worst = 0;
    for (long double alpha : {0.05L, 0.3L, 0.5L, 0.63L, 0.8L, 0.9L})
        for (const TCASE &c : CASES) {
            const int KMAX = 8;
            const std::vector<long double> v = LAPLACEDERIVS(c.TWOS, c.J, alpha, KMAX);
            const std::vector<mpf_class> r = REFERENCE(c.TWOS, c.J, alpha, KMAX);
            for (int k = 0; k <= KMAX; ++k) {
                if (r[(size_t)k] == 0) {
                    EXPECT_EQ(v[(size_t)k], 0.0L);
                    continue;
                }
                const double u = ULPS(v[(size_t)k], r[(size_t)k]);
                worst = std::max(worst, u);
                EXPECT_LE(u, 8.0) << "s = " << c.TWOS << "/2, j = " << c.J << ", alpha = " << (double)alpha << ", k = " << k;
            }
        }
    std::printf("largest error for alpha <= 0.9: %.2f ulp\n", worst);
}

TEST(LAPLACEDERIVS, NearAlphaOne)
{
    // At alpha = 0.99 the series runs to thousands of terms (at 0.999 to tens of thousands); the pairs of long doubles keep the sum
    // to about one rounding (the figure the notes quote).
    double worst = 0;
    for (long double alpha : {0.95L, 0.99L, 0.999L})
        for (const TCASE &c : CASES) {
            const std::vector<long double> v = LAPLACEDERIVS(c.TWOS, c.J, alpha, 6);
            const std::vector<mpf_class> r = REFERENCE(c.TWOS, c.J, alpha, 6);
            for (int k = 0; k <= 6; ++k)
                if (r[(size_t)k] != 0) worst = std::max(worst, ULPS(v[(size_t)k], r[(size_t)k]));
        }
    EXPECT_LE(worst, 8.0);
    std::printf("largest error for alpha in 0.95, 0.99, 0.999: %.2f ulp\n", worst);
}

TEST(LAPLACEDERIVS, TheDefiningIntegral)
{
    // The periodic trapezoid rule converges like alpha^K: 256 points leave nothing at alpha <= 0.5.
    const int K = 256;
    for (long double alpha : {0.2L, 0.5L})
        for (const TCASE &c : CASES) {
            long double s = 0;
            for (int m = 0; m < K; ++m) {
                const long double psi = 2 * std::numbers::pi_v<long double> * m / K;
                s += std::cos(c.J * psi) * std::pow(1 - 2 * alpha * std::cos(psi) + alpha * alpha, -c.TWOS / 2.0L);
            }
            const long double b = 2 * s / K;
            // The sum rounds relative to its largest integrand, (1 - alpha)^-2s, not to b (tiny at large j).
            EXPECT_NEAR((double)(LAPLACEB(c.TWOS, c.J, alpha) - b), 0.0, 1e-17 * std::pow(1 - (double)alpha, -c.TWOS))
                << "s = " << c.TWOS << "/2, j = " << c.J << ", alpha = " << (double)alpha;
        }
}

TEST(LAPLACEDERIVS, TheRulesBetweenNeighbours)
{
    for (long double a : {0.3L, 0.63L})
        for (int twos : {1, 3, 5})
            for (int j : {1, 2, 5}) {
                const long double s = twos / 2.0L;
                // D b_s^(j) = s (b_(s+1)^(j-1) - 2 alpha b_(s+1)^(j) + b_(s+1)^(j+1)).
                const long double d = LAPLACEDERIVS(twos, j, a, 1)[1] / a;
                const long double r = s * (LAPLACEB(twos + 2, j - 1, a) - 2 * a * LAPLACEB(twos + 2, j, a) +
                                           LAPLACEB(twos + 2, j + 1, a));
                EXPECT_NEAR((double)(d / r), 1.0, 1e-16) << "derivative rule, s = " << (double)s << ", j = " << j;
                // (j + 1 - s) b^(j+1) = j (alpha + 1/alpha) b^(j) - (j + s - 1) b^(j-1).
                const long double lhs = (j + 1 - s) * LAPLACEB(twos, j + 1, a);
                const long double rhs = j * (a + 1 / a) * LAPLACEB(twos, j, a) - (j + s - 1) * LAPLACEB(twos, j - 1, a);
                EXPECT_NEAR((double)(lhs - rhs), 0.0, 1e-16 * std::fabs((double)(j * (a + 1 / a) * LAPLACEB(twos, j, a))))
                    << "recurrence in j, s = " << (double)s << ", j = " << j;
                // s (1 - alpha^2)^2 b_(s+1)^(j) = (s + j)(1 + alpha^2) b_s^(j) - 2 (j - s + 1) alpha b_s^(j+1).
                const long double l2 = s * (1 - a * a) * (1 - a * a) * LAPLACEB(twos + 2, j, a);
                const long double r2 = (s + j) * (1 + a * a) * LAPLACEB(twos, j, a) - 2 * (j - s + 1) * a * LAPLACEB(twos, j + 1, a);
                EXPECT_NEAR((double)(l2 / r2), 1.0, 1e-16) << "recurrence in s, s = " << (double)s << ", j = " << j;
            }
    // (2 alpha D + alpha^2 D^2) b_(1/2)^(0) = alpha b_(3/2)^(1).
    const std::vector<long double> v = LAPLACEDERIVS(1, 0, 0.5L, 2);
    EXPECT_NEAR((double)((2 * v[1] + v[2]) / (0.5L * LAPLACEB(3, 1, 0.5L))), 1.0, 1e-17);
}

TEST(LAPLACEDERIVS, TheEdges)
{
    EXPECT_EQ(LAPLACEB(1, 0, 0.0L), 2.0L);
    EXPECT_EQ(LAPLACEB(3, 2, 0.0L), 0.0L);
    EXPECT_EQ(LAPLACEB(3, -4, 0.7L), LAPLACEB(3, 4, 0.7L));
    // alpha^j below the range of long double: zero at once, not a sum of zeros that never stops.
    EXPECT_EQ(LAPLACEDERIVS(3, 3000, 0.01L, 4), std::vector<long double>(5, 0.0L));
    EXPECT_LE(LAPLACETERMS(3, 3000, 0.01L, 4), 1);
    EXPECT_GT(LAPLACEB(1, 3000, 0.5L), 0.0L);
    EXPECT_GT(LAPLACETERMS(1, 0, 0.99L, 0), 1000);
    EXPECT_LT(LAPLACETERMS(1, 0, 0.1L, 0), 40);
}

TEST(LAPLACEDERIVSINTO, TheBitsAndTermsOfThePlainLoop)
{
    // The fast loop skips stop tests that cannot hold and takes the weights as integers while they
    // fit: the same terms, the same sums. Up to alpha = 0.9999, where 2n + j passes 2^16 and the
    // weights go back to the double-long-double products; KMAX past 4, where they never leave them.
    const long double alphas[] = {1e-6L, 0.01L, 0.1L, 0.3333L, 0.5L, 0.63L, 0.7L, 0.9L, 0.95L, 0.99L, 0.999L, 0.9999L};
    struct {
        int twos, j, kmax;
    } const cases[] = {{1, 0, 0}, {1, 0, 4}, {1, 1, 4}, {1, 12, 4}, {3, 0, 2}, {3, 7, 2}, {5, 3, 0},
                       {1, -5, 3}, {7, 2, 1}, {9, 30, 4}, {1, 3, 6}, {3, 1, 9}};
    for (long double a : alphas)
        for (const auto &c : cases) {
            if (a > 0.999L && c.kmax > 4) continue;  // the same loop as kmax 4 there, and slow
            long double fast[65], plain[65];
            const long nf = LAPLACEDERIVSINTO(c.twos, c.j, a, c.kmax, fast);
            const long np = LAPLACEDERIVSPLAIN(c.twos, c.j, a, c.kmax, plain);
            EXPECT_EQ(nf, np) << "terms, alpha " << (double)a << " 2s " << c.twos << " j " << c.j << " k " << c.kmax;
            for (int k = 0; k <= c.kmax; ++k)
                EXPECT_EQ(std::memcmp(&fast[k], &plain[k], 10), 0)
                    << "bits of k " << k << ", alpha " << (double)a << " 2s " << c.twos << " j " << c.j;
        }
}

TEST(LAPLACEFEWESTTERMS, NoSeriesEndsSoonerThanTheBoundsSay)
{
    // The bound is a floor under the terms that b_(1/2)^(0), and every other series the tables sum,
    // takes; close to the count of b_(1/2)^(0) itself, which it is made from.
    for (long double a : {0.1L, 0.5L, 0.9L, 0.99L, 0.999L, 0.9999L}) {
        const long fewest = LAPLACEFEWESTTERMS(a);
        const long b = LAPLACETERMS(1, 0, a, 0);
        EXPECT_LE(fewest, b) << (double)a;
        EXPECT_GE(fewest, b - b / 10 - 2) << (double)a;
        for (int twos : {3, 9})
            for (int j : {0, 1, 7})
                for (int k : {0, 4}) EXPECT_LE(fewest, LAPLACETERMS(twos, j, a, k)) << (double)a << " " << twos << " " << j << " " << k;
    }
    // The largest alpha of the term limit: the floor reaches the limit there, not below it.
    const long double top = LAPLACEALPHAMAX();
    EXPECT_GT(top, 0.9999997L);
    EXPECT_LT(top, 0.9999999L);
    EXPECT_LE(LAPLACEFEWESTTERMS(top), LAPLACEMAXTERMS + 1);
    EXPECT_GT(LAPLACEFEWESTTERMS(top + 1e-10L), LAPLACEMAXTERMS + 1);
}

TEST(LAPLACEDERIVSDEATH, ArgumentsOutsideTheDomain)
{
    struct {
        int twos;
        long double alpha;
        int kmax;
        const char *why;
    } const bad[] = {{2, 0.5L, 1, "half-integer"}, {-1, 0.5L, 1, "half-integer"}, {1, 1.0L, 1, "alpha outside"},
                     {1, -0.1L, 1, "alpha outside"}, {1, 0.5L, -1, "derivative order"}};
    for (const auto &b : bad)
        EXPECT_DEATH(LAPLACEDERIVS(b.twos, 0, b.alpha, b.kmax), b.why) << b.why;
}

} // namespace
