// The classical families of the default run against the Laplace-coefficient forms, with the
// alpha-series of b_s^(j) derived here exactly in rational arithmetic; the program's own series and
// its comparison against them.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "collect/uncolout.h"
#include "collect/unlaplace.h"
#include "collectsupport.h"

namespace {

// An exact rational N/D, D > 0, in lowest terms; OVERFLOW is set when 128 bits did not suffice.
bool OVERFLOW = false;
struct TQ {
    __int128 N = 0, D = 1;
};

__int128 GCD(__int128 a, __int128 b)
{
    if (a < 0) a = -a;
    if (b < 0) b = -b;
    while (b != 0) {
        __int128 t = a % b;
        a = b;
        b = t;
    }
    return a;
}

TQ Q(long long n, long long d = 1)
{
    __int128 g = GCD(n, d);
    if (g == 0) g = 1;
    TQ q{n / g, d / g};
    if (q.D < 0) q = {-q.N, -q.D};
    return q;
}

TQ MUL(TQ a, TQ b)
{
    __int128 g1 = GCD(a.N, b.D), g2 = GCD(b.N, a.D);
    if (g1 == 0) g1 = 1;
    if (g2 == 0) g2 = 1;
    TQ r;
    OVERFLOW |= __builtin_mul_overflow(a.N / g1, b.N / g2, &r.N);
    OVERFLOW |= __builtin_mul_overflow(a.D / g2, b.D / g1, &r.D);
    return r;
}

TQ ADD(TQ a, TQ b)
{
    __int128 g = GCD(a.D, b.D);
    __int128 x, y, n, d;
    OVERFLOW |= __builtin_mul_overflow(a.N, b.D / g, &x);
    OVERFLOW |= __builtin_mul_overflow(b.N, a.D / g, &y);
    OVERFLOW |= __builtin_add_overflow(x, y, &n);
    OVERFLOW |= __builtin_mul_overflow(a.D / g, b.D, &d);
    __int128 h = GCD(n, d);
    if (h == 0) return TQ{0, 1};
    return TQ{n / h, d / h};
}

long double VALUE(TQ q)
{
    return (long double)q.N / (long double)q.D;
}

using TQSER = std::vector<TQ>;

// b_s^(j), s = TWOS/2, exactly: 2 (s)_j / j! alpha^j sum_k (s)_k (s + j)_k / (k! (j + 1)_k) alpha^(2k).
TQSER EXACTLAPLACE(int TWOS, int J, int NMAX)
{
    TQSER c(NMAX + 1);
    int j = J < 0 ? -J : J;
    if (j > NMAX) return c;
    TQ t = Q(2);
    for (int i = 0; i < j; ++i) t = MUL(t, Q(TWOS + 2 * i, 2 * (i + 1)));
    for (int k = 0; j + 2 * k <= NMAX; ++k) {
        c[j + 2 * k] = t;
        t = MUL(t, MUL(Q(TWOS + 2 * k, 2 * (k + 1)), Q(TWOS + 2 * (j + k), 2 * (j + 1 + k))));
    }
    return c;
}

// alpha^p D^p, alpha times, and x a + y b, on exact series.
TQSER ADP(const TQSER &b, int p)
{
    TQSER r(b.size());
    for (size_t n = 0; n < b.size(); ++n) {
        long long f = 1;
        for (int i = 0; i < p; ++i) f *= (long long)n - i;
        r[n] = MUL(Q(f), b[n]);
    }
    return r;
}
TQSER TIMESALPHA(const TQSER &b)
{
    TQSER r(b.size());
    for (size_t n = 1; n < b.size(); ++n) r[n] = b[n - 1];
    return r;
}
TQSER LIN(TQ x, const TQSER &a, TQ y = Q(0), const TQSER &b = {})
{
    TQSER r(a.size());
    for (size_t n = 0; n < a.size(); ++n) r[n] = ADD(MUL(x, a[n]), b.empty() ? Q(0) : MUL(y, b[n]));
    return r;
}

struct TEXACTFAM {
    const char *CLASS;
    TFAMKEY KEY;
    TQSER COEF;
};


// The classical families in sigma, the direct part, D = d/dalpha, written out here on their own.
std::vector<TEXACTFAM> EXACTFAMILIES(int JMAX, int NMAX)
{
    std::vector<TEXACTFAM> f;
    auto b = [&](int j) { return EXACTLAPLACE(1, j, NMAX); };
    auto c = [&](int j) { return EXACTLAPLACE(3, j, NMAX); };
    f.push_back({"zeroth order", COSFAMKEY({0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}), LIN(Q(1, 2), b(0))});
    for (int j = 1; j <= JMAX; ++j) f.push_back({"zeroth order", COSFAMKEY({0, 0, 0, 0}, {j, -j, 0, 0, 0, 0}), b(j)});
    for (int j = -JMAX; j <= JMAX; ++j) {
        // 1/2 (-2j - alpha D) b^(j)
        f.push_back({"first order in e", COSFAMKEY({1, 0, 0, 0}, {j, 1 - j, 0, -1, 0, 0}),
                     LIN(Q(-j), b(j), Q(-1, 2), ADP(b(j), 1))});
        // 1/2 (-1 + 2j + alpha D) b^(j-1)
        f.push_back({"first order in e'", COSFAMKEY({0, 0, 1, 0}, {j, 1 - j, -1, 0, 0, 0}),
                     LIN(Q(2 * j - 1, 2), b(j - 1), Q(1, 2), ADP(b(j - 1), 1))});
        // 1/2 alpha b_(3/2)^(j-1)
        f.push_back({"inclination, 2 Omega", COSFAMKEY({0, 2, 0, 0}, {j, 2 - j, 0, 0, 0, -2}),
                     LIN(Q(1, 2), TIMESALPHA(c(j - 1)))});
    }
    // 1/8 (2 alpha D + alpha^2 D^2) b^(0)
    TQSER f2 = LIN(Q(1, 4), ADP(b(0), 1), Q(1, 8), ADP(b(0), 2));
    f.push_back({"second order secular", COSFAMKEY({2, 0, 0, 0}, {0, 0, 0, 0, 0, 0}), f2});
    f.push_back({"second order secular", COSFAMKEY({0, 0, 2, 0}, {0, 0, 0, 0, 0, 0}), f2});
    // 1/4 (2 - 2 alpha D - alpha^2 D^2) b^(1)
    f.push_back({"second order secular", COSFAMKEY({1, 0, 1, 0}, {0, 0, 1, -1, 0, 0}),
                 LIN(Q(1), LIN(Q(1, 2), b(1), Q(-1, 2), ADP(b(1), 1)), Q(-1, 4), ADP(b(1), 2))});
    // -1/2 alpha b_(3/2)^(1), twice; alpha b_(3/2)^(1)
    f.push_back({"inclination secular", COSFAMKEY({0, 2, 0, 0}, {0, 0, 0, 0, 0, 0}), LIN(Q(-1, 2), TIMESALPHA(c(1)))});
    f.push_back({"inclination secular", COSFAMKEY({0, 0, 0, 2}, {0, 0, 0, 0, 0, 0}), LIN(Q(-1, 2), TIMESALPHA(c(1)))});
    f.push_back({"inclination secular", COSFAMKEY({0, 1, 0, 1}, {0, 0, 0, 0, 1, -1}), TIMESALPHA(c(1))});
    return f;
}

const TCOLRUN &DEFAULTINSIGMA()
{
    static TCOLRUN G = [] {
        TCOLRUN r, g;
        if (!DEFAULTRUN().empty()) {
            COLLECTRUN(DEFAULTRUN(), r);
            SIGMARUN(r, g);
        }
        return g;
    }();
    return G;
}

} // namespace

