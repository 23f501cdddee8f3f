// The direction-cosine slices of ROWCOH, the copies between slices and work series, and cos H against
// the scalar product of the two unit vectors computed from Kepler's equation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "algebra/UnRowMul.h"
#include "legendre/unincini.h"
#include "seriesmath.h"
#include "store/unallvar.h"
#include "store/unrowini.h"
#include "store/unrowpow.h"
#include "testsupport.h"

namespace {

// The whole key and the amplitude, bit for bit.
bool SAMETERM(const TROWVAR &A, const TROWVAR &B)
{
    return A.AMP == B.AMP && A.FCS == B.FCS && std::memcmp(A.MEC.V, B.MEC.V, NUMSEL) == 0 &&
           std::memcmp(A.MAR.V, B.MAR.V, MAXARG) == 0;
}

struct SLICECASE {
    const char *NAME;
    void (*FILL)(uint8_t);
    uint8_t I;
    // The factors of a in the first and the second inclination pass, k = 1..5.
    long double FIRST, SECOND;
};

// x/r: -a/4, -a/16, -a/32, -5a/256, -7a/512 in both passes; y/r: the same with + in the first pass.
const SLICECASE SLICECASES[] = {
    {"x/r body 1", FORXDIVR, 1, -1, -1}, {"x/r body 2", FORXDIVR, 2, -1, -1},
    {"y/r body 1", FORYDIVR, 1, +1, -1}, {"y/r body 2", FORYDIVR, 2, +1, -1},
};
const long double INCLFACTOR[5] = {1.0L / 4, 1.0L / 16, 1.0L / 32, 5.0L / 256, 7.0L / 512};

} // namespace

TEST(FORXDIVR, SlicesHoldTheBaseSeriesThenTwoPassesOfFiveInclinationTerms)
{
    for (const auto &c : SLICECASES) {
        SCOPED_TRACE(c.NAME);
        FRESHSTORE();
        testing::internal::CaptureStdout();
        c.FILL(c.I);
        testing::internal::GetCapturedStdout();
        const int32_t B = MECTRE, base = (c.I - 1) * MUX;
        const int J = 3 * c.I, K = 2 * c.I;
        ASSERT_GT(B, 0);
        ASSERT_EQ(MOC(c.I), 11 * B);
        for (int32_t n = 1; n <= B; ++n) {
            const TROWVAR &T = ROWTRE[n];
            ASSERT_EQ(T.MEC[K], 0);
            ASSERT_TRUE(SAMETERM(ROWCOH[base + n], T)) << "base term " << n;
            for (int pass = 0; pass < 2; ++pass) {
                for (int k = 1; k <= 5; ++k) {
                    const TROWVAR &U = ROWCOH[base + B + pass * 5 * B + 5 * (n - 1) + k];
                    const long double f = (pass == 0 ? c.FIRST : c.SECOND) * INCLFACTOR[k - 1];
                    EXPECT_EQ(U.AMP, f * T.AMP) << "term " << n << " pass " << pass + 1 << " k " << k;
                    EXPECT_EQ(U.MEC[K], 2 * k);
                    EXPECT_EQ(U.MAR[J], pass == 0 ? -T.MAR[J] : T.MAR[J]);
                    if (pass == 0) {
                        EXPECT_LT(U.MAR[J - 1] * U.MAR[J], 0) << "g and h of opposite signs";
                    }
                    TROWVAR V = U;
                    V.AMP = T.AMP;
                    V.MEC[K] = 0;
                    V.MAR[J] = T.MAR[J];
                    EXPECT_TRUE(SAMETERM(V, T)) << "other fields copied";
                }
            }
        }
        // Nothing beyond the slice's count was written.
        EXPECT_TRUE(SAMETERM(ROWCOH[base + 11 * B + 1], RECNUL));
    }
}

