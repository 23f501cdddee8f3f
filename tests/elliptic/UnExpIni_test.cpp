// The expansions of elliptic motion: exact terms at a low order, counts, slots of the two bodies, the
// square-root step, and the value of every expansion against Kepler's equation solved directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "elliptic/UnExpIni.h"
#include "elliptic/unfunbes.h"
#include "keplerexact.h"
#include "store/unallvar.h"
#include "testsupport.h"

namespace {

const long double EPS = LDBL_EPSILON;

using TBUILD = void (*)(int32_t &, TROWPTR &);
void RATV(int32_t &m, TROWPTR &r) { BEXPANDRATV(m, r); }
void RATE(int32_t &m, TROWPTR &r) { BEXPANDRATE(m, r); }
void COSV1(int32_t &m, TROWPTR &r) { BEXPANDCOSV(1, m, r); }
void SINV1(int32_t &m, TROWPTR &r) { BEXPANDSINV(1, m, r); }
void COSV2(int32_t &m, TROWPTR &r) { BEXPANDCOSV(2, m, r); }
void SINV2(int32_t &m, TROWPTR &r) { BEXPANDSINV(2, m, r); }

// The same term for the primed body: e -> e', l -> l'.
TROWVAR PRIMED(TROWVAR t)
{
    t.MEC[3] = t.MEC[1];
    t.MEC[1] = 0;
    t.MAR[4] = t.MAR[1];
    t.MAR[1] = 0;
    return t;
}
std::vector<TROWVAR> PRIMED(std::vector<TROWVAR> v)
{
    for (auto &t : v) t = PRIMED(t);
    return v;
}

bool SAMEKEY(const TROWVAR &a, const TROWVAR &b)
{
    if (a.NPA != b.NPA || a.NPB != b.NPB || a.FCS != b.FCS) return false;
    for (int i = 1; i <= 6; ++i)
        if (a.MEC[i] != b.MEC[i] || a.MAR[i] != b.MAR[i]) return false;
    return true;
}

std::string KEYTEXT(const TROWVAR &t)
{
    std::string s = "mec";
    for (int i = 1; i <= 6; ++i) s += " " + std::to_string(t.MEC[i]);
    s += " mar";
    for (int i = 1; i <= 6; ++i) s += " " + std::to_string(t.MAR[i]);
    return s + " " + t.FCS;
}

// Every term in order; amplitudes within TOL ulps relative of the expected fractions.
void EXPECTSERIES(const char *what, int32_t M, const TROWPTR &R, const std::vector<TROWVAR> &want, int tol)
{
    ASSERT_EQ(M, (int32_t)want.size()) << what;
    for (int32_t t = 1; t <= M; ++t) {
        const TROWVAR &w = want[t - 1];
        EXPECT_TRUE(SAMEKEY(R[t], w)) << what << " term " << t << ": " << KEYTEXT(R[t]) << ", want " << KEYTEXT(w);
        EXPECT_NEARL(R[t].AMP, w.AMP, tol * EPS * std::fabs(w.AMP)) << what << " term " << t;
    }
}

const std::vector<TROWVAR> RATV3 = {
    TERM(1, {0, 0, 0, 0, 0, -1}, {}),
    TERM(1, {0, 0, 1, 0, 0, -1}, {0, 0, 0, 1}),
    TERM(-1.0L / 8, {0, 0, 3, 0, 0, -1}, {0, 0, 0, 1}),
    TERM(1, {0, 0, 2, 0, 0, -1}, {0, 0, 0, 2}),
    TERM(9.0L / 8, {0, 0, 3, 0, 0, -1}, {0, 0, 0, 3}),
};
const std::vector<TROWVAR> RATE3 = {
    TERM(1, {0, 0, 0, 0, 1}, {}),
    TERM(1.0L / 2, {2, 0, 0, 0, 1}, {}),
    TERM(-1, {1, 0, 0, 0, 1}, {1}),
    TERM(3.0L / 8, {3, 0, 0, 0, 1}, {1}),
    TERM(-1.0L / 2, {2, 0, 0, 0, 1}, {2}),
    TERM(-3.0L / 8, {3, 0, 0, 0, 1}, {3}),
};
const std::vector<TROWVAR> COSV3 = {
    TERM(-1, {1}, {}),
    TERM(1, {0}, {1}),
    TERM(-9.0L / 8, {2}, {1}),
    TERM(1, {1}, {2}),
    TERM(-4.0L / 3, {3}, {2}),
    TERM(9.0L / 8, {2}, {3}),
    TERM(4.0L / 3, {3}, {4}),
};
// sqrt(1 - e^2) = 1 - e^2/2 - ...: -3/8 - 1/2 = -7/8 and -2/3 - 1/2 = -7/6.
const std::vector<TROWVAR> SINV3 = {
    TERM(1, {0}, {1}, 'S'),
    TERM(-7.0L / 8, {2}, {1}, 'S'),
    TERM(1, {1}, {2}, 'S'),
    TERM(-7.0L / 6, {3}, {2}, 'S'),
    TERM(9.0L / 8, {2}, {3}, 'S'),
    TERM(4.0L / 3, {3}, {4}, 'S'),
};
// The same series before the square-root step.
const std::vector<TROWVAR> SINV3BEFORESQRT = {
    TERM(1, {0}, {1}, 'S'),
    TERM(-3.0L / 8, {2}, {1}, 'S'),
    TERM(1, {1}, {2}, 'S'),
    TERM(-2.0L / 3, {3}, {2}, 'S'),
    TERM(9.0L / 8, {2}, {3}, 'S'),
    TERM(4.0L / 3, {3}, {4}, 'S'),
};

class UnExpIni : public testing::Test {
protected:
    void SetUp() override { FRESHSTORE(); }
};

} // namespace

