// Writing behind: the same files and console lines as writing at once, in the same order; a fault of
// the run waits for the files handed over before it; a failed write stops the run with its own
// diagnostic, and nothing handed over after it is written. Each case runs in a child process, which
// starts the writer; the parent looks at what the child left.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <string>

#include "store/unallvar.h"
#include "runtime/unfaults.h"
#include "runtime/unthreads.h"
#include "testsupport.h"
#include "text/unbehind.h"
#include "text/unconsol.h"
#include "text/unrowtxt.h"

namespace fs = std::filesystem;

namespace {

struct BEHINDTEST : testing::Test {
    SCRATCHDIR DIR;
    void SetUp() override
    {
        FRESHSTORE();
        FIXCLOCK();
        // The child is forked where it stands: its folder and series, and no thread but its own, as
        // the writer starts in the child.
        GTEST_FLAG_SET(death_test_style, "fast");
    }
    void TearDown() override { RESTORECLOCK(); }
};

// ROWTRE as a series of N terms, large enough that its file is still being written when the next
// call comes.
void SERIES(int32_t N)
{
    ROWROOM(ROWTRE, N);
    for (int32_t k = 1; k <= N; ++k) ROWTRE[k] = TERM(1.0L / k, {k % 7, 0, 0, 0, 0, 0}, {k % 101, k % 3, 0, 0, 0, 0});
    MECTRE = N;
}

// The term count the reader takes from a file, -1 when it stops on it.
int32_t TERMSREAD(const std::string &NAME)
{
    TFAULTHANDLER old = FAULTHANDLER;
    FAULTHANDLER = [](const TFAULT &, bool) { throw 0; };
    int32_t m = -1;
    try {
        REATXTFILE(NAME, m, ROWONE);
    } catch (int) {
        m = -1;
    }
    FAULTHANDLER = old;
    return m;
}

constexpr int32_t TERMS = 200000;

// This test program links fclose through the linker's wrap (tests/CMakeLists.txt): the system's close,
// then, while CLOSEFAILS is set, the failure a close reports where the last write-back fails (a full
// disk behind a network file system), which no ordinary file here can produce.
bool CLOSEFAILS = false;

} // namespace

// The same for a flush: while FULLFILE is set, the flush of a file whose name ends with it fails as on
// a full disk (the writer writes under a temporary name and renames, so a link to /dev/full in a
// file's place is replaced, not written through).
static const char *FULLFILE = nullptr;

extern "C" int __real_fflush(std::FILE *F);
extern "C" int __wrap_fflush(std::FILE *F)
{
    if (FULLFILE != nullptr && F != nullptr && F != stdout && F != stderr) {
        char link[64], path[4096];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fileno(F));
        const ssize_t n = readlink(link, path, sizeof path - 1);
        const size_t want = std::strlen(FULLFILE);
        if (n >= (ssize_t)want && std::memcmp(path + n - want, FULLFILE, want) == 0) {
            errno = ENOSPC;
            return EOF;
        }
    }
    return __real_fflush(F);
}

extern "C" int __real_fclose(std::FILE *F);
extern "C" int __wrap_fclose(std::FILE *F)
{
    const int r = __real_fclose(F);
    if (!CLOSEFAILS) return r;
    errno = EIO;
    return EOF;
}

namespace {

} // namespace

TEST_F(BEHINDTEST, WritesWhatWritingAtOnceWritesInTheSameOrder)
{
    SERIES(TERMS);
    for (uint8_t n : {1, 2}) {
        WRTTXTONE(n, "pol", MECTRE, ROWTRE);
        fs::rename(TXTFILENAME(n, "pol"), "at once " + TXTFILENAME(n, "pol"));
    }
    EXPECT_EXIT(
        {
            INSTALLFAULTS();
            if (std::freopen("console.txt", "w", stdout) == nullptr) std::_Exit(3);
            BEHINDSTART();
            CONLINE("first");
            WRTTXTONE(1, "pol", MECTRE, ROWTRE);
            CONLINE("second");
            WRTTXTONE(2, "pol", MECTRE, ROWTRE);
            // Read back at once: the reader waits for the file.
            int32_t m = 0;
            REATXTFILE(TXTFILEPATH(2, "pol"), m, ROWONE);
            CONLINE("third " + std::to_string(m));
            CONCLOSE();
            // Everything written: the writer is no longer counted at work (see HELPERSATWORK).
            std::_Exit(HELPERSATWORK.load() == 0 ? 0 : 4);
        },
        testing::ExitedWithCode(0), "^$");
    EXPECT_EQ(READALL("console.txt"), "first\nsecond\nthird " + std::to_string(TERMS) + "\n");
    for (uint8_t n : {1, 2})
        EXPECT_TRUE(READALL(TXTFILENAME(n, "pol")) == READALL("at once " + TXTFILENAME(n, "pol"))) << (int)n;
}