TEST(FORZDIVR, SliceHoldsTheBaseSeriesNegatedWithSPowerOne)
{
    for (uint8_t I : {1, 2}) {
        SCOPED_TRACE(int(I));
        FRESHSTORE();
        testing::internal::CaptureStdout();
        FORZDIVR(I);
        testing::internal::GetCapturedStdout();
        const int32_t B = MECTRE, base = (I - 1) * MUX;
        ASSERT_GT(B, 0);
        ASSERT_EQ(MOC(I), B);
        for (int32_t n = 1; n <= B; ++n) {
            TROWVAR U = ROWCOH[base + n];
            EXPECT_EQ(U.MEC[2 * I], 1);
            EXPECT_EQ(U.AMP, -ROWTRE[n].AMP);
            EXPECT_EQ(U.MAR[3 * I], 0) << "no h in cos u";
            U.AMP = -U.AMP;
            U.MEC[2 * I] = 0;
            EXPECT_TRUE(SAMETERM(U, ROWTRE[n]));
        }
    }
}

TEST(THREEROWS, EmptySliceThreeGivesAnEmptyRowtreAndCopiesNothing)
{
    FRESHSTORE();
    MUX = ROWCOH.CAP / 3;
    const TROWVAR keep = TERM(3.5L, {1}, {2}, 'S');
    ROWTRE[1] = keep;
    MECTRE = 1;
    ROWCOH[1] = TERM(1.0L, {}, {1});
    ROWCOH[MUX + 1] = TERM(2.0L, {}, {0, 1});
    ROWCOH[2 * MUX + 1] = TERM(9.0L, {}, {0, 0, 1});
    MOC(1) = 1;
    MOC(2) = 1;
    MOC(3) = 0;
    THREEROWS();
    EXPECT_EQ(MECONE, 1);
    EXPECT_EQ(MECTWO, 1);
    EXPECT_EQ(MECTRE, 0);
    EXPECT_TRUE(SAMETERM(ROWONE[1], ROWCOH[1]));
    EXPECT_TRUE(SAMETERM(ROWTWO[1], ROWCOH[MUX + 1]));
    EXPECT_TRUE(SAMETERM(ROWTRE[1], keep));
}

TEST(TREROWCOH, APartialSumLongerThanItsSliceGrowsTheSlicesAndLosesNothing)
{
    FRESHSTORE();
    MUX = ROWCOH.CAP / 3;
    const int32_t mux = MUX;
    // Slices 1 and 2 full to the last place, then a partial sum one term longer than a slice.
    for (int k = 1; k <= 2; ++k) {
        MOC(k) = mux;
        for (int32_t m = 1; m <= mux; ++m) ROWCOH[(k - 1) * mux + m] = TERM((long double)(k * 1000000 + m), {}, {k});
    }
    MECTRE = mux + 1;
    for (int32_t m = 1; m <= MECTRE; ++m) ROWTRE[m] = TERM((long double)m, {}, {3});
    TREROWCOH();
    EXPECT_EQ(MOC(3), mux + 1);
    EXPECT_GE(MUX, mux + 1);
    EXPECT_GE(ROWCOH.CAP, 3 * MUX);
    for (int k = 1; k <= 2; ++k)
        for (int32_t m = 1; m <= mux; ++m)
            ASSERT_TRUE(SAMETERM(ROWCOH[(k - 1) * MUX + m], TERM((long double)(k * 1000000 + m), {}, {k})))
                << "slice " << k << " term " << m;
    for (int32_t m = 1; m <= mux + 1; ++m) ASSERT_TRUE(SAMETERM(ROWCOH[2 * MUX + m], ROWTRE[m])) << m;
    THREEROWS();
    EXPECT_EQ(MECONE, mux);
    EXPECT_EQ(MECTWO, mux);
    EXPECT_EQ(MECTRE, mux + 1);
}

