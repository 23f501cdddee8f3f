// Moves between work series: what is copied, what stays, and the arguments that do nothing.
#include <gtest/gtest.h>

#include "store/UnRowLow.h"
#include "store/unallvar.h"
#include "testsupport.h"

namespace {

// Loads four short work series before each case, with amplitudes that tell them apart (k, -k, 10 +
// k, 20 + k), so a value found after a move shows which series it came from. The cases call
// LOWERROW, which copies ROWTRE, or LOWERAUX, which copies ROWAUX, then check the target's count
// and terms and that the source is intact.
struct UnRowLowTest : ::testing::Test {
    void SetUp() override
    {
        FRESHSTORE();
        for (int32_t k = 1; k <= 3; ++k) {
            ROWTRE[k] = TERM((long double)k, {k}, {k}, 'S');
            ROWAUX[k] = TERM(-(long double)k, {0, k}, {0, k});
            ROWONE[k] = TERM(10.0L + k, {}, {});
            ROWTWO[k] = TERM(20.0L + k, {}, {});
        }
        // A fourth term, one more than ROWTRE has, shows whether a copy of three terms touches the
        // entry after them.
        ROWONE[4] = TERM(14.0L, {}, {});
        MECTRE = 3;
        // Three terms are loaded but only two counted, so -3 must never reach a target.
        MECAUX = 2;
        MECONE = 4;
        MECTWO = 3;
    }
};

} // namespace

TEST_F(UnRowLowTest, LowerRowCopiesWholeTermsAndKeepsTheSource)
{
    // TERM leaves the tags 0, so a 9 in the target proves that they travel with the term.
    ROWTRE[2].NPA = 9;
    LOWERROW(1);
    EXPECT_EQ(MECONE, 3);
    EXPECT_EQ(MECTRE, 3);
    EXPECT_EQ(ROWONE[2].NPA, 9);
    EXPECT_EQ(ROWONE[3].AMP, 3.0L);
    EXPECT_EQ(ROWONE[3].FCS, 'S');
    EXPECT_EQ(ROWONE[4].AMP, 14.0L);  // above the new count: not cleared
    EXPECT_EQ(ROWTRE[3].AMP, 3.0L);
    LOWERROW(3);
    EXPECT_EQ(MECAUX, 3);
    EXPECT_EQ(ROWAUX[1].AMP, 1.0L);
}

TEST_F(UnRowLowTest, LowerRowOfAnEmptyResultCopiesNothing)
{
    MECTRE = 0;
    LOWERROW(1);
    EXPECT_EQ(MECONE, 0);
    EXPECT_EQ(ROWONE[1].AMP, 11.0L);
}

TEST_F(UnRowLowTest, LowerAuxBackIntoTheResultKeepsTheAuxiliary)
{
    LOWERAUX(3);
    EXPECT_EQ(MECTRE, 2);
    EXPECT_EQ(ROWTRE[2].AMP, -2.0L);
    EXPECT_EQ(ROWTRE[3].AMP, 3.0L);
    EXPECT_EQ(MECAUX, 2);
    EXPECT_EQ(ROWAUX[2].AMP, -2.0L);
    LOWERAUX(2);
    EXPECT_EQ(MECTWO, 2);
    EXPECT_EQ(ROWTWO[1].MEC[2], 1);
}

TEST_F(UnRowLowTest, OtherArgumentsChangeNothing)
{
    // 0 and 4 lie just outside the targets 1..3, and 255 is the largest uint8_t.
    for (uint8_t i : {0, 4, 255}) {
        LOWERROW(i);
        LOWERAUX(i);
    }
    EXPECT_EQ(MECONE, 4);
    EXPECT_EQ(MECTWO, 3);
    EXPECT_EQ(MECTRE, 3);
    EXPECT_EQ(MECAUX, 2);
    EXPECT_EQ(ROWONE[1].AMP, 11.0L);
    EXPECT_EQ(ROWTWO[1].AMP, 21.0L);
}
