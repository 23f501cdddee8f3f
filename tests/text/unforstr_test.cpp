// Fixed-width texts: leading zeros, and the amplitude text with its rounding and exponent.
#include <gtest/gtest.h>

#include <cmath>

#include "text/unforstr.h"

TEST(FIXSTR, LeadingZerosUpToTheWidthAndLongerNumbersWhole)
{
    const struct { unsigned w; int n; bool word; const char *text; } cases[] = {
        {5, 2, false, "05"}, {0, 2, false, "00"},     {27, 2, false, "27"},    {123, 2, false, "123"},
        {7, 0, false, "7"},  {9, 4, true, "0009"},    {2024, 4, true, "2024"}, {65535, 2, true, "65535"},
        {0, 0, true, "0"},   {255, 5, false, "00255"}};
    for (const auto &c : cases) {
        std::string got = c.word ? WORDTOFIXSTR((uint16_t)c.w, (uint8_t)c.n) : BYTETOFIXSTR((uint8_t)c.w, (uint8_t)c.n);
        EXPECT_EQ(got, c.text) << c.w << " in " << c.n;
    }
}

TEST(FLOATWITHPOWER, TermLineAmplitudes)
{
    const struct { long double e; const char *text; } cases[] = {
        {1.0L, "  1.0000000000000000e+00"},
        {-0.0234375L, " -2.3437500000000000e-02"},
        {0.0L, "  0.0000000000000000e+00"},
        {-0.0L, "  0.0000000000000000e+00"},  // minus zero is not negative
        {123456.789L, "  1.2345678900000000e+05"},
        {1e-9L, "  1.0000000000000000e-09"},
        {-9.87654321e-99L, " -9.8765432100000000e-99"},
        // An exponent beyond two digits is written whole, one character longer, never cut.
        {1e100L, "  1.0000000000000000e+100"},
        {-2.5e-300L, " -2.5000000000000000e-300"},
        {1e1000L, "  1.0000000000000000e+1000"},
    };
    for (const auto &c : cases) EXPECT_EQ(FLOATWITHPOWER(c.e, 26), c.text) << (double)c.e;
}

TEST(FLOATWITHPOWER, ExactDecimalTiesRoundToEven)
{
    // t / 2 with t odd: the 18th significant digit is exactly 5.
    const struct { long double e; const char *text; } cases[] = {
        {10000000000000000.5L, "  1.0000000000000000e+16"},
        {10000000000000001.5L, "  1.0000000000000002e+16"},
        {-10000000000000002.5L, " -1.0000000000000002e+16"},
        {99999999999999999.5L, "  1.0000000000000000e+17"},
        // 2^-60 has 43 significant digits: no tie, the digits beyond decide.
        {std::ldexp(1.0L, -60), "  8.6736173798840355e-19"},
    };
    for (const auto &c : cases) EXPECT_EQ(FLOATWITHPOWER(c.e, 26), c.text);
}

TEST(FLOATWITHPOWER, OtherWidths)
{
    // N - 2 characters, min(N, 25) - 9 digits after the point.
    EXPECT_EQ(FLOATWITHPOWER(1.0L, 30), "      1.0000000000000000e+00");
    EXPECT_EQ(FLOATWITHPOWER(-1.5L, 12), "-1.500e+00");
    EXPECT_EQ(FLOATWITHPOWER(0.125L, 10), " 1.2e-01");
}

TEST(PUTAMP26, SameTextAsFLOATWITHPOWER)
{
    for (long double e : {0.0L, 1.0L, -0.0234375L, 1e-19L, -3.25e17L, 7e-100L}) {
        char buf[64];
        int n = PUTAMP26(buf, e);
        EXPECT_EQ(std::string(buf, n), FLOATWITHPOWER(e, 26));
    }
}