TEST(SECTIONROOM, AllThreeSectionsMoveWithTheirTermsWhicheverSectionGrows)
{
    // Each section holding terms, the top one full: growing any section, by a little or past double, must
    // carry every section's terms to its new start, (k - 1) MUX, in order. Section 2 moved first would land
    // on section 3 before it moved.
    const struct { int k; int32_t more; } cases[] = {{1, 1}, {2, 1}, {3, 1}, {3, 0}, {1, -1}};
    for (const auto &c : cases) {
        FRESHSTORE();
        MUX = ROWCOH.CAP / 3;
        const int32_t mux = MUX, counts[3] = {mux / 2, mux - 1, mux};
        const auto mark = [](int k, int32_t m) { return TERM((long double)(k * 1000000 + m), {k}, {m % 100, k}, k == 2 ? 'S' : 'C'); };
        for (int k = 1; k <= 3; ++k) {
            MOC(k) = counts[k - 1];
            for (int32_t m = 1; m <= counts[k - 1]; ++m) ROWCOH[(k - 1) * mux + m] = mark(k, m);
        }
        // more 1: one term past the section; 0: exactly full, nothing moves; -1: three times the section.
        const int32_t n = c.more > 0 ? mux + 1 : c.more == 0 ? mux : 3 * mux;
        SCOPED_TRACE("section " + std::to_string(c.k) + " room for " + std::to_string(n) + " of " + std::to_string(mux));
        SECTIONROOM(c.k, n);
        EXPECT_EQ(MUX, n <= mux ? mux : std::max(n, 2 * mux));
        EXPECT_GE(ROWCOH.CAP, 3 * MUX);
        for (int k = 1; k <= 3; ++k) {
            EXPECT_EQ(MOC(k), counts[k - 1]);
            for (int32_t m = 1; m <= counts[k - 1]; ++m)
                ASSERT_TRUE(SAMETERM(ROWCOH[(k - 1) * MUX + m], mark(k, m))) << "section " << k << " term " << m;
        }
    }
}

TEST(ONECOSIDeathTest, StopsTheRunOnAMultiplierOutOfRangeOrAnIndexPastTheBuffer)
{
    // h multiplier -128 negated is 128, outside the signed byte.
    EXPECT_EXIT(
        {
            FRESHSTORE();
            ROWTRE[1] = TERM(1.0L, {}, {0, 1, -128});
            int32_t M = 0;
            ONECOSI(1, 3, 2, -0.5L, -1, M);
        },
        testing::ExitedWithCode(1), "disturb: ONECOSI: integer 128 does not fit int8");
    // The five terms of the last base term may not run past the buffer: the caller makes room first.
    FRESHSTORE();
    const int32_t cap = ROWCOH.CAP;
    EXPECT_EXIT(
        {
            ROWTRE[1] = TERM(1.0L, {}, {0, 1, 1});
            int32_t M = cap - 3;
            ONECOSI(1, 3, 2, -0.5L, -1, M);
        },
        testing::ExitedWithCode(1),
        "disturb: ONECOSI: series index " + std::to_string(cap + 1) + " outside 1.." + std::to_string(cap));
}

TEST(ONECOSI, FiveTermsAtMPlusOneAndMEndsAtTheLast)
{
    FRESHSTORE();
    ROWTRE[7] = TERM(0.75L, {2, 0, 1}, {1, 1, 1, 0, 0, 0}, 'S');
    int32_t M = 100;
    ONECOSI(7, 3, 2, 0.5L, -1, M);
    EXPECT_EQ(M, 105);
    for (int k = 1; k <= 5; ++k) {
        const TROWVAR &U = ROWCOH[100 + k];
        EXPECT_EQ(U.AMP, INCLFACTOR[k - 1] * 0.75L);
        EXPECT_EQ(U.MEC[2], 2 * k);
        EXPECT_EQ(U.MEC[1], 2);
        EXPECT_EQ(U.MAR[3], -1);
        EXPECT_EQ(U.FCS, 'S');
    }
    EXPECT_TRUE(SAMETERM(ROWCOH[106], RECNUL));
}

// cos H built once for the tests below: the fifteen products are the slow part.
class COSH : public testing::Test {
protected:
    static std::vector<TROWVAR> COSHROW;
    static int32_t MOC3, MOC1, MOC2;
    static void SetUpTestSuite()
    {
        FRESHSTORE();
        testing::internal::CaptureStdout();
        INCSIMPLE();
        testing::internal::GetCapturedStdout();
        COSHROW = SERIESOF(MECTRE, ROWTRE);
        MOC1 = MOC(1);
        MOC2 = MOC(2);
        MOC3 = MOC(3);
    }
};
std::vector<TROWVAR> COSH::COSHROW;
int32_t COSH::MOC3, COSH::MOC1, COSH::MOC2;

TEST_F(COSH, CountsAfterIncsimple)
{
    EXPECT_EQ(COSHROW.size(), 5955u);
    // Slice 3 still holds (x/r)(x'/r') + (y/r)(y'/r'), slices 1 and 2 the z/r series.
    EXPECT_EQ(MOC3, 5095);
    EXPECT_EQ(MOC1, 62);
    EXPECT_EQ(MOC2, 62);
}

