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
