// Bessel coefficient tables: the power series of J_k(x) and its rescaling to J_k(2 RK x).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "elliptic/unfunbes.h"
#include "keplerexact.h"

namespace {

const long double EPS = LDBL_EPSILON;  // 2^-63, one ulp of a value in [1, 2)

// n! (n + k)! as an exact integer (16! 16! < 2^89 fits).
unsigned __int128 FACTPAIR(int n, int k)
{
    unsigned __int128 d = 1;
    for (int i = 2; i <= n; ++i) d *= (unsigned)i;
    for (int i = 2; i <= n + k; ++i) d *= (unsigned)i;
    return d;
}

// A table whose every entry is a value no routine writes, so that an untouched entry shows.
TFUNBES SENTINELTABLE()
{
    TFUNBES B;
    for (int n = 0; n <= MAXPOWB; ++n) B.E[n] = TBESSEL{0xEE, 0xEE, -7.5L};
    return B;
}

bool ISSENTINEL(const TBESSEL &b)
{
    return b.JN == 0xEE && b.JP == 0xEE && b.AB == -7.5L;
}

} // namespace

// Every entry of every order against the exact coefficient (-1)^n / (n! (n + k)!).
// Tolerance: entry n of order k is (n + k) + n successive divisions and one product, each rounded by
// at most half an ulp, so its relative error is below (2n + k + 1)/2 ulps; the reference 1/d rounds
// twice more (the conversion of d and the division). One ulp is taken as EPS relative, which is an
// upper bound for any value.
TEST(BESFUNCUR, EveryEntryIsTheExactCoefficientOfItsOrder)
{
    for (int k = 0; k <= MAXPOWB; ++k) {
        TFUNBES B = SENTINELTABLE();
        BESFUNCUR((uint8_t)k, B);
        for (int n = 0; n <= MAXPOWB - k; ++n) {
            long double ref = 1.0L / (long double)FACTPAIR(n, k);
            if (n % 2 == 1) ref = -ref;
            long double tol = ((2 * n + k + 1) / 2.0L + 1.0L) * EPS * std::fabs(ref);
            EXPECT_EQ(B.E[n].JN, n) << "order " << k << " entry " << n;
            EXPECT_EQ(B.E[n].JP, k + 2 * n) << "order " << k << " entry " << n;
            EXPECT_NEARL(B.E[n].AB, ref, tol) << "order " << k << " entry " << n;
        }
        for (int n = MAXPOWB - k + 1; n <= MAXPOWB; ++n)
            EXPECT_TRUE(ISSENTINEL(B.E[n])) << "order " << k << ": entry " << n << " above the table was written";
    }
}

// The leading entries of the orders the expansions use, as fractions.
// Tolerance 6 ulps relative: the longest chain checked is 1/16!, sixteen divisions of which eleven are
// inexact (those by 3, 5, 6, 7, 9, ..., 15), so at most 5.5 ulps, plus half an ulp for the reference.
TEST(BESFUNCUR, LeadingEntriesOfTheOrdersInUse)
{
    const long double F12 = 479001600.0L, F16 = 20922789888000.0L;  // 12!, 16!, exact in long double
    const struct {
        int k, entries;
        std::initializer_list<long double> ab;
    } cases[] = {
        {0, 17, {1.0L, -1.0L, 1.0L / 4, -1.0L / 36, 1.0L / 576}},
        {1, 16, {1.0L, -1.0L / 2, 1.0L / 12}},
        {2, 15, {1.0L / 2, -1.0L / 6, 1.0L / 48}},
        {12, 5, {1.0L / F12}},
        {16, 1, {1.0L / F16}},
    };
    for (const auto &c : cases) {
        TFUNBES B = SENTINELTABLE();
        BESFUNCUR((uint8_t)c.k, B);
        int used = 0;
        while (used <= MAXPOWB && !ISSENTINEL(B.E[used])) ++used;
        EXPECT_EQ(used, c.entries) << "order " << c.k;
        int n = 0;
        for (long double ab : c.ab) {
            EXPECT_EQ(B.E[n].JP, c.k + 2 * n) << "order " << c.k << " entry " << n;
            EXPECT_NEARL(B.E[n].AB, ab, 6 * EPS * std::fabs(ab)) << "order " << c.k << " entry " << n;
            ++n;
        }
        if (c.k == 16) {
            EXPECT_EQ(B.E[0].JN, 0);
        }
    }
}

// Above the order MAXPOWB only entry 0 is written; 255 + 1 leaves the byte range and stops the run.
TEST(BESFUNCUR, HighOrdersWriteEntryZeroOnly)
{
    for (int k : {17, 100, 254}) {
        TFUNBES B = SENTINELTABLE();
        BESFUNCUR((uint8_t)k, B);
        EXPECT_EQ(B.E[0].JP, k);
        for (int n = 1; n <= MAXPOWB; ++n) EXPECT_TRUE(ISSENTINEL(B.E[n])) << "order " << k << " entry " << n;
    }
}

