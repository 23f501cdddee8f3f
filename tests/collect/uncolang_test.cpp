// The change to the classical angles on a table of terms (node shift, canonical sign, the terms no
// expansion has), checked also against the angle identities at random angles; s in powers of sigma.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "collect/uncolang.h"
#include "store/unallvar.h"
#include "testsupport.h"

namespace {

struct TANGCASE {
    const char *NAME;
    std::vector<int> MAR;  // l, g, h, l', g', h'
    char FCS;
    long double AMP;
    bool OK;
    std::vector<int> ARG;  // lambda', lambda, varpi', varpi, Omega', Omega
    long double WANTAMP;
    bool SHIFTED;
};

const TANGCASE CASES[] = {
    {"e e' cos(g + h - g' - h'): no shift, negated cosine", {0, 1, 1, 0, -1, -1}, 'C', -0.9375L, true,
     {0, 0, 1, -1, 0, 0}, -0.9375L, false},
    {"cos(l + g + h - l' - g' - h') is cos(lambda' - lambda)", {1, 1, 1, -1, -1, -1}, 'C', 1, true,
     {1, -1, 0, 0, 0, 0}, 1, false},
    {"cos 2g = -cos(2 varpi - 2 Omega)", {0, 2, 0, 0, 0, 0}, 'C', 0.25L, true, {0, 0, 0, 2, 0, -2}, -0.25L, true},
    {"sin(l - 2g) = -sin(lambda - 3 varpi + 2 Omega)", {1, -2, 0, 0, 0, 0}, 'S', 1.5L, true, {0, 1, 0, -3, 0, 2},
     -1.5L, true},
    {"sin(h - l' - h'): negated sine, no shift", {0, 0, 1, -1, 0, -1}, 'S', 2, true, {1, 0, -1, 0, 1, -1}, -2, false},
    {"sin(-g - g'): shift and negation", {0, -1, 0, 0, -1, 0}, 'S', 1, true, {0, 0, 1, 1, -1, -1}, 1, true},
    {"cos(h - h') is cos(Omega' - Omega)", {0, 0, 1, 0, 0, -1}, 'C', 3, true, {0, 0, 0, 0, 1, -1}, 3, false},
    {"cos 4g: (-1)^2, no sign change", {0, 4, 0, 0, 0, 0}, 'C', 1, true, {0, 0, 0, 4, 0, -4}, 1, false},
    {"all zero stays", {0, 0, 0, 0, 0, 0}, 'S', 0.5L, true, {0, 0, 0, 0, 0, 0}, 0.5L, false},
    {"multipliers beyond a signed byte", {127, -128, 0, 0, 0, 0}, 'C', 1, true, {0, 127, 0, -255, 0, 128}, 1, false},
    {"odd node sum", {0, 1, 0, 0, 0, 0}, 'C', 1, false, {}, 0, false},
    {"odd node sum on the outer body", {0, 0, 0, 0, 3, 0}, 'S', 1, false, {}, 0, false},
    {"breaks d'Alembert (h + h')", {0, 0, 1, 0, 0, 1}, 'C', 1, false, {}, 0, false},
    {"breaks d'Alembert (2h)", {0, 0, 2, 0, 0, 0}, 'C', 1, false, {}, 0, false},
};

} // namespace

TEST(TOCLASSIC, TableOfTermsWithTheNodeShiftAndTheCanonicalSign)
{
    FRESHSTORE();
    for (const TANGCASE &c : CASES) {
        TROWVAR X = TERM(c.AMP, {0, 0, 0, 0, 3, -4}, {c.MAR[0], c.MAR[1], c.MAR[2], c.MAR[3], c.MAR[4], c.MAR[5]}, c.FCS);
        TCLATERM Y{};
        bool shifted = false;
        std::string why;
        ASSERT_EQ(TOCLASSIC(X, 3, Y, shifted, why), c.OK) << c.NAME << ": " << why;
        if (!c.OK) {
            EXPECT_FALSE(why.empty()) << c.NAME;
            continue;
        }
        for (int i = 0; i < NUMCLA; ++i) EXPECT_EQ(Y.ARG[i], c.ARG[i]) << c.NAME << ", multiplier " << i + 1;
        EXPECT_EQ(Y.AMP, c.WANTAMP) << c.NAME;
        EXPECT_EQ(shifted, c.SHIFTED) << c.NAME;
        EXPECT_EQ(Y.FCS, c.FCS) << c.NAME;
        EXPECT_EQ(Y.N, 3) << c.NAME;
        EXPECT_EQ(Y.POW[0], 0);
    }
}

