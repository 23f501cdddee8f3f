// The progress line: on a terminal only, after its delay, cleared at the end; and the run's line seen
// through a pseudo-terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "runtime/unshow.h"
#include "testsupport.h"

namespace {

// A pseudo-terminal: the program side (a terminal) and the side that reads what it shows.
struct TPTY {
    int MASTER = -1, SLAVE = -1;
    TPTY()
    {
        MASTER = posix_openpt(O_RDWR | O_NOCTTY);
        if (MASTER >= 0 && grantpt(MASTER) == 0 && unlockpt(MASTER) == 0) SLAVE = open(ptsname(MASTER), O_RDWR | O_NOCTTY);
    }
    ~TPTY()
    {
        if (SLAVE >= 0) close(SLAVE);
        if (MASTER >= 0) close(MASTER);
    }
    std::string READ()
    {
        std::string t;
        char b[4096];
        pollfd p{MASTER, POLLIN, 0};
        while (poll(&p, 1, 50) > 0) {
            const ssize_t got = read(MASTER, b, sizeof b);
            if (got <= 0) break;
            t.append(b, (size_t)got);
        }
        return t;
    }
};

} // namespace

TEST(SHOWSTART, OnATerminalOnlyAfterItsDelayAndClearedAtTheEnd)
{
    TPTY t;
    if (t.SLAVE < 0) GTEST_SKIP() << "no pseudo-terminal";
    SHOWSTART("tool", 0, t.SLAVE);
    ASSERT_TRUE(SHOWING());
    SHOWWHAT("step two");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    SHOWSTOP();
    EXPECT_FALSE(SHOWING());
    const std::string shown = t.READ();
    EXPECT_NE(shown.find("\rtool: step two, 0 s elapsed\033[K"), std::string::npos) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 4), "\r\033[K") << "the line is cleared at the end";

    // Stopped before its delay: nothing at all.
    SHOWSTART("tool", 2000, t.SLAVE);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    SHOWSTOP();
    EXPECT_EQ(t.READ(), "");

    // Not a terminal: nothing starts.
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    SHOWSTART("tool", 0, p[1]);
    EXPECT_FALSE(SHOWING());
    SHOWWHAT("x");
    SHOWSTOP();
    close(p[1]);
    char c;
    EXPECT_EQ(read(p[0], &c, 1), 0);
    close(p[0]);
}

TEST(SHOWSTART, AHaltBeforeADiagnosticClearsTheLineAndNothingIsShownAfterIt)
{
    // A fault's line must not be written into the progress line, nor a progress line after it.
    TPTY t;
    if (t.SLAVE < 0) GTEST_SKIP() << "no pseudo-terminal";
    SHOWSTART("tool", 0, t.SLAVE);
    SHOWWHAT("working");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    SHOWHALT();
    const std::string diagnostic = "tool: ROUTINE: what went wrong\r\n";  // the terminal's CR LF
    ASSERT_EQ(write(t.SLAVE, "tool: ROUTINE: what went wrong\n", 31), 31);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    SHOWSTOP();
    const std::string shown = t.READ();
    ASSERT_NE(shown.find("working"), std::string::npos) << shown;
    ASSERT_GE(shown.size(), diagnostic.size() + 4);
    EXPECT_EQ(shown.substr(shown.size() - diagnostic.size() - 4), "\r\033[K" + diagnostic) << shown;

    // Halted with no line shown: nothing written; the next start shows again.
    SHOWHALT();
    EXPECT_EQ(t.READ(), "");
    SHOWSTART("tool", 0, t.SLAVE);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    SHOWSTOP();
    EXPECT_NE(t.READ().find("tool: "), std::string::npos);
}

TEST(SHOWSTART, TheRunShowsItsDegreeAndTimeLeftOnATerminalAndNothingElsewhere)
{
    SCRATCHDIR dir;
    std::string out, err;
    if (RUNCOMMAND("command -v script >/dev/null", out, err) != 0) GTEST_SKIP() << "no script(1) for a terminal";
    // Standard error on the terminal that script(1) opens, standard output into a file.
    const std::string run = std::string(DISTURBEXE()) + " --orders 14:2,12:6,10:12,8 --threads 2 --out o >console.txt";
    ASSERT_EQ(RUNCOMMAND("script -qec '" + run + "' /dev/null", out, err), 0) << err;
    EXPECT_NE(out.find("disturb: Legendre stage, degree "), std::string::npos) << out;
    EXPECT_NE(out.find(" left, "), std::string::npos) << out;
    EXPECT_NE(out.find(" s elapsed\033[K"), std::string::npos) << out;
    // The console lines are those of a run without a terminal.
    std::string plain;
    ASSERT_EQ(RUNCOMMAND(std::string(DISTURBEXE()) + " --orders 14:2,12:6,10:12,8 --threads 2 --out p", plain, err), 0);
    EXPECT_EQ(err, "");
    EXPECT_EQ(READALL("console.txt").size(), plain.size());
    EXPECT_EQ(plain.find("elapsed"), std::string::npos);
}
