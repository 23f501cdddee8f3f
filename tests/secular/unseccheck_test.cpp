// The exact forms against the closed form's secular families: expanded to power 8, every degree to 20.
#include <gtest/gtest.h>

#include "runtime/unthreads.h"
#include "secular/unseccheck.h"

namespace {

// In sigma = sin(i/2) at power 8 to degree 20, and in s = sin i (the closed form's --sin) at power 6.
TEST(SERIESCHECK, EveryDegreeAgreesWithTheClosedForm)
{
    THREADCOUNT = 4;
    struct {
        int N, P;
        bool SIN;
        const char *LAST;
    } const table[] = {
        {20, 8, false, "degree 20: 474 coefficients, all agree"},
        {12, 6, true, "degree 12: 148 coefficients, all agree"},
    };
    for (const auto &c : table) {
        std::string text;
        EXPECT_TRUE(SERIESCHECK(c.N, c.P, text, c.SIN)) << text;
        EXPECT_NE(text.find(c.LAST), std::string::npos) << text;
    }
}

}  // namespace
