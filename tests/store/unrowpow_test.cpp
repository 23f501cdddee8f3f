// The truncation order of a degree at the borders of its table.
#include <gtest/gtest.h>

#include "store/unrowpow.h"

TEST(TOGETMAXSUM, OrderFallsWithDegreeAtTheBorders)
{
    const struct { int np, order; } cases[] = {{0, 10}, {2, 10}, {3, 8}, {6, 8}, {7, 6}, {12, 6}, {13, 4}, {27, 4}, {255, 4}};
    for (auto c : cases) EXPECT_EQ(TOGETMAXSUM((uint8_t)c.np), c.order) << "degree " << c.np;
}
