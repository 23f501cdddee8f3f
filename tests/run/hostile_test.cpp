// A hostile folder against the program and the two tools: links in the names a run writes or the
// tools read, a run stopped before its end, a record that says what the folder does not hold. Each
// case is a small run in a scratch folder and the programs as a user calls them.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testsupport.h"

namespace fs = std::filesystem;

namespace {

// The command's exit status, its standard error in ERR.
int RUN(const std::string &CMD, std::string &ERR)
{
    std::string out;
    return RUNCOMMAND(CMD, out, ERR);
}

int CHECK(const std::string &DIR, std::string &ERR)
{
    return RUN(std::string(DISTURB_CHECK_EXE) + " --points 20 --rays 2 '" + DIR + "'", ERR);
}

int COLLECT(const std::string &DIR, std::string &ERR)
{
    return RUN(std::string(DISTURB_COLLECT_EXE) + " '" + DIR + "'", ERR);
}

bool ISLINK(const std::string &P)
{
    struct stat st;
    return lstat(P.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A small run with a record into folder O of the current folder.
void SMALLRUN(const std::string &O)
{
    std::string err;
    ASSERT_EQ(RUN(std::string(DISTURB_EXE) + " --degree 4 --orders 6 --out " + O, err), 0) << err;
}

} // namespace

// A link in a name the run writes (a series file, its temporary name, the record's) is replaced by the
// run's own file: what it points to, outside the folder, is never written.
TEST(HOSTILERUN, ARunNeverWritesThroughALink)
{
    struct TCASE {
        const char *NAME;  // the link, in the folder written
        bool OUT;          // written with --out o, else into the current folder
    };
    const std::vector<TCASE> cases = {
        {"pec03.txt", true},         {"pol05.txt", false},           {"puf04.txt", true},
        {"pec01.txt.tmp", true},     {"disturb-run.json", true},     {"disturb-run.json.tmp", true},
    };
    for (const TCASE &c : cases) {
        SCOPED_TRACE(c.NAME);
        SCRATCHDIR dir;
        WRITEALL("v.txt", "precious\n");
        const std::string folder = c.OUT ? "o" : "run";
        fs::create_directory(folder);
        ASSERT_EQ(symlink("../v.txt", (folder + "/" + c.NAME).c_str()), 0);
        std::string err;
        const std::string cmd = c.OUT ? std::string(DISTURB_EXE) + " --degree 5 --orders 6 --out o"
                                      : "cd run && " + std::string(DISTURB_EXE) + " --degree 5 --orders 6";
        EXPECT_EQ(RUN(cmd, err), 0) << err;
        EXPECT_EQ(READALL("v.txt"), "precious\n");
        EXPECT_FALSE(ISLINK(folder + "/" + c.NAME));
        EXPECT_EQ(CHECK(folder, err), 0) << err;
    }
}

// A file of a complete run replaced by a link to an identical copy outside the folder: neither tool
// follows it, both refuse the folder as bad input (status 2) naming the link.
TEST(HOSTILERUN, TheToolsFollowNoLinkOutOfTheFolder)
{
    for (const char *name : {"pec02.txt", "pol03.txt", "puf04.txt", "disturb-run.json"}) {
        SCOPED_TRACE(name);
        SCRATCHDIR dir;
        SMALLRUN("o");
        const std::string file = std::string("o/") + name;
        fs::copy_file(file, "copy");
        fs::remove(file);
        ASSERT_EQ(symlink("../copy", file.c_str()), 0);
        std::string err;
        EXPECT_EQ(CHECK("o", err), 2) << err;
        EXPECT_NE(err.find("symbolic link"), std::string::npos) << err;
        EXPECT_EQ(COLLECT("o", err), 2) << err;
        EXPECT_NE(err.find("symbolic link"), std::string::npos) << err;
    }
}

// A run without a record (the run without options writes none) stopped before its end leaves pec and
// pol files of degrees whose puf files are missing: the tools refuse it as one run that may have
// been stopped, never pass it.
TEST(HOSTILERUN, AStoppedRunWithoutRecordIsNotTakenForAComplete)
{
    struct TCASE {
        const char *WHAT;
        std::function<void()> MAKE;  // on the complete folder "run"
    };
    const auto removepuf = [](int from, int to) {
        for (int n = from; n <= to; ++n) {
            char name[32];
            std::snprintf(name, sizeof name, "run/puf%02d.txt", n);
            fs::remove(name);
        }
    };
    const std::vector<TCASE> cases = {
        {"stopped after puf04", [&] { removepuf(5, 9); }},
        {"stopped before the last puf", [&] { removepuf(9, 9); }},
        {"stopped before any puf", [&] { removepuf(0, 9); }},
        {"stopped in the pol files", [&] {
             removepuf(0, 9);
             for (int n = 6; n <= 9; ++n) fs::remove("run/pol0" + std::to_string(n) + ".txt");
         }},
    };
    for (const TCASE &c : cases) {
        SCOPED_TRACE(c.WHAT);
        SCRATCHDIR dir;
        std::string err;
        fs::create_directory("run");
        ASSERT_EQ(RUN("cd run && " + std::string(DISTURB_EXE) + " --degree 9 && rm disturb-run.json", err), 0)
            << err;
        EXPECT_EQ(CHECK("run", err), 0) << err;
        c.MAKE();
        EXPECT_EQ(CHECK("run", err), 2) << err;
        EXPECT_NE(err.find("no run record and files stamped as one run: the run may have been stopped"), std::string::npos)
            << err;
        EXPECT_EQ(COLLECT("run", err), 2) << err;
        EXPECT_NE(err.find("no run record and files stamped as one run: the run may have been stopped"), std::string::npos)
            << err;
    }
}

// A record that says what the folder does not hold, or that is no record: both tools refuse the
// folder with status 2 and a line naming the fault.
TEST(HOSTILERUN, TheToolsVerifyEverythingTheRecordSays)
{
    struct TCASE {
        const char *WHAT;
        std::function<void()> MAKE;  // on the complete folder "o" of degree 4, orders 6
        const char *SAYS;            // a part of the diagnostic
    };
    const auto edit = [](const std::string &from, const std::string &to) {
        std::string t = READALL("o/disturb-run.json");
        t = std::regex_replace(t, std::regex(from), to, std::regex_constants::format_first_only);
        WRITEALL("o/disturb-run.json", t);
    };
    const std::vector<TCASE> cases = {
        {"its degree below the files'", [&] { edit("\"degree\": 4,\n", "\"degree\": 3,\n"), edit("\\[6, 6, 6, 6, 6\\]", "[6, 6, 6, 6]"); },
         "degree"},
        {"its orders above the files'", [&] { edit("\"orders\": \"6\"", "\"orders\": \"8\""), edit("\\[6, 6, 6, 6, 6\\]", "[8, 8, 8, 8, 8]"); },
         "order"},
        {"an entry deleted with its file", [&] {
             edit(",\n    \\{ \"name\": \"puf04.txt\"[^}]*\\}", "");
             fs::remove("o/puf04.txt");
         },
         "puf04.txt"},
        {"a wrong body digest", [&] {
             std::string t = READALL("o/disturb-run.json");
             const size_t at = t.find("\"sha256_body\": \"") + 16;
             t[at] = t[at] == '0' ? '1' : '0';
             WRITEALL("o/disturb-run.json", t);
         },
         "sha256_body"},
        {"a NUL byte after the JSON", [&] { WRITEALL("o/disturb-run.json", READALL("o/disturb-run.json") + std::string(1, '\0')); },
         "disturb-run.json"},
        {"garbage after the JSON", [&] { WRITEALL("o/disturb-run.json", READALL("o/disturb-run.json") + "{}\n"); },
         "disturb-run.json"},
        {"a term count out of every range", [&] { edit("\"terms\": [0-9]+", "\"terms\": 1e400"); }, "1e400"},
        {"a FIFO for the record", [&] {
             fs::remove("o/disturb-run.json");
             mkfifo("o/disturb-run.json", 0600);
         },
         "not a regular file"},
        {"a link to /dev/zero for the record", [&] {
             fs::remove("o/disturb-run.json");
             fs::create_symlink("/dev/zero", "o/disturb-run.json");
         },
         "symbolic link"},
    };
    for (const TCASE &c : cases) {
        SCOPED_TRACE(c.WHAT);
        SCRATCHDIR dir;
        SMALLRUN("o");
        c.MAKE();
        std::string err;
        EXPECT_EQ(CHECK("o", err), 2) << err;
        EXPECT_NE(err.find(c.SAYS), std::string::npos) << err;
        EXPECT_EQ(COLLECT("o", err), 2) << err;
        EXPECT_NE(err.find(c.SAYS), std::string::npos) << err;
    }
}

// A write that fails on a run of many threads (the disk full at one file) is met by the run and by
// the threads that wait for that file: one diagnostic line all the same, never two.
TEST(HOSTILERUN, OneFaultOneLineOnManyThreads)
{
    for (const char *name : {"puf15.txt", "puf20.txt", "puf25.txt"}) {
        // The second line came in about half the runs: a few runs each.
        for (int attempt = 0; attempt < 6; ++attempt) {
            SCOPED_TRACE(std::string(name) + " attempt " + std::to_string(attempt));
            SCRATCHDIR dir;
            std::string err;
            EXPECT_EQ(RUN(FULLDISKFOR(name) + DISTURB_EXE + " --threads 15 --out o", err), 1);
            EXPECT_EQ(err, std::string("disturb: WRTTXTONE: o/") + name + ": cannot write the file: No space left on device\n");
        }
    }
}

// A sparse series file of gigabytes under a limit of the address space is bad input (status 2, the
// file named), not the tool's own failed allocation (status 1).
TEST(HOSTILERUN, AHugeSparseSeriesFileIsBadInputUnderAMemoryLimit)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory needs more address space than the limit";
#endif
    SCRATCHDIR dir;
    SMALLRUN("o");
    fs::remove("o/disturb-run.json");
    fs::resize_file("o/pol02.txt", (uintmax_t)3 << 30);
    for (const std::string &tool : {std::string(DISTURB_CHECK_EXE), std::string(DISTURB_COLLECT_EXE)}) {
        SCOPED_TRACE(tool);
        std::string err;
        EXPECT_EQ(RUN("ulimit -v 1000000; '" + tool + "' o", err), 2) << err;
        EXPECT_NE(err.find("o/pol02.txt: too large to read"), std::string::npos) << err;
    }
}