TEST(TOCLASSIC, ReasonNamesTheRuleThatIsBroken)
{
    FRESHSTORE();
    TCLATERM Y{};
    bool shifted;
    std::string why;
    EXPECT_FALSE(TOCLASSIC(TERM(1, {}, {0, 1, 0, 0, 0, 0}), 0, Y, shifted, why));
    EXPECT_NE(why.find("odd"), std::string::npos) << why;
    EXPECT_FALSE(TOCLASSIC(TERM(1, {}, {0, 0, 1, 0, 0, 1}), 0, Y, shifted, why));
    EXPECT_NE(why.find("d'Alembert"), std::string::npos) << why;
}

// Random terms that satisfy both rules: the value AMP cos or sin(argument) is the same in the old angles
// and in the classical ones (lambda = l + g + h, varpi = g + h, Omega = h + 90 deg), and the result is
// canonical. Tolerance: rounding of arguments of a few hundred radians, 1e-15.
TEST(TOCLASSIC, KeepsTheValueOfTheTermAtRandomAngles)
{
    FRESHSTORE();
    std::mt19937_64 rng(16);
    std::uniform_int_distribution<int> mul(-9, 9);
    std::uniform_real_distribution<double> ang(0, 6.283185307179586);
    const long double Q = std::acos(0.0L);  // 90 degrees
    int shifted = 0;
    for (int k = 0; k < 2000; ++k) {
        int m[6];
        for (int &v : m) v = mul(rng);
        m[5] = -m[2];                         // h' balances h
        if ((m[1] + m[4]) % 2 != 0) m[4] += 1;  // g + g' even
        char f = k % 2 ? 'S' : 'C';
        TROWVAR X = TERM(1.25L, {1, 0, 0, 0, 0, -1}, {m[0], m[1], m[2], m[3], m[4], m[5]}, f);
        TCLATERM Y{};
        bool sh;
        std::string why;
        ASSERT_TRUE(TOCLASSIC(X, 0, Y, sh, why)) << why;
        shifted += sh;
        long double l = ang(rng), g = ang(rng), h = ang(rng), l1 = ang(rng), g1 = ang(rng), h1 = ang(rng);
        long double old = m[0] * l + m[1] * g + m[2] * h + m[3] * l1 + m[4] * g1 + m[5] * h1;
        long double cla[6] = {l1 + g1 + h1, l + g + h, g1 + h1, g + h, h1 + Q, h + Q};
        long double neu = 0;
        for (int i = 0; i < 6; ++i) neu += Y.ARG[i] * cla[i];
        long double v0 = 1.25L * (f == 'S' ? std::sin(old) : std::cos(old));
        long double v1 = Y.AMP * (f == 'S' ? std::sin(neu) : std::cos(neu));
        EXPECT_NEAR((double)v0, (double)v1, 1e-15) << "term " << k;
        int first = 0;
        for (int i = 0; i < 6 && first == 0; ++i) first = Y.ARG[i];
        EXPECT_GE(first, 0) << "term " << k << " is not canonical";
    }
    EXPECT_GT(shifted, 0);
}

TEST(CLACANON, FirstNonZeroPositiveAndTheSineFollows)
{
    const struct {
        int16_t IN[6], OUT[6];
        char F;
        long double AMP, WANT;
        bool NEG;
    } cases[] = {
        {{0, -2, 1, 0, 0, 1}, {0, 2, -1, 0, 0, -1}, 'S', 1.5L, -1.5L, true},
        {{0, -2, 1, 0, 0, 1}, {0, 2, -1, 0, 0, -1}, 'C', 1.5L, 1.5L, true},
        {{0, 3, -1, 0, 0, -2}, {0, 3, -1, 0, 0, -2}, 'S', 1.5L, 1.5L, false},
        {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 'S', -2, -2, false},
        {{0, 0, 0, 0, 0, -1}, {0, 0, 0, 0, 0, 1}, 'S', -2, 2, true},
    };
    for (const auto &c : cases) {
        int16_t a[6];
        for (int i = 0; i < 6; ++i) a[i] = c.IN[i];
        long double amp = c.AMP;
        EXPECT_EQ(CLACANON(a, amp, c.F), c.NEG);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(a[i], c.OUT[i]);
        EXPECT_EQ(amp, c.WANT);
    }
}

