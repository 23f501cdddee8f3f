// The exact forms against the closed form's secular families: expanded to power 8, every degree to 20.
#include <gtest/gtest.h>

#include "runtime/unthreads.h"
#include "secular/unseccheck.h"

namespace {

TEST(SERIESCHECK, EveryDegreeAgreesWithTheClosedFormAtPowerEight)
{
    THREADCOUNT = 4;
    std::string text;
    EXPECT_TRUE(SERIESCHECK(20, 8, text)) << text;
    EXPECT_NE(text.find("degree 20: 474 coefficients, all agree"), std::string::npos) << text;
}

}  // namespace