TEST_F(COSH, LargestPartialSumIsXTimesXPrime)
{
    // x/r of each body is its base series (cos u at order 10, 62 terms) and two passes of five
    // inclination terms per base term: 11 x 62 = 682. Their product within order 10 above the cut holds
    // 10190 terms, the largest of the partial sums, for which SECTIONROOM must make room; the count is
    // this build's, pinned so that a change shows, and each of the three series is checked against its
    // function from Kepler's equation, so that the terms counted are the right ones.
    FRESHSTORE();
    testing::internal::CaptureStdout();
    MOC(3) = 0;
    FORXDIVR(1);
    const int32_t base1 = MECTRE;
    FORXDIVR(2);
    const int32_t base2 = MECTRE;
    ROWTRENUL();
    THREEROWS();
    MULTFORROW(1.0L);
    TREROWCOH();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(base1, 62);
    EXPECT_EQ(base2, 62);
    EXPECT_EQ(MOC(1), 11 * base1);
    EXPECT_EQ(MOC(2), 11 * base2);
    EXPECT_EQ(MOC(1), 682);
    EXPECT_EQ(MOC(2), 682);
    EXPECT_EQ(MOC(3), 10190);
    std::vector<TROWVAR> part[3];
    for (int k = 1; k <= 3; ++k)
        for (int32_t m = 1; m <= MOC(k); ++m) part[k - 1].push_back(ROWCOH[(k - 1) * MUX + m]);
    using TC = std::complex<long double>;
    // x/r of body 1 (I = 0) or body 2 (I = 1) at the point X with e, s scaled by Q.
    const auto xdivr = [](int I, const TPOINT &X, TC Q) {
        return ORBIT<TC>(Q * X.MEC[2 * I], Q * X.MEC[2 * I + 1], X.ANG[3 * I], X.ANG[3 * I + 1], X.ANG[3 * I + 2]).UNIT[0];
    };
    std::mt19937_64 G(682);
    for (long double t : {0.01L, 0.05L}) {
        for (const TRAY &Y : TESTRAYS) {
            const TPOINT X = RAYPOINT(Y, t, G);
            const std::function<TC(TC)> f[3] = {[&](TC z) { return xdivr(0, X, z / t); },
                                                [&](TC z) { return xdivr(1, X, z / t); },
                                                [&](TC z) { return xdivr(0, X, z / t) * xdivr(1, X, z / t); }};
            for (int k = 0; k < 3; ++k) {
                SCOPED_TRACE("section " + std::to_string(k + 1) + " t " + std::to_string((double)t));
                const TVALUE S = SERIESVALUE(part[k], X);
                const long double tol = TOLERANCE(f[k], t, 10, part[k].size(), S.ABS);
                EXPECT_NEAR(S.V, f[k](TC(t)).real(), tol);
            }
        }
    }
}

TEST_F(COSH, CoshtooneKeepsTheTermsWithinTheOrderInTheirOrder)
{
    // Below every term's power, then the orders of the degrees, then the order cos H was built at.
    const struct { int order, count; } cases[] = {{-1, 0}, {0, 1}, {4, 162}, {6, 701}, {8, 2248}, {10, 5955}};
    FRESHSTORE();
    MAXSUM = 10;
    for (size_t m = 0; m < COSHROW.size(); ++m) ROWTRE[(int32_t)m + 1] = COSHROW[m];
    MECTRE = (int32_t)COSHROW.size();
    TRETOCOSH();
    ASSERT_EQ(MECCOH, 5955);
    for (auto c : cases) {
        SCOPED_TRACE(c.order);
        MAXSUM = (int8_t)c.order;
        COSHTOONE();
        EXPECT_EQ(MECONE, c.count);
        int32_t m = 1;
        for (const TROWVAR &T : COSHROW) {
            const int p = TOTALPOWER(T);
            if (p > c.order) continue;
            ASSERT_LE(m, MECONE);
            EXPECT_TRUE(SAMETERM(ROWONE[m], T)) << "entry " << m;
            ++m;
        }
        EXPECT_EQ(m - 1, MECONE);
    }
}

