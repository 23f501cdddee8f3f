// disturb-check's progress on a terminal: the value test shows the share of its work done and the time
// left, as the run shows its degree; nothing of it reaches standard output or a log.
#include <gtest/gtest.h>

#include <string>

#include "testsupport.h"

TEST(CHECKSHOW, TheValueTestShowsItsShareDoneAndTimeLeftOnATerminal)
{
    SCRATCHDIR dir;
    std::string out, err;
    if (RUNCOMMAND("command -v script >/dev/null", out, err) != 0) GTEST_SKIP() << "no script(1) for a terminal";
    ASSERT_EQ(RUNCOMMAND("mkdir run && cd run && '" + std::string(DISTURBEXE()) + "' >/dev/null", out, err), 0) << err;
    // Enough work on a fixed number of threads that the value test outlasts the line's delay of 2 s
    // however many cores the machine has (about 30 s of one core).
    const std::string check = "'" + std::string(DISTURB_CHECK_EXE) + "' --points 1500 --threads 4 run";
    ASSERT_EQ(RUNCOMMAND("script -qec \"" + check + " >report.txt\" /dev/null", out, err), 0) << err;
    EXPECT_NE(out.find("disturb-check: the value test, "), std::string::npos) << out;
    EXPECT_NE(out.find("% done, "), std::string::npos) << out;
    EXPECT_NE(out.find(" left, "), std::string::npos) << out;
    // The report is that of a check without a terminal.
    std::string plain;
    ASSERT_EQ(RUNCOMMAND(check, plain, err), 0) << err;
    EXPECT_EQ(READALL("report.txt"), plain);
    EXPECT_EQ(plain.find("% done"), std::string::npos);
    EXPECT_EQ(err.find("% done"), std::string::npos);
}
