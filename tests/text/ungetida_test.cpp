// The clock stamp: layout, leading zeros, and one reading of the clock for date and time.
#include <gtest/gtest.h>

#include "testsupport.h"
#include "text/ungetida.h"

namespace {

std::tm GIVEN;
int READINGS = 0;
void GIVENTIME(std::tm &T)
{
    ++READINGS;
    T = GIVEN;
}

struct StampTest : ::testing::Test {
    void SetUp() override { READLOCALTIME = GIVENTIME; }
    void TearDown() override { RESTORECLOCK(); }
};

} // namespace

TEST_F(StampTest, LayoutAndLeadingZeros)
{
    const struct { int d, mo, y, h, mi, s; const char *text; } cases[] = {
        {21, 12, 2024, 1, 58, 7, "  21.12.2024  01h58m07s"},
        {1, 1, 2000, 0, 0, 0, "  01.01.2000  00h00m00s"},
        {31, 12, 9999, 23, 59, 59, "  31.12.9999  23h59m59s"},
        {9, 9, 999, 9, 9, 9, "  09.09.0999  09h09m09s"},
    };
    for (const auto &c : cases) {
        GIVEN = std::tm{};
        GIVEN.tm_mday = c.d;
        GIVEN.tm_mon = c.mo - 1;
        GIVEN.tm_year = c.y - 1900;
        GIVEN.tm_hour = c.h;
        GIVEN.tm_min = c.mi;
        GIVEN.tm_sec = c.s;
        std::string s = STRCURTIDA();
        EXPECT_EQ(s, c.text);
        EXPECT_EQ(s.size(), 23u);
    }
}

TEST_F(StampTest, DateAndTimeComeFromOneReading)
{
    // Two readings could pair the old date with the new time at midnight.
    GIVEN = std::tm{};
    GIVEN.tm_mday = 1;
    GIVEN.tm_year = 100;
    READINGS = 0;
    STRCURTIDA();
    EXPECT_EQ(READINGS, 1);
}

TEST(SYSTEMCLOCK, RealClockGivesAStampAndATick)
{
    std::string s = STRCURTIDA();
    EXPECT_EQ(s.size(), 23u);
    EXPECT_EQ(s.substr(0, 2), "  ");
    EXPECT_EQ(s[4], '.');
    EXPECT_EQ(s[16], 'h');
    uint32_t a = SYSTEMTICKCOUNT(), b = SYSTEMTICKCOUNT();
    EXPECT_LE((uint32_t)(b - a), 1000u);
}

// One rule for the stamp of line 1, as the checker and the collector read it.
TEST(LINESTAMP, ReadsTheWritersStampAndOrdersItInTime)
{
    EXPECT_EQ(LINESTAMP("    21.12.2024  01h58m07s    expression (1/r')*(r/r')^05"), 20241221015807LL);
    EXPECT_EQ(LINESTAMP("    01.01.2025  00h00m00s"), 20250101000000LL);
    // New Year after the last second of the old one, a day after the day before.
    EXPECT_LT(LINESTAMP("    31.12.2024  23h59m59s"), LINESTAMP("    01.01.2025  00h00m00s"));
    EXPECT_LT(LINESTAMP("    30.11.2024  12h00m00s"), LINESTAMP("    01.12.2024  11h00m00s"));
    // The writer's own stamp reads back.
    EXPECT_GT(LINESTAMP("  " + STRCURTIDA() + "    expression x"), 20000101000000LL);
    for (const char *bad : {"", "anything", "    21.12.2024  01h58m0", "  21.12.2024  01h58m07s", "21.12.2024  01h58m07s",
                            "    21-12-2024  01h58m07s", "    2a.12.2024  01h58m07s", "    21.12.2024  01h58m07sx",
                            "    00.12.2024  01h58m07s", "    21.13.2024  01h58m07s", "    21.12.2024  24h00m00s",
                            "    21.12.2024  01h60m00s", "    32.12.2024  01h58m07s"})
        EXPECT_EQ(LINESTAMP(bad), -1) << "'" << bad << "'";
}