// The exact series against the integral b_s^(j)(alpha) = 1/pi int_0^2pi cos(j psi) (1 - 2 alpha cos psi
// + alpha^2)^(-s) d psi by the trapezoid rule (exact to rounding for this periodic integrand with 400
// points) at alpha = 0.1, where the series cut at alpha^27 leaves 1e-26. Tolerance 1e-17 absolute, the
// rounding of the 400-point sum of terms of size 1 (b^(5) is only 1e-5 there).
TEST(EXACTLAPLACE, SeriesIsTheLaplaceIntegral)
{
    const long double a = 0.1L, pi = std::numbers::pi_v<long double>;
    for (int twos : {1, 3}) {
        for (int j : {0, 1, 2, 5}) {
            TQSER c = EXACTLAPLACE(twos, j, 27);
            ASSERT_FALSE(OVERFLOW);
            long double series = 0, integral = 0;
            for (int n = 27; n >= 0; --n) series = series * a + VALUE(c[n]);
            const int M = 400;
            for (int k = 0; k < M; ++k) {
                long double psi = 2 * pi * k / M;
                integral += std::cos(j * psi) * std::pow(1 - 2 * a * std::cos(psi) + a * a, -twos / 2.0L);
            }
            integral *= 2.0L / M;
            EXPECT_LE(std::fabs(series - integral), 1e-17L) << "s " << twos << "/2, j " << j << ": series "
                                                             << (double)series << ", integral " << (double)integral;
        }
    }
    // A few coefficients by hand: 1/2 b_(1/2)^(0) = 1 + alpha^2/4 + 9/64 alpha^4, b_(3/2)^(1) = 3 alpha + 45/8 alpha^3.
    TQSER b0 = EXACTLAPLACE(1, 0, 4), c1 = EXACTLAPLACE(3, 1, 3);
    EXPECT_TRUE(b0[0].N == 2 && b0[0].D == 1);
    EXPECT_TRUE(b0[2].N == 1 && b0[2].D == 2);
    EXPECT_TRUE(b0[4].N == 9 && b0[4].D == 32);
    EXPECT_TRUE(c1[1].N == 3 && c1[1].D == 1);
    EXPECT_TRUE(c1[3].N == 45 && c1[3].D == 8);
}