TEST(BESFUNCURDeathTest, Order255StopsTheRun)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TFUNBES B;
    EXPECT_EXIT(BESFUNCUR(255, B), testing::ExitedWithCode(1), "disturb: BESFUNCUR: integer 256 does not fit uint8");
}

// The rescaled tables as the expansions ask for them: J_1(e) with RK = 1/2, J_2(2e) with RK = 1.
// Tolerance as for the unscaled table plus the carried powers of RK, which are exact here (powers of two).
TEST(BESFUNARG, RescaledTablesAreTheSeriesInTheEccentricity)
{
    const struct {
        int k;
        long double rk;
        std::initializer_list<long double> ab;
    } cases[] = {
        {1, 0.5L, {1.0L / 2, -1.0L / 16, 1.0L / 384}},
        {2, 1.0L, {1.0L / 2, -1.0L / 6, 1.0L / 48}},
        {0, 0.5L, {1.0L, -1.0L / 4, 1.0L / 64}},
    };
    for (const auto &c : cases) {
        TFUNBES B = SENTINELTABLE();
        BESFUNARG((uint8_t)c.k, c.rk, B);
        int n = 0;
        for (long double ab : c.ab) {
            EXPECT_EQ(B.E[n].JP, c.k + 2 * n) << "order " << c.k << " entry " << n;
            EXPECT_NEARL(B.E[n].AB, ab, 6 * EPS * std::fabs(ab)) << "order " << c.k << " entry " << n;
            ++n;
        }
        for (int m = MAXPOWB - c.k + 1; m <= MAXPOWB; ++m)
            EXPECT_TRUE(ISSENTINEL(B.E[m])) << "order " << c.k << ": entry " << m << " above the table was written";
    }
}

// Entry 0 of order 0 is 1 whatever RK (the carried power starts at 1 and is multiplied from entry 1
// on), and RK = 0 clears every other entry.
TEST(BESFUNARG, OrderZeroKeepsItsConstantTerm)
{
    for (long double rk : {0.0L, 0.5L, 3.0L, 6.0L, -2.5L}) {
        TFUNBES B;
        BESFUNARG(0, rk, B);
        EXPECT_EQ(B.E[0].AB, 1.0L) << "RK " << rk;
        if (rk == 0.0L) {
            for (int n = 1; n <= MAXPOWB; ++n) EXPECT_EQ(B.E[n].AB, 0.0L) << "entry " << n;
        }
    }
}

// Only AB changes: JN and JP are those of the unscaled table, and AB is the unscaled one times RK^JP.
// Tolerance: the carried power RK^(k + 2n) is at most k + n + 1 rounded products, the final product one
// more; the reference RK^JP from std::pow is good to about an ulp.
TEST(BESFUNARG, OnlyTheCoefficientsAreRescaled)
{
    for (int k = 0; k <= MAXORDB + 1; ++k) {
        const long double rk = (k == 0 ? 3 : k) * 0.5L;
        TFUNBES U, S;
        BESFUNCUR((uint8_t)k, U);
        BESFUNARG((uint8_t)k, rk, S);
        for (int n = 0; n <= MAXPOWB - k; ++n) {
            EXPECT_EQ(S.E[n].JN, U.E[n].JN);
            EXPECT_EQ(S.E[n].JP, U.E[n].JP);
            long double ref = U.E[n].AB * std::pow(rk, (long double)U.E[n].JP);
            EXPECT_NEARL(S.E[n].AB, ref, (k + n + 4) * EPS * std::fabs(ref)) << "order " << k << " entry " << n;
        }
    }
}

// Against the Bessel function itself: sum of AB e^JP = J_k(k e) for RK = k/2, as the expansions use it.
// Tolerance: the series alternates with falling terms here, so the omitted tail is below its first term
// (power 34 - k, coefficient 1/((17 - k)! 17!)); the rest is rounding of terms at most 1 and the
// reference's own error, 1e-18 absolute and 8 ulps relative cover both.
TEST(BESFUNARG, TableSumsToTheBesselFunction)
{
    for (int k = 1; k <= MAXORDB; ++k) {
        TFUNBES B;
        BESFUNARG((uint8_t)k, k * 0.5L, B);
        for (long double e : {0.01L, 0.1L, 0.2L}) {
            long double s = 0;
            for (int n = 0; n <= MAXPOWB - k; ++n) s += B.E[n].AB * std::pow(e, (long double)B.E[n].JP);
            const long double ref = std::cyl_bessel_jl((long double)k, k * e);
            const long double tail = std::pow(k * e / 2, (long double)(34 - k)) / (long double)FACTPAIR(17 - k, k);
            EXPECT_NEARL(s, ref, tail + 1e-18L + 8 * EPS * std::fabs(ref)) << "J_" << k << "(" << k << " e), e " << e;
        }
    }
}

TEST(BESFUNARGDeathTest, Order17StopsTheRun)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TFUNBES B;
    EXPECT_EXIT(BESFUNARG(17, 0.5L, B), testing::ExitedWithCode(1), "disturb: BESFUNARG: integer -1 does not fit uint8");
}