// 2^k C(k/2, m) (-1)^m by hand: s = 2 sigma - sigma^3 - sigma^5/4 - sigma^7/8 ..., s^2 = 4 sigma^2 - 4 sigma^4,
// s^3 = 8 sigma^3 - 12 sigma^5 + 3 sigma^7 + sigma^9/2 ..., s^4 = 16 sigma^4 - 32 sigma^6 + 16 sigma^8.
TEST(SIGMACOEF, ExactDyadicCoefficients)
{
    const struct {
        int K, M;
        long double WANT;
    } cases[] = {{0, 0, 1},  {0, 1, 0},   {0, 3, 0},    {1, 0, 2},    {1, 1, -1},    {1, 2, -0.25L},
                 {1, 3, -0.125L}, {2, 0, 4}, {2, 1, -4}, {2, 2, 0},  {3, 0, 8},     {3, 1, -12},
                 {3, 2, 3},  {3, 3, 0.5L}, {4, 0, 16},  {4, 1, -32}, {4, 2, 16},    {4, 3, 0},
                 {5, 1, -80}, {10, 5, -1024}, {10, 6, 0}};
    for (auto c : cases) EXPECT_EQ(SIGMACOEF(c.K, c.M), c.WANT) << "k " << c.K << " m " << c.M;
}

// The sums of the coefficients give s^k back at sigma = 0.3 (the series converges fast there).
// Tolerance: the rounding of 40 terms, 1e-17 relative.
TEST(SIGMACOEF, SumsToThePowerOfTheSine)
{
    const long double sg = 0.3L, s = 2 * sg * std::sqrt(1 - sg * sg);
    for (int k = 1; k <= 12; ++k) {
        long double sum = 0;
        for (int m = 0; m < 40; ++m) sum += SIGMACOEF(k, m) * std::pow(sg, (long double)(k + 2 * m));
        EXPECT_NEAR((double)(sum / std::pow(s, (long double)k)), 1.0, 1e-17) << "k " << k;
    }
}

TEST(TOSIGMA, ExpandsBothInclinationsAndCutsAtTheOrder)
{
    TCLATERM X{};
    X.AMP = 1;
    X.POW[1] = 1;
    X.POW[3] = 1;
    X.ARG[4] = 1;
    X.ARG[5] = -1;
    X.FCS = 'C';
    X.N = 5;
    std::vector<TCLATERM> out;
    TOSIGMA(X, 4, out);
    ASSERT_EQ(out.size(), 3u);
    // Order m of sigma first, then sigma': (1,1), (1,3), (3,1).
    EXPECT_EQ(out[0].POW[1], 1);
    EXPECT_EQ(out[0].POW[3], 1);
    EXPECT_EQ(out[0].AMP, 4);
    EXPECT_EQ(out[1].POW[1], 1);
    EXPECT_EQ(out[1].POW[3], 3);
    EXPECT_EQ(out[1].AMP, -2);
    EXPECT_EQ(out[2].POW[1], 3);
    EXPECT_EQ(out[2].POW[3], 1);
    EXPECT_EQ(out[2].AMP, -2);
    for (const TCLATERM &Y : out) {
        EXPECT_EQ(Y.N, 5);
        EXPECT_EQ(Y.ARG[4], 1);
        EXPECT_EQ(Y.ARG[5], -1);
    }

    // e s^2 at order 4: only 4 e sigma^2 (4 e sigma^4 lies at power 5); at order 6 both.
    TCLATERM E{};
    E.AMP = 0.5L;
    E.POW[0] = 1;
    E.POW[1] = 2;
    E.FCS = 'C';
    out.clear();
    TOSIGMA(E, 4, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].AMP, 2);
    out.clear();
    TOSIGMA(E, 6, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].POW[1], 4);
    EXPECT_EQ(out[1].AMP, -2);

    // No inclination: the term itself.
    TCLATERM Z{};
    Z.AMP = 3;
    Z.POW[0] = 2;
    out.clear();
    TOSIGMA(Z, 2, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].AMP, 3);
}