// The exact series at the orders 3 and 0, term by term and in order.
// Tolerance 32 ulps relative: each amplitude is a Bessel coefficient (at most about twenty rounded
// divisions and products, see the table tests), doubled or divided by k, and merged with at most two
// others of the same sign pattern at these orders; nothing cancels to a small result.
TEST_F(UnExpIni, ExactTermsAtLowOrders)
{
    const struct {
        const char *name;
        TBUILD build;
        int maxsum;
        std::vector<TROWVAR> want;
    } cases[] = {
        {"1/r'", RATV, 3, RATV3},
        {"r", RATE, 3, RATE3},
        {"cos v", COSV1, 3, COSV3},
        {"sin v", SINV1, 3, SINV3},
        {"cos v'", COSV2, 3, PRIMED(COSV3)},
        {"sin v'", SINV2, 3, PRIMED(SINV3)},
        {"1/r' at order 0", RATV, 0, {TERM(1, {0, 0, 0, 0, 0, -1}, {})}},
        {"r at order 0", RATE, 0, {TERM(1, {0, 0, 0, 0, 1}, {}), TERM(0.5L, {2, 0, 0, 0, 1}, {})}},
        {"cos v at order 0", COSV1, 0, {TERM(-1, {1}, {}), TERM(1, {0}, {1})}},
        {"sin v at order 0", SINV1, 0, {TERM(1, {0}, {1}, 'S')}},
    };
    for (const auto &c : cases) {
        MAXSUM = (int8_t)c.maxsum;
        MECONE = 999;  // the routine sets the count itself
        c.build(MECONE, ROWONE);
        EXPECTSERIES(c.name, MECONE, ROWONE, c.want, 32);
    }
}

TEST_F(UnExpIni, TermCountsByOrder)
{
    const struct {
        const char *name;
        TBUILD build;
        int counts[4];  // at MAXSUM 10, 8, 6, 4
    } cases[] = {
        {"1/r'", RATV, {31, 21, 13, 7}},   {"r", RATE, {32, 22, 14, 8}},
        {"cos v", COSV1, {37, 26, 17, 10}}, {"sin v", SINV1, {36, 25, 16, 9}},
        {"cos v'", COSV2, {37, 26, 17, 10}}, {"sin v'", SINV2, {36, 25, 16, 9}},
    };
    const int orders[4] = {10, 8, 6, 4};
    for (const auto &c : cases)
        for (int i = 0; i < 4; ++i) {
            MAXSUM = (int8_t)orders[i];
            c.build(MECONE, ROWONE);
            EXPECT_EQ(MECONE, c.counts[i]) << c.name << " at order " << orders[i];
        }
}

// The primed body gets the very same amplitudes (bit for bit: the same operations) with the power in
// MEC[3] and the multiple in MAR[4], at the full order.
TEST_F(UnExpIni, PrimedBodyUsesItsOwnSlotsWithTheSameAmplitudes)
{
    const struct {
        const char *name;
        TBUILD one, two;
    } cases[] = {{"cos v", COSV1, COSV2}, {"sin v", SINV1, SINV2}};
    MAXSUM = 10;
    for (const auto &c : cases) {
        c.one(MECONE, ROWONE);
        c.two(MECTWO, ROWTWO);
        ASSERT_EQ(MECTWO, MECONE) << c.name;
        for (int32_t t = 1; t <= MECONE; ++t) {
            const TROWVAR want = PRIMED(ROWONE[t]);
            EXPECT_TRUE(SAMEKEY(ROWTWO[t], want)) << c.name << " term " << t << ": " << KEYTEXT(ROWTWO[t]);
            EXPECT_EQ(ROWTWO[t].AMP, want.AMP) << c.name << " term " << t;
        }
    }
}

