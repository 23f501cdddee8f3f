// The truncation order of a degree at the borders of its table.
#include <gtest/gtest.h>

#include <cmath>

#include "store/unallcon.h"
#include "store/unrowpow.h"

// Checks the rules that turn a term's degree into a truncation order, and the reading of order
// tables and amplitude cuts from text. In a table, N:D gives order N up to degree D, and the bare
// last item serves all higher degrees. The cases sit on both sides of each border, where an error
// of one would show: with the default table degree 2 gives 10 and degree 3 gives 8.
TEST(TOGETMAXSUM, OrderFallsWithDegreeAtTheBorders)
{
    const struct { int np, order; } cases[] = {{0, 10}, {2, 10}, {3, 8}, {6, 8}, {7, 6}, {12, 6}, {13, 4}, {27, 4}, {255, 4}};
    for (auto c : cases) EXPECT_EQ(TOGETMAXSUM((uint8_t)c.np), c.order) << "degree " << c.np;
}

TEST(PARSEORDERS, ReadsGoodTablesAndNamesWhatIsWrong)
{
    const struct {
        const char *text;
        bool ok;
        const char *back;  // ORDERSTEXT of the table read, or a piece of the reason
    } cases[] = {
        {"10:2,8:6,6:12,4", true, "10:2,8:6,6:12,4"},
        {"6", true, "6"},
        {"0", true, "0"},
        {"30", true, "30"},
        {"12:2,10:6,8", true, "12:2,10:6,8"},
        {"4:99,4", true, "4:99,4"},
        {"10:6,8:2", false, "does not increase"},
        {"10:2,8:2,4", false, "degree 2 does not increase on 2"},
        {"4:2,10", false, "rises"},
        {"8:2,x", false, "'x' is not an order"},
        {"31", false, "above 30"},
        {"10:2", false, "last item"},
        {"10,8", false, "needs ':D'"},
        {"", false, "not an order"},
        {"10:100,4", false, "above 99"},
        {"10:2,,4", false, "not an order"},
        {"-1", false, "not an order"},
        {"10:2x,4", false, "N:D"},
    };
    for (const auto &c : cases) {
        std::vector<TORDERITEM> t;
        std::string why;
        const bool ok = PARSEORDERS(c.text, t, why);
        EXPECT_EQ(ok, c.ok) << c.text << ": " << why;
        // A wrong verdict is already reported above; the text is compared only when the verdict is
        // the expected one.
        if (ok && c.ok) {
            EXPECT_EQ(ORDERSTEXT(t), c.back);
        } else if (!ok && !c.ok) {
            EXPECT_NE(why.find(c.back), std::string::npos) << c.text << ": " << why;
        }
    }
}

TEST(ORDEROF, FollowsTheTable)
{
    std::vector<TORDERITEM> t;
    std::string why;
    // The lookups below need a table that was read, so a failure here ends the test.
    ASSERT_TRUE(PARSEORDERS("12:0,6:3,2", t, why));
    // With 12:0,6:3,2 degree 0 gets 12, degrees 1 to 3 get 6, and 4 onwards gets 2.
    const struct { int n, order; } cases[] = {{0, 12}, {1, 6}, {3, 6}, {4, 2}, {99, 2}, {255, 2}};
    for (auto c : cases) EXPECT_EQ(ORDEROF(t, (uint8_t)c.n), c.order) << c.n;
    EXPECT_EQ(ORDERSTEXT(DEFAULTORDERS), "10:2,8:6,6:12,4");
}

TEST(PARSECUT, TakesDecimalsAtOrAboveZero)
{
    // 1e-99999 is refused because a nonzero number would become 0, while 0e-99999 really is zero
    // and passes.
    const struct { const char *text; bool ok; long double v; } cases[] = {
        {"1e-9", true, DEFAULTAMPLIM}, {"0", true, 0.0L}, {"1e-12", true, 1e-12L}, {"0.5", true, 0.5L},
        {"-1", false, 0}, {"nan", false, 0}, {"inf", false, 0}, {"1e99999", false, 0}, {"", false, 0},
        {"0x1p-3", false, 0}, {"1e-9 ", false, 0}, {"-0", true, 0.0L}, {"e", false, 0},
        {"1e-99999", false, 0}, {".5", true, 0.5L}, {"5.", true, 5.0L}, {".", false, 0}, {"1e", false, 0},
        {"+1e-9", true, DEFAULTAMPLIM}, {"0e-99999", true, 0.0L},
    };
    for (const auto &c : cases) {
        // No case expects -7, so an accepted text must have set v itself.
        long double v = -7;
        std::string why;
        EXPECT_EQ(PARSECUT(c.text, v, why), c.ok) << c.text << ": " << why;
        if (c.ok) {
            EXPECT_EQ(v, c.v) << c.text;
            // -0 compares equal to 0, so only the sign bit can tell them apart.
            EXPECT_FALSE(std::signbit(v)) << c.text << ": a cut of -0 is the cut 0";
        }
    }
}
