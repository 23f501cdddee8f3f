// The coefficient test against functions whose Taylor coefficients are known: exp(L t), and 1/r' by
// the Bessel series of the eccentricity stage with exact rational coefficients; the parts of a series
// along a ray; the verdict on the right, altered and shortened series.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "check/uncoeff.h"
#include "testsupport.h"

namespace {

// The coefficient of e'^p cos k l' of 1/r' (a' = 1): 1/r' = 1 + 2 sum over k of J_k(k e') cos k l', and
// J_k(k e') = sum over m of (-1)^m (k/2)^(2m+k) e'^(2m+k) / (m! (m+k)!); numerator and denominator are
// exact integers below 2^64, so the quotient is rounded once.
long double BESSELCOEF(int p, int k)
{
    if (p == 0) return k == 0 ? 1.0L : 0.0L;
    if (k == 0 || k > p || (p - k) % 2) return 0;
    const int m = (p - k) / 2;
    unsigned long long num = 2, den = 1;
    for (int i = 0; i < p; ++i) {
        num *= (unsigned long long)k;
        den *= 2;
    }
    for (int i = 2; i <= m; ++i) den *= (unsigned long long)i;
    for (int i = 2; i <= m + k; ++i) den *= (unsigned long long)i;
    return (m % 2 ? -1.0L : 1.0L) * ((long double)num / (long double)den);
}

// F_p of 1/r' on ray Y: sum over k of BESSELCOEF(p, k) cos(k l') D_e'^p.
TCPLX BESSELPART(const TCHKRAY &Y, int p)
{
    long double c = 0;
    for (int k = 0; k <= p; ++k) c += BESSELCOEF(p, k) * std::cos(k * Y.ARG[3]);
    return c * std::pow(Y.D[2], p);
}

// 1/r' as pec00, cut at total power 10.
std::vector<TROWVAR> BESSELSERIES()
{
    std::vector<TROWVAR> v;
    for (int p = 0; p <= 10; ++p)
        for (int k = 0; k <= p; ++k)
            if (BESSELCOEF(p, k) != 0) v.push_back(TERM(BESSELCOEF(p, k), {0, 0, p, 0, 0, -1}, {0, 0, 0, k, 0, 0}));
    return v;
}

} // namespace

TEST(TAYLORBYCAUCHY, ExponentialCoefficientsWithinTheirEstimates)
{
    // exp(L t) grows on the circles like the functions of degree (L - 7)/3; its coefficients L^p/p!.
    // Each computed F_p within its own estimate; where the best radius p/L is among the circles, the
    // estimate within 1e-12 of the coefficient's size.
    for (long double L : {7.0L, 40.0L, 88.0L})
        for (int N : {4, 10, 30}) {
            const TTAYLOR t = TAYLORBYCAUCHY([L](TCPLX z) { return std::exp(L * z); }, N, 64 * LDBL_EPSILON);
            long double c = 1;
            for (int p = 0; p <= N; ++p) {
                if (p > 0) c *= L / p;
                EXPECT_LE(std::abs(t.C[p] - c), t.ERR[p]) << "L " << L << " p " << p;
                if (p <= L * RADII[0]) {
                    EXPECT_LE(t.ERR[p], 1e-12L * c) << "L " << L << " p " << p << " rho " << t.RHO[p];
                }
            }
        }
}

TEST(EXACTPARTS, ReciprocalOuterRadiusIsTheBesselSeries)
{
    // 1/r' at order 10 on eight rays: each F_p within its estimate of the exact rational coefficient,
    // and every estimate below 1e-11, far below the 1e-7 changes the test must see.
    for (const TCHKRAY &Y : CHKRAYS(8, 5)) {
        const std::vector<TTAYLOR> t = EXACTPARTS(Y, {{"pec", 0, 10}, {"puf", 0, 10}, {"pol", 0, 10}});
        for (int p = 0; p <= 10; ++p) {
            const TCPLX want = BESSELPART(Y, p);
            EXPECT_LE(std::abs(t[0].C[p] - want), t[0].ERR[p]) << "p " << p;
            EXPECT_LE(t[0].ERR[p], 1e-11L) << "p " << p;
            // puf00 = pec00 P_0 and pol00 = 1.
            EXPECT_EQ(t[1].C[p], t[0].C[p]);
            EXPECT_LE(std::abs(t[2].C[p] - TCPLX(p == 0 ? 1 : 0)), t[2].ERR[p]) << "p " << p;
        }
    }
}