TEST_F(BEHINDTEST, AFaultOfTheRunWaitsForTheFilesHandedOverBeforeIt)
{
    SERIES(TERMS);
    EXPECT_EXIT(
        {
            INSTALLFAULTS();
            BEHINDSTART();
            WRTTXTONE(1, "pol", MECTRE, ROWTRE);
            WRTTXTONE(2, "pol", MECTRE, ROWTRE);
            FAULT("TEST", "after two files");
        },
        testing::ExitedWithCode(FAULTSTATUS), "^disturb: TEST: after two files\n$");
    EXPECT_EQ(TERMSREAD("pol01.txt"), TERMS);
    EXPECT_EQ(TERMSREAD("pol02.txt"), TERMS);
}

TEST_F(BEHINDTEST, AFailedWriteStopsTheRunWithItsDiagnosticAndNothingAfterIt)
{
    FULLFILE = "/pol02.txt.tmp";
    SERIES(TERMS);
    // The run goes on after the failed write, meets a fault of its own, or reaches its end: either
    // way the failed write's diagnostic is the one, and no file or line after it is written.
    for (const bool faults : {true, false}) {
        SCOPED_TRACE(faults ? "a later fault" : "the end of the run");
        fs::remove("pol01.txt");
        fs::remove("pol03.txt");
        EXPECT_EXIT(
            {
                INSTALLFAULTS();
                    if (std::freopen("console.txt", "w", stdout) == nullptr) std::_Exit(3);
                BEHINDSTART();
                WRTTXTONE(1, "pol", MECTRE, ROWTRE);
                CONLINE("before");
                WRTTXTONE(2, "pol", MECTRE, ROWTRE);
                CONLINE("after");
                WRTTXTONE(3, "pol", MECTRE, ROWTRE);
                if (faults) FAULT("TEST", "a later fault");
                CONCLOSE();
                std::_Exit(0);
            },
            testing::ExitedWithCode(FAULTSTATUS),
            "^disturb: WRTTXTONE: pol02.txt: cannot write the file: No space left on device\n$");
        EXPECT_EQ(TERMSREAD("pol01.txt"), TERMS);
        EXPECT_FALSE(fs::exists("pol03.txt"));
        EXPECT_EQ(READALL("console.txt"), "before\n");
    }
    FULLFILE = nullptr;
}

TEST_F(BEHINDTEST, AFileWhoseCloseFailsStopsTheRunNamingTheClose)
{
    // The bytes all handed to the system and flushed, and still the file may not be whole: the close
    // is the last word, written at once or behind.
    ASSERT_EQ(WRITESERIESFILE("closes.txt", "head\r\n", {"terms\r\n"}), "");
    CLOSEFAILS = true;
    const std::string why = WRITESERIESFILE("fails.txt", "head\r\n", {"terms\r\n"});
    CLOSEFAILS = false;
    EXPECT_EQ(why, "cannot close the file: Input/output error");
    SERIES(1000);
    for (const bool behind : {false, true}) {
        SCOPED_TRACE(behind ? "written behind" : "written at once");
        EXPECT_EXIT(
            {
                INSTALLFAULTS();
                if (behind) BEHINDSTART();
                CLOSEFAILS = true;
                WRTTXTONE(1, "pol", MECTRE, ROWTRE);
                BEHINDWAIT();
                std::_Exit(0);
            },
            testing::ExitedWithCode(FAULTSTATUS), "^disturb: WRTTXTONE: pol01.txt: cannot close the file: Input/output error\n$");
    }
}
