// The growing store: buffers that start small and grow give the same series as buffers that never
// needed to grow, past any fixed capacity the store once had (74967 terms).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "algebra/UnRowMul.h"
#include "algebra/seriestest.h"
#include "store/unallcon.h"
#include "store/unallvar.h"
#include "store/ungetmem.h"
#include "store/unrowini.h"
#include "testsupport.h"
#include "text/unrowtxt.h"

namespace {

// 400 x 400 terms whose products are nearly all distinct keys: about 320000 product terms.
void LOADFACTORS()
{
    MECONE = MECTWO = 0;
    for (int i = 0; i < 400; ++i) {
        ROWROOM(ROWONE, i + 1);
        ROWROOM(ROWTWO, i + 1);
        ROWONE[++MECONE] = TERM(1.0L + i / 3.0L, {i % 3, 0, 0, 0, 1}, {i % 50 + 1, i / 50}, i % 2 ? 'S' : 'C');
        ROWTWO[++MECTWO] = TERM(0.5L - i / 7.0L, {0, 0, i % 2, 0, 0, -1}, {0, 0, 0, i % 50, i / 50, 1}, i % 3 ? 'C' : 'S');
    }
}

std::vector<TROWVAR> PRODUCTWITH(bool pregrown)
{
    FREEROWMEM();
    GETROWMEM();
    FRESHSTORE();
    if (pregrown)
        for (TROWPTR *r : ALLROWS) ROWROOM(*r, 1000000);
    LOADFACTORS();
    MAXSUM = 10;
    testing::internal::CaptureStdout();
    MULTFORROW(1.0L);
    testing::internal::GetCapturedStdout();
    return SERIESOF(MECTRE, ROWTRE);
}

} // namespace

TEST(ROWGROW, AProductPastTheOldCapacityKeepsEveryTermInOrderWithTheSameSums)
{
    const std::vector<TROWVAR> grown = PRODUCTWITH(false), wide = PRODUCTWITH(true);
    EXPECT_GT(grown.size(), 3u * 74967);
    EXPECT_TRUE(SAMESERIES(grown, wide));
}

TEST(ROWGROW, AFileOfMoreTermsThanTheOldCapacityReadsBackWhole)
{
    SCRATCHDIR dir;
    const std::vector<TROWVAR> terms = PRODUCTWITH(false);
    WRTTXTONE(3, "puf", MECTRE, ROWTRE);
    std::vector<TROWVAR> back[2];
    for (int pregrown = 0; pregrown < 2; ++pregrown) {
        TROWPTR R;
        ROWROOM(R, pregrown ? 1000000 : ROWFIRSTCAP);
        int32_t M = 0;
        REATXTONE(3, "puf", M, R);
        back[pregrown] = SERIESOF(M, R);
        std::free(R.P);
    }
    ASSERT_EQ(back[0].size(), terms.size());
    EXPECT_TRUE(SAMESERIES(back[0], back[1]));
    for (size_t k = 0; k < terms.size(); ++k) {
        ASSERT_TRUE(std::memcmp(back[0][k].MEC.V, terms[k].MEC.V, 6) == 0 && std::memcmp(back[0][k].MAR.V, terms[k].MAR.V, 6) == 0 &&
                    back[0][k].FCS == terms[k].FCS)
            << k;
    }
}

TEST(ROWGROW, GrowsToTwiceItsCapacityOrToWhatIsAskedKeepingTheTermsAndEmptyingTheNewOnes)
{
    // A full buffer of CAP marked terms asked for room for N: at least double (so that a series built a
    // term at a time is copied O(1) times a term), exactly N where that is more; the CAP terms stay,
    // and every entry after them is the empty term, to the last.
    FRESHSTORE();
    const struct { int32_t cap; long long n, grown; } cases[] = {
        {8, 9, 16}, {8, 16, 16}, {8, 17, 17}, {8, 100, 100}, {ROWFIRSTCAP, ROWFIRSTCAP + 1, 2LL * ROWFIRSTCAP},
        {1, 2, 2}, {1000, 1000, 1000}, {1000, 500, 1000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.cap) + " asked " + std::to_string(c.n));
        TROWPTR R;
        ROWROOM(R, c.cap);
        ASSERT_EQ(R.CAP, c.cap) << "an empty buffer gets what is asked";
        for (int32_t k = 1; k <= c.cap; ++k) R[k] = TERM(0.25L * k, {k % 100, 1}, {k % 7, 0, 0, 1}, 'S');
        ROWROOM(R, c.n);
        EXPECT_EQ(R.CAP, c.grown);
        for (int32_t k = 1; k <= c.cap; ++k)
            ASSERT_TRUE(SAMETERM(R[k], TERM(0.25L * k, {k % 100, 1}, {k % 7, 0, 0, 1}, 'S'))) << "kept term " << k;
        for (int32_t k = c.cap + 1; k <= R.CAP; ++k) ASSERT_TRUE(SAMETERM(R[k], RECNUL)) << "new entry " << k;
        std::free(R.P);
    }
}
