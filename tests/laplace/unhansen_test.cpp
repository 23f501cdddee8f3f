// The Hansen polynomials against their known low orders and against rho^p e^(i n (f - M)) computed
// from Kepler's equation solved numerically; the polynomial helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "laplace/unhansen.h"

namespace {

// n/d in lowest terms (GMP's two-argument constructor leaves the fraction as given).
mpq_class Q(long n, long d = 1)
{
    mpq_class q(n, d);
    q.canonicalize();
    return q;
}

// X as a polynomial in n, given by its value at n for the check: the rational of the low orders.
struct TLOW {
    int q, l;
    mpq_class (*X)(int p, int n);
    const char *what;
};

const TLOW LOWORDERS[] = {
    {0, 0, [](int, int) { return Q(1); }, "X_(0,0) = 1"},
    {1, 1, [](int p, int n) { return mpq_class(Q(n) - Q(p, 2)); }, "X_(1,1) = n - p/2"},
    {1, -1, [](int p, int n) { return mpq_class(-Q(n) - Q(p, 2)); }, "X_(1,-1) = -n - p/2"},
    {2, 0, [](int p, int n) { return mpq_class(Q(p * (p + 1), 4) - Q(n * n)); }, "X_(2,0) = p(p+1)/4 - n^2"},
    {2, 2, [](int p, int n) { return mpq_class(Q(n * n, 2) + (Q(5, 8) - Q(p, 2)) * n + Q(p * (p - 3), 8)); },
     "X_(2,2) = n^2/2 + (5/8 - p/2) n + p(p-3)/8"},
    {2, -2, [](int p, int n) { return mpq_class(Q(n * n, 2) - (Q(5, 8) - Q(p, 2)) * n + Q(p * (p - 3), 8)); },
     "X_(2,-2) = n^2/2 - (5/8 - p/2) n + p(p-3)/8"},
};

TEST(HANSENPOLYS, TheLowOrdersForEveryPower)
{
    for (int p : {-7, -3, -2, -1, 0, 1, 2, 5}) {
        const THANSEN h = HANSENPOLYS(p, 4);
        for (const TLOW &c : LOWORDERS)
            for (int n = -4; n <= 4; ++n)
                EXPECT_EQ(POLYAT(h.AT(c.q, c.l), n), c.X(p, n)) << c.what << ", p = " << p << ", n = " << n;
    }
}

TEST(HANSENPOLYS, OrderThreeOfTheEquationOfTheCentre)
{
    // rho^0, q = 3, l = +-3: +-(n^3/6 + 13 n/24) + 5 n^2/8.
    const THANSEN h = HANSENPOLYS(0, 3);
    const TQPOLY up{0, Q(13, 24), Q(5, 8), Q(1, 6)}, down{0, Q(-13, 24), Q(5, 8), Q(-1, 6)};
    EXPECT_EQ(h.AT(3, 3), up);
    EXPECT_EQ(h.AT(3, -3), down);
}

TEST(HANSENPOLYS, TheDegreeInNAndTheParityOfL)
{
    const THANSEN h = HANSENPOLYS(-3, 6);
    for (int q = 0; q <= 6; ++q)
        for (int l = -q; l <= q; ++l) {
            const TQPOLY &x = h.AT(q, l);
            EXPECT_LE((int)x.size(), q + 1) << "q = " << q << ", l = " << l;
            if ((q - l) % 2 != 0) {
                EXPECT_TRUE(x.empty()) << "q = " << q << ", l = " << l;
            }
        }
    EXPECT_TRUE(h.AT(7, 1).empty());
    EXPECT_TRUE(h.AT(2, 4).empty());
}

// rho^p e^(i n (f - M)) at mean anomaly M from Kepler's equation solved by Newton's method.
std::complex<long double> DIRECT(long double e, long double M, int p, int n)
{
    long double E = M;
    for (int k = 0; k < 60; ++k) E -= (E - e * std::sin(E) - M) / (1 - e * std::cos(E));
    const long double rho = 1 - e * std::cos(E);
    const long double f = 2 * std::atan2(std::sqrt(1 + e) * std::sin(E / 2), std::sqrt(1 - e) * std::cos(E / 2));
    return std::pow(rho, (long double)p) * std::polar(1.0L, n * (f - M));
}

TEST(HANSENPOLYS, TheSeriesSumsToTheEllipticMotion)
{
    // At e = 0.01 the terms above e^10 are below 1e-20: the series must give the function to rounding.
    const int N = 10;
    const long double e = 0.01L;
    for (int p : {-4, -2, 1, 3}) {
        const THANSEN h = HANSENPOLYS(p, N);
        for (int n : {-3, 0, 2, 5})
            for (long double M : {0.3L, 1.7L, 4.0L}) {
                std::complex<long double> s = 0;
                long double ek = 1;
                for (int q = 0; q <= N; ++q, ek *= e)
                    for (int l = -q; l <= q; ++l) {
                        const TQPOLY &x = h.AT(q, l);
                        if (x.empty()) continue;
                        long double v = 0;
                        for (size_t d = x.size(); d-- > 0;) v = v * n + x[d].get_d();
                        s += ek * v * std::polar(1.0L, l * M);
                    }
                const std::complex<long double> d = DIRECT(e, M, p, n);
                EXPECT_NEAR((double)s.real(), (double)d.real(), 1e-14) << "p = " << p << ", n = " << n << ", M = " << (double)M;
                EXPECT_NEAR((double)s.imag(), (double)d.imag(), 1e-14) << "p = " << p << ", n = " << n << ", M = " << (double)M;
            }
    }
}

TEST(HANSENPOLYS, ARangeIsTheTablesOfItsPowers)
{
    const std::vector<THANSEN> r = HANSENRANGE(-3, 2, 5);
    ASSERT_EQ(r.size(), 6u);
    for (int p = -3; p <= 2; ++p) {
        const THANSEN h = HANSENPOLYS(p, 5);
        EXPECT_EQ(r[(size_t)(p + 3)].P, p);
        EXPECT_EQ(r[(size_t)(p + 3)].X, h.X) << "p = " << p;
    }
}

TEST(POLYNOMIALS, ShiftMultiplyAndValue)
{
    const TQPOLY x{Q(1), Q(-2, 3), Q(1, 2)};  // 1 - 2/3 n + 1/2 n^2
    for (int c : {-2, 0, 3})
        for (int sg : {-1, 1}) {
            const TQPOLY y = POLYSHIFT(x, c, sg);
            for (int j = -3; j <= 3; ++j) EXPECT_EQ(POLYAT(y, j), POLYAT(x, c + sg * j)) << c << " " << sg << " " << j;
        }
    const TQPOLY a{Q(1), Q(1)}, b{Q(-1), Q(1)};
    EXPECT_EQ(POLYMUL(a, b), (TQPOLY{Q(-1), Q(0), Q(1)}));
    EXPECT_TRUE(POLYMUL(a, TQPOLY{}).empty());
    EXPECT_TRUE(POLYSHIFT(TQPOLY{Q(0)}, 2, 1).empty());
}

} // namespace