TEST(SERIESPARTS, BesselSeriesGivesTheExactParts)
{
    // Tolerance 1e-17 relative to the part's size: the rounding of a few products per term.
    const std::vector<TROWVAR> v = BESSELSERIES();
    for (const TCHKRAY &Y : CHKRAYS(4, 9)) {
        TCPLX S[11];
        SERIESPARTS(v.data(), (int32_t)v.size(), Y, 10, S);
        for (int p = 0; p <= 10; ++p) {
            long double size = 0;
            for (int k = 0; k <= p; ++k) size += std::fabs(BESSELCOEF(p, k));
            EXPECT_LE(std::abs(S[p] - BESSELPART(Y, p)), 1e-17L * size) << "p " << p;
        }
    }
}

TEST(COEFFERR, RightSeriesPassesAlteredAndShortenedOnesFailAtTheirOrder)
{
    const std::vector<TCHKRAY> rays = CHKRAYS(16, 1);
    const TCHKFUNC func{"pec", 0, 10};
    std::vector<std::vector<TTAYLOR>> t;
    for (const TCHKRAY &Y : rays) t.push_back(EXACTPARTS(Y, {func}));
    std::vector<const TTAYLOR *> tp;
    for (auto &x : t) tp.push_back(&x[0]);
    const struct {
        const char *what;
        int p, k;             // the term altered: e'^p cos k l'; p = -1 for none
        long double by;       // added to its amplitude
        bool droptop;         // every term of power 10 removed
        long double cut;      // the cut of the run
        bool pass;
        int worst;
    } cases[] = {
        {"right, cut 1e-9", -1, 0, 0, false, 1e-9L, true, -1},
        {"right, cut 0", -1, 0, 0, false, 0, true, -1},
        {"e'^3 cos l' plus 1e-7", 3, 1, 1e-7L, false, 1e-9L, false, 3},
        {"e'^10 cos 10 l' plus 1e-7 times it", 10, 10, 1e-7L * BESSELCOEF(10, 10), false, 1e-9L, false, 10},
        {"e'^7 cos 5 l' minus 1e-8 at cut 0", 7, 5, -1e-8L, false, 0, false, 7},
        {"the top order missing", -1, 0, 0, true, 1e-9L, false, 10},
    };
    for (auto c : cases) {
        std::vector<TROWVAR> v = BESSELSERIES();
        for (TROWVAR &x : v)
            if (x.MEC[3] == c.p && x.MAR[4] == c.k) x.AMP += c.by;
        if (c.droptop) std::erase_if(v, [](const TROWVAR &x) { return x.MEC[3] == 10; });
        const TCOEFFERR e = COEFFERR(func, v.data(), (int32_t)v.size(), rays, tp, c.cut, {});
        EXPECT_EQ(e.PASS, c.pass) << c.what << ": ratio " << (double)e.RATIO << " at p " << e.WORSTP;
        if (c.worst >= 0) {
            EXPECT_EQ(e.WORSTP, c.worst) << c.what;
        }
        if (c.pass) {
            EXPECT_LT(e.RATIO, 0.01L) << c.what;
        }
    }
}

TEST(CUTALLOWANCE, ScalesWithTheCutAndFollowsTheTermsNearIt)
{
    // Nothing near the cut: (n + 1) cut, the residues of the n + 1 products. INPUT[q] terms near the cut
    // at power q before the file reach part p through the file's part p - q relative to its part 0; the
    // file's own product's OWN[p] stay at p; cut 0 allows nothing. Exact: the same operations in the
    // same order.
    const std::vector<long double> l1 = {2, 6, 50, 400};
    const std::vector<long long> none = {0, 0, 0, 0}, some = {0, 3, 0, 1}, own = {0, 0, 5, 0};
    EXPECT_EQ(CUTALLOWANCE(l1, none, none, 3, 3, 1e-9L), 1e-9L * (4 * 1.0L + 0));
    EXPECT_EQ(CUTALLOWANCE(l1, some, none, 3, 0, 1e-9L), 1e-9L * (4 * 1.0L + 0));
    EXPECT_EQ(CUTALLOWANCE(l1, some, none, 3, 1, 1e-9L), 1e-9L * (4 * (1 + 3 * 2 / 2.0L) + 0));
    EXPECT_EQ(CUTALLOWANCE(l1, some, own, 3, 2, 1e-9L), 1e-9L * (4 * (1 + 3 * 6 / 2.0L) + 5));
    EXPECT_EQ(CUTALLOWANCE(l1, some, own, 3, 3, 1e-9L), 1e-9L * (4 * (1 + 3 * 50 / 2.0L + 1 * 2 / 2.0L) + 0));
    EXPECT_EQ(CUTALLOWANCE(l1, some, own, 3, 3, 1e-12L), 1e-12L * (4 * (1 + 3 * 50 / 2.0L + 1 * 2 / 2.0L) + 0));
    EXPECT_EQ(CUTALLOWANCE(l1, some, own, 3, 3, 0), 0.0L);
}