// The program's series in extended precision against the exact ones. Tolerance: 64 units of the last
// place of the coefficient (about 2k + j roundings).
TEST(LAPLACESERIES, EqualsTheExactSeriesToRounding)
{
    for (int twos : {1, 3})
        for (int j = -30; j <= 30; ++j) {
            std::vector<long double> got = LAPLACESERIES(twos, j, 27);
            TQSER want = EXACTLAPLACE(twos, j, 27);
            ASSERT_FALSE(OVERFLOW);
            ASSERT_EQ(got.size(), 28u);
            for (int n = 0; n <= 27; ++n)
                EXPECT_LE(std::fabs(got[n] - VALUE(want[n])), 64 * LDBL_EPSILON * std::fabs(VALUE(want[n])))
                    << "b_" << twos << "/2^(" << j << ") alpha^" << n;
        }
}

// The heart of the check: every classical family of the default run, coefficient by coefficient of
// alpha^n for each degree whose order reaches the family's power, equals its exact classical form.
// A coefficient the run does not have counts as 0. Tolerance: rounding, 1e-15 max(1, |exact|) (the
// largest difference seen is 2e-16; the amplitude cut, 1e-9, would show far above it).
TEST(CLASSICALFAMILIES, DefaultRunEqualsTheExactClassicalForms)
{
    const TCOLRUN &G = DEFAULTINSIGMA();
    ASSERT_EQ(G.DEGREE, 27) << "the default run failed";
    std::map<std::string, long double> worst;
    int compared = 0;
    for (const TEXACTFAM &f : EXACTFAMILIES(29, 27)) {
        ASSERT_FALSE(OVERFLOW) << FAMNAME(f.KEY, true);
        auto it = G.FAMILIES.find(f.KEY);
        for (int n = 0; n <= 27; ++n) {
            if (G.FILES[n].ORDER < FAMPOWER(f.KEY)) continue;
            long double got = 0;
            if (it != G.FAMILIES.end() && it->second.count(n)) got = it->second.at(n);
            long double want = VALUE(f.COEF[n]);
            long double d = std::fabs(got - want);
            worst[f.CLASS] = std::max(worst[f.CLASS], d);
            ++compared;
            EXPECT_LE(d, 1e-15L * std::max(1.0L, std::fabs(want)))
                << f.CLASS << ": " << FAMNAME(f.KEY, true) << ", alpha^" << n << ": collected " << (double)got
                << ", classical " << (double)want;
        }
    }
    EXPECT_GT(compared, 5000);
    for (const auto &[c, d] : worst) std::printf("  %-22s largest difference %.3Le\n", c.c_str(), d);
    // The families of the forms are there, not only zeros compared with zeros.
    EXPECT_GT(G.FAMILIES.at(COSFAMKEY({0, 2, 0, 0}, {3, -1, 0, 0, 0, -2})).size(), 5u);
}

// The built-in comparison: it passes on the default run, class by class, with the figures of the
// exact test; and a family changed in one coefficient fails its class, named with the degree.
TEST(VERIFYCLASSICAL, PassesOnTheDefaultRunAndNamesAFamilyThatDiffers)
{
    const TCOLRUN &G = DEFAULTINSIGMA();
    ASSERT_EQ(G.DEGREE, 27) << "the default run failed";
    std::vector<TCLASDIFF> res = VERIFYCLASSICAL(G);
    const char *classes[] = {"zeroth order",         "first order in e",    "first order in e'",
                             "second order secular", "inclination secular", "inclination, 2 Omega"};
    ASSERT_EQ(res.size(), std::size(classes));
    for (size_t i = 0; i < res.size(); ++i) {
        EXPECT_EQ(res[i].CLASS, classes[i]);
        EXPECT_TRUE(res[i].PASS) << res[i].CLASS << ": " << res[i].WORST;
        EXPECT_LE(res[i].MAXDIFF, 1e-15L);
        EXPECT_GT(res[i].COEFS, 0);
    }
    EXPECT_EQ(res[0].FAMILIES, 30);  // the constant and j = 1..29

    // The node shift's sign on sigma^2 cos(3 lambda' - lambda - 2 Omega) undone at alpha^5.
    TCOLRUN bad = G;
    long double &a = bad.FAMILIES.at(COSFAMKEY({0, 2, 0, 0}, {3, -1, 0, 0, 0, -2})).at(5);
    a = -a;
    res = VERIFYCLASSICAL(bad);
    EXPECT_FALSE(res[5].PASS);
    ASSERT_EQ(res[5].FAILED.size(), 1u);
    EXPECT_EQ(res[5].FAILED[0].rfind("sigma^2 cos(3 lambda' - lambda - 2 Omega), alpha^5: collected ", 0), 0u)
        << res[5].FAILED[0];
    for (size_t i = 0; i < 5; ++i) EXPECT_TRUE(res[i].PASS);

    // A family missing altogether fails at every degree it has.
    bad = G;
    bad.FAMILIES.erase(COSFAMKEY({1, 0, 1, 0}, {0, 0, 1, -1, 0, 0}));
    res = VERIFYCLASSICAL(bad);
    EXPECT_FALSE(res[3].PASS);
    EXPECT_EQ(res[3].FAILED.size(), 13u);  // e e' cos(varpi' - varpi) at alpha^3, 5, .., 27 (at alpha^1 it is 0)
}
