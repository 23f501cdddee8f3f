// The truncation order of a degree at the borders of its table.
#include <gtest/gtest.h>

#include <cmath>

#include "options/unoption.h"
#include "store/unallcon.h"
#include "store/unrowpow.h"

// Pins the truncation order on both sides of each degree where it steps down, and at 255, the
// largest degree a uint8_t holds, once through TOGETMAXSUM and once through a parsed list.
TEST(TOGETMAXSUM, OrderFallsWithDegreeAtTheBorders)
{
    const struct { int np, order; } cases[] = {{0, 10}, {2, 10}, {3, 8}, {6, 8}, {7, 6}, {12, 6}, {13, 4}, {27, 4}, {255, 4}};
    for (auto c : cases) EXPECT_EQ(TOGETMAXSUM((uint8_t)c.np), c.order) << "degree " << c.np;
}

TEST(ORDEROF, FollowsTheTable)
{
    std::vector<TORDERITEM> t;
    std::string why;
    // Each item is order:last degree, and the bare final 2 covers every degree above 3.
    ASSERT_TRUE(PARSEORDERS("12:0,6:3,2", t, why));
    const struct { int n, order; } cases[] = {{0, 12}, {1, 6}, {3, 6}, {4, 2}, {99, 2}, {255, 2}};
    for (auto c : cases) EXPECT_EQ(ORDEROF(t, (uint8_t)c.n), c.order) << c.n;
    EXPECT_EQ(ORDERSTEXT(DEFAULTORDERS), "10:2,8:6,6:12,4");
}