TEST(NEARCUT, CountsTheTermsWithinTenThousandCutsByPower)
{
    std::vector<TROWVAR> v = {TERM(1.0L, {0, 0, 0, 0, 3, -4}, {0, 0, 0, 0, 0, 0}),
                              TERM(5e-7L, {1, 0, 1, 0, 3, -4}, {1, 0, 0, 1, 0, 0}),
                              TERM(-2e-9L, {0, 2, 2, 0, 3, -4}, {0, 1, 1, 0, 0, 0}),
                              TERM(2e-6L, {0, 2, 0, 0, 3, -4}, {0, 1, 1, 0, 0, 0})};
    EXPECT_EQ(NEARCUT(v.data(), (int32_t)v.size(), 4, 1e-10L), (std::vector<long long>{0, 0, 1, 0, 1}));
    EXPECT_EQ(NEARCUT(v.data(), (int32_t)v.size(), 4, 1e-9L), (std::vector<long long>{0, 0, 2, 0, 1}));
    EXPECT_EQ(NEARCUT(v.data(), (int32_t)v.size(), 4, 0), (std::vector<long long>{0, 0, 0, 0, 0}));
}

TEST(CHAININPUT, TheFilesBeforeAFileInItsChain)
{
    // pec and pol: their own prefix below the degree, and degree 1 (the products before it); puf: pec
    // and pol of its degree and below, no other puf.
    const std::vector<TNEARFILE> f = {{"pec", 0, {1, 0, 0}}, {"pec", 1, {0, 2, 0}}, {"pec", 3, {0, 0, 7}},
                                      {"pol", 1, {0, 0, 4}}, {"pol", 2, {5, 0, 0}}, {"puf", 1, {9, 9, 9}}};
    EXPECT_EQ(CHAININPUT("pec", 0, 2, f), (std::vector<long long>{0, 0, 0}));
    EXPECT_EQ(CHAININPUT("pec", 1, 2, f), (std::vector<long long>{1, 2, 0}));
    EXPECT_EQ(CHAININPUT("pec", 3, 2, f), (std::vector<long long>{1, 2, 0}));
    EXPECT_EQ(CHAININPUT("pec", 4, 2, f), (std::vector<long long>{1, 2, 7}));
    EXPECT_EQ(CHAININPUT("pol", 2, 2, f), (std::vector<long long>{0, 0, 4}));
    EXPECT_EQ(CHAININPUT("puf", 1, 2, f), (std::vector<long long>{1, 2, 4}));
    EXPECT_EQ(CHAININPUT("puf", 2, 1, f), (std::vector<long long>{5, 2}));
}

TEST(COEFFERR, PassesUpToItsToleranceAndFailsAboveIt)
{
    // One constant term against a coefficient off by f times the tolerance (the Cauchy estimate plus the
    // amplitudes' rounding, no cut): a file within its tolerance passes, one beyond it fails, however
    // little, and the ratio reported is f.
    const std::vector<TCHKRAY> rays = CHKRAYS(1, 3);
    const TCHKFUNC func{"pec", 0, 0};
    const std::vector<TROWVAR> v = {TERM(1.0L, {}, {})};
    const long double estimate = 1e-6L, tol = estimate + RNDAMP * 1.0L;
    const struct { long double f; bool pass; } cases[] = {{0, true}, {0.5L, true}, {0.999L, true},
                                                          {1.001L, false}, {1.5L, false}, {-1.5L, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE("error " + std::to_string((double)c.f) + " times the tolerance");
        TTAYLOR t;
        t.C = {TCPLX(1.0L + c.f * tol)};
        t.ERR = {estimate};
        t.RHO = {0.1L};
        const TCOEFFERR e = COEFFERR(func, v.data(), (int32_t)v.size(), rays, {&t}, 0, {});
        EXPECT_EQ(e.PASS, c.pass);
        EXPECT_EQ(e.TOL[0], tol);
        EXPECT_NEAR((double)e.RATIO, std::fabs((double)c.f), 1e-9);
    }
}
