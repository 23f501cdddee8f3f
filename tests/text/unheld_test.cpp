// The output folder held by one run alone, and the files a run reads back proven to be those it wrote.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "runtime/unexits.h"
#include "store/unallvar.h"
#include "testsupport.h"
#include "text/unheld.h"
#include "text/unrowtxt.h"

namespace fs = std::filesystem;

namespace {

struct FOLDERTEST : testing::Test {
    SCRATCHDIR SCRATCH;
    std::string OUT, ERR;
    void SetUp() override { FRESHSTORE(); }
};

// A second process into a folder this process holds stops at once with status 2, naming the folder,
// and touches nothing in it: given by --out, and the current folder without it.
TEST_F(FOLDERTEST, ARunIntoAFolderHeldByAnotherStopsAtOnce)
{
    ASSERT_EQ(mkdir("held", 0777), 0);
    std::string why;
    ASSERT_EQ(LOCKFOLDER(SCRATCH.PATH + "/held", why), 0) << why;
    const struct {
        const char *COMMAND, *FOLDER;
    } cases[] = {{"--out held", "held"}, {"", "."}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.COMMAND);
        const std::string cmd = std::string(*c.COMMAND ? "" : "cd held && ") + DISTURBEXE() + " " + c.COMMAND;
        EXPECT_EQ(RUNCOMMAND(cmd, OUT, ERR), EXITBADARGS);
        EXPECT_EQ(ERR, std::string("disturb: --out: the folder '") + c.FOLDER + "' is in use by another run or a tool reading it\n");
        EXPECT_EQ(OUT, "");
        EXPECT_TRUE(fs::is_empty("held"));
    }
}

// Two runs started into one folder, the second while the first writes: the second stops with status 2
// and the first completes, every file its own.
TEST_F(FOLDERTEST, TwoRunsIntoOneFolder)
{
    const std::string exe = DISTURBEXE();
    const std::string script = "(" + exe + " --degree 8 --orders 12:2,10:6,8 --out cc >/dev/null & first=$!; " +
                               "while [ ! -e cc/pec00.txt ]; do sleep 0.01; done; " + exe +
                               " --out cc >/dev/null; echo second $?; wait $first; echo first $?)";
    RUNCOMMAND(script, OUT, ERR);
    EXPECT_EQ(OUT, "second 2\nfirst 0\n");
    EXPECT_EQ(ERR, "disturb: --out: the folder 'cc' is in use by another run or a tool reading it\n");
    for (const char *p : {"pec", "pol", "puf"})
        for (int n = 0; n <= 8; ++n) {
            const std::string head = READALL("cc/" + TXTFILENAME((uint8_t)n, p)).substr(0, 300);
            EXPECT_NE(head.find("\r\n"), std::string::npos) << p << n;
        }
    EXPECT_FALSE(fs::exists("cc/pec09.txt"));
    // The folder is free again once the first run has ended.
    std::string why;
    EXPECT_EQ(LOCKFOLDER("cc", why), 0) << why;
}

// A file the run wrote and then finds altered when it reads it back stops the run: replaced by another
// file, grown, rewritten in place, made a FIFO; one it never wrote is refused as well.
TEST_F(FOLDERTEST, AFileChangedSinceTheRunWroteItStopsTheRun)
{
    PROVEREADS = true;
    ROWTRE[1] = TERM(0.5L, {0, 0, 0, 0, 5, -6}, {1, 0, 0, 0, 0, 0});
    ROWTRE[2] = TERM(0.25L, {1, 0, 0, 0, 5, -6}, {2, 0, 0, 0, 0, 0}, 'S');
    const struct {
        const char *WHAT;
        std::function<void()> CHANGE;
        const char *MESSAGE;
    } cases[] = {
        {"read back unchanged", [] {}, ""},
        {"another file in its place",
         [] {
             WRITEALL("pol05.new", READALL("pol05.txt"));
             std::rename("pol05.new", "pol05.txt");
         },
         "pol05.txt: replaced since this run wrote it"},
        {"a line appended", [] { WRITEALL("pol05.txt", READALL("pol05.txt") + "x\r\n"); }, "pol05.txt: changed since this run wrote it"},
        {"rewritten in place, same size",
         [] {
             std::this_thread::sleep_for(std::chrono::milliseconds(30));
             std::string t = READALL("pol05.txt");
             t[t.size() - 3] = 'S';
             std::FILE *f = std::fopen("pol05.txt", "r+b");
             std::fwrite(t.data(), 1, t.size(), f);
             std::fclose(f);
         },
         "pol05.txt: changed since this run wrote it .modified after."},
        {"one digit changed in place, its time set back",
         [] {
             struct stat st;
             stat("pol05.txt", &st);
             std::string t = READALL("pol05.txt");
             const size_t at = t.find("5000000");
             t[at] = '6';
             std::FILE *f = std::fopen("pol05.txt", "r+b");
             std::fwrite(t.data(), 1, t.size(), f);
             std::fclose(f);
             const struct timespec times[2] = {st.st_atim, st.st_mtim};
             utimensat(AT_FDCWD, "pol05.txt", times, 0);
         },
         "pol05.txt: changed since this run wrote it .its bytes are not those written."},
        {"a FIFO in its place",
         [] {
             unlink("pol05.txt");
             mkfifo("pol05.txt", 0600);
         },
         "pol05.txt: not a regular file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.WHAT);
        unlink("pol05.txt");
        WRTTXTONE(5, "pol", 2, ROWTRE);
        c.CHANGE();
        if (*c.MESSAGE == '\0') {
            int32_t m = 0;
            REATXTONE(5, "pol", m, ROWONE);
            EXPECT_EQ(m, 2);
        } else {
            EXPECT_EXIT(REATXTONE(5, "pol", MECONE, ROWONE), testing::ExitedWithCode(1),
                        std::string("^disturb: REATXTONE: ") + c.MESSAGE);
        }
    }
    unlink("pol05.txt");
    WRTTXTONE(5, "pol", 2, ROWTRE);
    WRITEALL("pec05.txt", READALL("pol05.txt"));
    EXPECT_EXIT(REATXTONE(5, "pec", MECONE, ROWONE), testing::ExitedWithCode(1),
                "^disturb: REATXTONE: pec05.txt: not a file this run has written");
    PROVEREADS = false;
}

} // namespace