// cos H against the scalar product of the unit vectors, within the tolerance of order 10 (see
// TOLERANCE in seriesmath.h).
TEST_F(COSH, EqualsTheScalarProductOfTheUnitVectors)
{
    std::mt19937_64 G(20241221);
    for (long double t : {0.01L, 0.02L, 0.05L}) {
        for (const TRAY &Y : TESTRAYS) {
            for (int rep = 0; rep < 3; ++rep) {
                const TPOINT X = RAYPOINT(Y, t, G);
                const long double c = COSHVALUE<long double>(X.MEC[0], X.MEC[1], X.MEC[2], X.MEC[3], X.ANG);
                const TVALUE S = SERIESVALUE(COSHROW, X);
                auto f = [&](std::complex<long double> z) {
                    const auto q = z / t;
                    return COSHVALUE<std::complex<long double>>(q * X.MEC[0], q * X.MEC[1], q * X.MEC[2],
                                                               q * X.MEC[3], X.ANG);
                };
                const long double tol = TOLERANCE(f, t, 10, COSHROW.size(), S.ABS);
                EXPECT_NEAR(S.V, c, tol) << "t " << t;
            }
        }
    }
}

// Halving the scale divides the truncation error by about 2^11: a wrong term of power k <= 10 would
// give at most 2^10, below the 0.6 2^11 asked. At t = 0.2 and 0.1 the truncation error stands well
// above the cut and the rounding.
TEST_F(COSH, ErrorFallsAsTheEleventhPowerOfTheScale)
{
    std::mt19937_64 G(7);
    std::vector<TPOINT> at1, at2;
    long double e1 = 0, e2 = 0;
    for (const TRAY &Y : TESTRAYS) {
        for (int rep = 0; rep < 4; ++rep) {
            TPOINT X = RAYPOINT(Y, 0.2L, G), Z = X;
            for (int i = 0; i < 4; ++i) Z.MEC[i] = X.MEC[i] / 2;
            e1 = std::max(e1, std::fabs(SERIESVALUE(COSHROW, X).V -
                                        COSHVALUE<long double>(X.MEC[0], X.MEC[1], X.MEC[2], X.MEC[3], X.ANG)));
            e2 = std::max(e2, std::fabs(SERIESVALUE(COSHROW, Z).V -
                                        COSHVALUE<long double>(Z.MEC[0], Z.MEC[1], Z.MEC[2], Z.MEC[3], Z.ANG)));
        }
    }
    const long double rate = e1 / e2;
    EXPECT_GT(rate, 0.6L * 2048) << e1 << " " << e2;
    EXPECT_LT(rate, 2.0L * 2048) << e1 << " " << e2;
}

TEST(INCCOEF, CoefficientsOfOneMinusTheSquareRootAreExact)
{
    // c_k = Catalan(k - 1) / 2^(2k - 1): the five of order 10, then 21/1024, 33/2048, ...; their series
    // reproduces sqrt(1 - s^2) to its last term.
    const long double want[] = {0.5L, 0.125L, 0.0625L, 0.0390625L, 0.02734375L, 21.0L / 1024, 33.0L / 2048};
    for (int k = 1; k <= 7; ++k) EXPECT_EQ(INCCOEF(k), want[k - 1]) << k;
    const struct { int order, terms; } counts[] = {{0, 0}, {1, 0}, {4, 2}, {10, 5}, {11, 5}, {12, 6}, {30, 15}};
    for (auto c : counts) EXPECT_EQ(INCTERMS(c.order), c.terms) << c.order;
    const long double s = 0.25L;
    long double w = 1;
    for (int k = 1; k <= INCTERMS(MAXORDER); ++k) w -= INCCOEF(k) * std::pow(s * s, (long double)k);
    EXPECT_NEAR((double)(w - std::sqrt(1 - s * s)), 0.0, 1e-19);
}

TEST(FORXDIVR, AtOrderTwelveEachBaseTermGetsSixInclinationTermsAPass)
{
    FRESHSTORE();
    MAXSUM = 12;
    testing::internal::CaptureStdout();
    FORXDIVR(1);
    testing::internal::GetCapturedStdout();
    const int32_t B = MECTRE;
    ASSERT_GT(B, 0);
    EXPECT_EQ(MOC(1), 13 * B);
    int highest = 0;
    for (int32_t m = 1; m <= MOC(1); ++m) highest = std::max<int>(highest, ROWCOH[m].MEC[2]);
    EXPECT_EQ(highest, 12) << "s^12 kept at order 12";
    MAXSUM = 10;
}