// At the full order: the multiple k of the term carries a power of e of at least k (1/r', r) or k - 1
// (cos v, sin v), of the same parity; so no multiple above 10 (resp. 11) occurs, and the highest one
// does. The terms come by ascending multiple, and by ascending power within a multiple. Only the slots of
// the body concerned are used.
TEST_F(UnExpIni, MultiplesPowersAndOrderAtTheFullOrder)
{
    const struct {
        const char *name;
        TBUILD build;
        int es, as, lag, fixedslot, fixedpower;  // lag: lowest power minus the multiple
        char fcs;
    } cases[] = {
        {"1/r'", RATV, 3, 4, 0, 6, -1, 'C'},
        {"r", RATE, 1, 1, 0, 5, 1, 'C'},
        {"cos v", COSV1, 1, 1, -1, 0, 0, 'C'},
        {"sin v", SINV1, 1, 1, -1, 0, 0, 'S'},
    };
    MAXSUM = 10;
    for (const auto &c : cases) {
        c.build(MECONE, ROWONE);
        int highest = 0, lastk = -1, lastp = -1;
        for (int32_t t = 1; t <= MECONE; ++t) {
            const TROWVAR &T = ROWONE[t];
            const int k = T.MAR[c.as], p = T.MEC[c.es];
            EXPECT_EQ(T.FCS, c.fcs) << c.name << " term " << t;
            EXPECT_LE(p, 10) << c.name << " term " << t;
            EXPECT_GE(p, k + c.lag) << c.name << " term " << t;
            EXPECT_EQ((p - k - c.lag) % 2, 0) << c.name << " term " << t << ": power " << p << ", multiple " << k;
            EXPECT_TRUE(k > lastk || (k == lastk && p > lastp)) << c.name << " term " << t << " out of order";
            for (int i = 1; i <= 6; ++i) {
                const int want = i == c.fixedslot ? c.fixedpower : 0;
                if (i != c.es) {
                    EXPECT_EQ(T.MEC[i], want) << c.name << " term " << t << " MEC " << i;
                }
                if (i != c.as) {
                    EXPECT_EQ(T.MAR[i], 0) << c.name << " term " << t << " MAR " << i;
                }
            }
            highest = std::max(highest, k);
            lastk = k;
            lastp = p;
        }
        EXPECT_EQ(highest, 10 - c.lag) << c.name;
    }
}

// sqrt(1 - e^2) applied in place. The products come from a snapshot of the input: with the input
// (1 + e^2) cos l the e^4 term is (1)(-1/8) + (1)(-1/2) = -5/8, from the input amplitude 1 of e^2 cos l,
// not from the 1/2 it holds after the first product merged into it (that would give -3/8); terms
// appended on the way are not multiplied again (e cos l would otherwise get +1/4 e^5).
// All amplitudes are binary fractions computed in one or two exact operations: bit equality.
TEST_F(UnExpIni, SquareRootStepWorksFromASnapshot)
{
    const struct {
        const char *name;
        int maxsum;
        std::vector<TROWVAR> in, want;
    } cases[] = {
        {"e cos l", 5, {TERM(1, {1}, {1})}, {TERM(1, {1}, {1}), TERM(-0.5L, {3}, {1}), TERM(-0.125L, {5}, {1})}},
        {"(1 + e^2) cos l",
         4,
         {TERM(1, {0}, {1}), TERM(1, {2}, {1})},
         {TERM(1, {0}, {1}), TERM(0.5L, {2}, {1}), TERM(-0.625L, {4}, {1})}},
    };
    for (const auto &c : cases) {
        MAXSUM = (int8_t)c.maxsum;
        MECONE = (int32_t)c.in.size();
        for (int32_t t = 1; t <= MECONE; ++t) ROWONE[t] = c.in[t - 1];
        BEXPANDSQRT(1, MECONE, ROWONE);
        EXPECTSERIES(c.name, MECONE, ROWONE, c.want, 0);
    }
}

