// Set-up of the eccentricity stage: which series lie where on return.
#include <gtest/gtest.h>

#include <cstring>

#include "elliptic/UnExpIni.h"
#include "elliptic/uneccini.h"
#include "keplerexact.h"
#include "store/unallvar.h"
#include "testsupport.h"

namespace {

// Same terms, bit for bit (the records are filled field by field from RECNUL, so padding is equal too:
// compare the fields).
void EXPECTSAME(const char *what, int32_t M, const TROWPTR &R, int32_t MW, const TROWPTR &W)
{
    ASSERT_EQ(M, MW) << what;
    for (int32_t t = 1; t <= M; ++t) {
        EXPECT_EQ(R[t].AMP, W[t].AMP) << what << " term " << t;
        EXPECT_EQ(std::memcmp(R[t].MEC.V, W[t].MEC.V, 6), 0) << what << " term " << t;
        EXPECT_EQ(std::memcmp(R[t].MAR.V, W[t].MAR.V, 6), 0) << what << " term " << t;
        EXPECT_EQ(R[t].FCS, W[t].FCS) << what << " term " << t;
    }
}

} // namespace

TEST(ECCRATIO, OneOverRPrimeAndR)
{
    FRESHSTORE();
    ECCRATIO();
    BEXPANDRATV(MECFUR, ROWFUR);
    BEXPANDRATE(MECFIV, ROWFIV);
    EXPECTSAME("ROWONE", MECONE, ROWONE, MECFUR, ROWFUR);
    EXPECTSAME("ROWTWO", MECTWO, ROWTWO, MECFIV, ROWFIV);
}

// On return ROWONE is r/r' and both ROWTWO and ROWTRE are 1/r', the series of degree 0.
// The ratio against r/r' from Kepler's equation at a = 1, a' = 1.3, e = e' = 0.01: the order 10 leaves
// an error of a few (0.01)^11, the cut at most 1e-9 (0.01) per dropped key, a few hundred keys; 1e-9
// covers both by far and still catches any wrong term of power 1 to 3.
TEST(ECCSIMPLE, RatioSeriesAndDegreeZero)
{
    FRESHSTORE();
    testing::internal::CaptureStdout();
    ECCSIMPLE();
    testing::internal::GetCapturedStdout();
    BEXPANDRATV(MECFUR, ROWFUR);
    EXPECTSAME("ROWTWO", MECTWO, ROWTWO, MECFUR, ROWFUR);
    EXPECTSAME("ROWTRE", MECTRE, ROWTRE, MECFUR, ROWFUR);
    EXPECT_EQ(MECONE, 432);
    for (long double l : {0.3L, 2.0L, 4.5L})
        for (long double lp : {1.0L, 3.3L}) {
            const long double X[6] = {0.01L, 1, 0.01L, 1, 1, 1.3L}, TH[6] = {l, 0, 0, lp, 0, 0};
            long double abssum;
            const long double s = SERIESAT(MECONE, ROWONE, X, TH, abssum);
            const long double f = KEPLERAT(0.01L, l).ROVERA * KEPLERAT(0.01L, lp).AOVERR / 1.3L;
            EXPECT_NEARL(s, f, 1e-9L) << "l " << l << " l' " << lp;
        }
}