// sin v uses the ROWTMP buffer as scratch for the snapshot of the square-root step but never its count:
// afterwards the first entries hold the series before that step, the ones after them are untouched.
TEST_F(UnExpIni, SineUsesTheScratchBufferButNotItsCount)
{
    const TROWVAR sentinel = TERM(-99, {7, 7, 7, 7, 7, 7}, {7, 7, 7, 7, 7, 7}, 'S');
    for (int32_t t = 1; t <= 10; ++t) ROWTMP[t] = sentinel;
    MECTMP = 5;
    MAXSUM = 3;
    BEXPANDSINV(1, MECONE, ROWONE);
    EXPECT_EQ(MECTMP, 5);
    EXPECTSERIES("sin v before the square-root step", 6, ROWTMP, SINV3BEFORESQRT, 32);
    EXPECT_TRUE(SAMEKEY(ROWTMP[7], sentinel) && ROWTMP[7].AMP == sentinel.AMP);
}

TEST(UnExpIniDeathTest, BodyOutsideOneAndTwoStopsTheRun)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    FRESHSTORE();
    EXPECT_EXIT(BEXPANDCOSV(0, MECONE, ROWONE), testing::ExitedWithCode(1), "disturb: MI: index 0 outside 1\\.\\.2");
    EXPECT_EXIT(BEXPANDSINV(3, MECONE, ROWONE), testing::ExitedWithCode(1), "disturb: MI: index 3 outside 1\\.\\.2");
    EXPECT_EXIT(BEXPANDCOSV(3, MECONE, ROWONE), testing::ExitedWithCode(1), "disturb: MI: index 3 outside 1\\.\\.2");
    EXPECT_EXIT(BEXPANDSQRT(0, MECONE, ROWONE), testing::ExitedWithCode(1), "disturb: MI: index 0 outside 1\\.\\.2");
}

// ---- Against the functions of elliptic motion, independently of the Bessel algorithms ----

namespace {

enum TFUNC { AOVERR, ROVERA, COSV, SINV };

template <class T>
T PICK(const TKEPLER<T> &k, TFUNC f)
{
    switch (f) {
    case AOVERR: return k.AOVERR;
    case ROVERA: return k.ROVERA;
    case COSV: return k.COSV;
    default: return k.SINV;
    }
}

struct TEXPANSION {
    const char *name;
    TBUILD build;
    int body;  // 1: e, l in the first slots; 2: e', l' (a' = 1, so 1/r' = a/r)
    TFUNC f;
};
const TEXPANSION EXPANSIONS[] = {
    {"1/r'", RATV, 2, AOVERR}, {"r", RATE, 1, ROVERA},    {"cos v", COSV1, 1, COSV},
    {"sin v", SINV1, 1, SINV}, {"cos v'", COSV2, 2, COSV}, {"sin v'", SINV2, 2, SINV},
};

long double SERIESATE(const TEXPANSION &x, long double e, long double l, long double &abssum)
{
    long double X[6] = {1, 1, 1, 1, 1, 1}, TH[6] = {0, 0, 0, 0, 0, 0};
    X[x.body == 1 ? 0 : 2] = e;
    TH[x.body == 1 ? 0 : 3] = l;
    return SERIESAT(MECONE, ROWONE, X, TH, abssum);
}

long double ANOMALY(int j)
{
    return 2 * std::numbers::pi_v<long double> * (j + 0.37L) / 24;  // avoids the symmetric points only
}

// Largest |series - function| over 24 anomalies.
long double MAXERROR(const TEXPANSION &x, long double e)
{
    long double worst = 0, abssum;
    for (int j = 0; j < 24; ++j) {
        const long double l = ANOMALY(j);
        worst = std::fmax(worst, std::fabs(SERIESATE(x, e, l, abssum) - PICK(KEPLERAT(e, l), x.f)));
    }
    return worst;
}

} // namespace

// The truncated series is the Taylor polynomial in e, at fixed l, of a function analytic for |e| below
// the Laplace limit 0.66; so the error at e is bounded by Cauchy's estimate on a circle |e| = e RHO
// inside that disc (keplerexact.h), the smallest over a few radii 0.2 .. 0.45. Rounding adds at most a
// few dozen ulps of the sum of the absolute terms and of the function. At e = 0.01 and order 10 this
// bounds the error by about 3 (1/20)^11, some 1e-14 .. 1e-16 with the radius 0.2 .. 0.45.
TEST_F(UnExpIni, SeriesEqualTheFunctionsWithinTheTruncationBound)
{
    const int orders[] = {10, 6};
    for (const auto &x : EXPANSIONS)
        for (long double e : {0.01L, 0.05L, 0.1L, 0.2L})
            for (int j = 0; j < 24; j += 2) {
                const long double l = ANOMALY(j), f = PICK(KEPLERAT(e, l), x.f);
                auto g = [&](std::complex<long double> t) { return PICK(KEPLERAT(t * e, l), x.f); };
                long double tail[2] = {INFINITY, INFINITY};
                for (long double r : {0.2L, 0.3L, 0.45L}) {
                    if (r <= 1.05L * e) continue;
                    const long double mx = CAUCHYMAX(g, r / e);
                    for (int i = 0; i < 2; ++i) tail[i] = std::fmin(tail[i], CAUCHYTAIL(mx, r / e, orders[i]));
                }
                for (int i = 0; i < 2; ++i) {
                    MAXSUM = (int8_t)orders[i];
                    x.build(MECONE, ROWONE);
                    long double abssum;
                    const long double s = SERIESATE(x, e, l, abssum);
                    EXPECT_NEARL(s, f, tail[i] + 64 * EPS * (abssum + std::fabs(f)))
                        << x.name << " order " << orders[i] << " e " << e << " l " << l;
                }
            }
}

// The error of the order N is O(e^(N+1)): halving e divides it by about 2^(N+1). A wrong amplitude or
// slot of a power p <= N - 2 leaves an error O(e^p) and a ratio of at most 2^(N-1), outside the band
// 2^(N+1)/4 .. 2^(N+1) 4. The orders 4 and 6 keep the error far above rounding even at e = 0.05.
TEST_F(UnExpIni, TruncationErrorFallsWithTheOrder)
{
    for (int N : {4, 6}) {
        MAXSUM = (int8_t)N;
        const long double expect = std::ldexp(1.0L, N + 1);
        for (const auto &x : EXPANSIONS) {
            x.build(MECONE, ROWONE);
            for (long double e : {0.2L, 0.1L}) {
                const long double ratio = MAXERROR(x, e) / MAXERROR(x, e / 2);
                EXPECT_GT(ratio, expect / 4) << x.name << " order " << N << " e " << e;
                EXPECT_LT(ratio, expect * 4) << x.name << " order " << N << " e " << e;
            }
        }
    }
}

// At every order up to the highest a run may ask for, each multiple k the order admits is there with
// its lowest power of the eccentricity and the amplitude of the leading term of its Bessel function:
// e'^k cos kl' with 2 (k/2)^k / k! in 1/r'; e^k cos kl with -(1/k)(k/2)^(k-1)/(k-1)! in r; e^(k-1) cos kl
// and e^(k-1) sin kl with (k/2)^(k-1)/(k-1)! in cos v and sin v, k up to N + 1. Bessel tables or
// multiples sized for order 10 lose the top ones from order 11 on; none has a power above N.
TEST_F(UnExpIni, EveryMultipleOfTheOrderIsThereWithItsLeadingAmplitude)
{
    const struct {
        const char *name;
        TBUILD build;
        int es, as, lowest;  // eccentricity and anomaly slots; the lowest power is k + lowest
        bool radius;         // r: -(1/k) of J_{k-1}'s leading term; 1/r': 2 J_k's
    } cases[] = {
        {"1/r'", RATV, 3, 4, 0, false}, {"r", RATE, 1, 1, 0, true}, {"cos v", COSV1, 1, 1, -1, false}, {"sin v", SINV1, 1, 1, -1, false},
    };
    for (int N : {10, 11, 12, 16, 17, 20, 30}) {
        MAXSUM = (int8_t)N;
        for (const auto &c : cases) {
            c.build(MECONE, ROWONE);
            for (int32_t t = 1; t <= MECONE; ++t) ASSERT_LE(ROWONE[t].MEC[c.es], N) << c.name << " order " << N;
            const int top = c.lowest < 0 ? N + 1 : N;
            for (int k = 1; k <= top; ++k) {
                // (k/2)^j / j!, j = k - 1 for J_{k-1} and sin v, cos v; j = k for J_k.
                const int j = c.lowest < 0 || c.radius ? k - 1 : k;
                long double want = 1;
                for (int i = 1; i <= j; ++i) want = want * (k / 2.0L) / i;
                if (c.radius) want = -want / k;
                if (!c.radius && c.lowest == 0) want = 2 * want;
                const int power = k + c.lowest;
                const TROWVAR *found = nullptr;
                for (int32_t t = 1; t <= MECONE; ++t)
                    if (ROWONE[t].MAR[c.as] == k && ROWONE[t].MEC[c.es] == power) found = &ROWONE[t];
                ASSERT_NE(found, nullptr) << c.name << " order " << N << ": no term of power " << power << " and multiple " << k;
                EXPECT_NEARL(found->AMP, want, 64 * EPS * std::fabs(want)) << c.name << " order " << N << " multiple " << k;
            }
        }
    }
    MAXSUM = 10;
    BESSELSIZES(10);
}
