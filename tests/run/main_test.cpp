// The program as users meet it: --help, --version, the options, and bad arguments that touch no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "testsupport.h"

namespace {

// The is_empty overload without an error code throws when the path cannot be read, so a scratch
// folder that has gone missing fails the test rather than counting as empty.
bool FOLDEREMPTY(const std::string &path)
{
    return std::filesystem::is_empty(path);
}

} // namespace

// Each case gets a new scratch folder, and the emptiness check at its end means something only
// because the program runs with that folder as its current one.
TEST(ProgramArguments, HelpVersionAndUnknownArgumentsWriteNoFile)
{
    // An empty out demands an empty standard output, a filled one may stand anywhere in it; err is
    // the start of standard error, so the case "out" gives the message and leaves the usage line
    // after it uncompared.
    const struct { const char *args; int status; const char *out, *err; } cases[] = {
        {"--help", 0, "writes into the current folder, replacing files of these names", ""},
        {"--version", 0, "disturb 1.0.0\n", ""},
        {"--frobnicate", 2, "", "disturb: unknown argument '--frobnicate'\nusage: disturb [--degree M] [--orders LIST] [--cut X] [--out DIR] [--threads N] [--dry-run] [--force] | --help | --version\n"},
        {"out", 2, "", "disturb: unknown argument 'out'\n"},
        {"--help extra", 2, "", "disturb: '--help' takes no other arguments\n"},
    };
    for (const auto &c : cases) {
        SCRATCHDIR dir;
        std::string out, err;
        int status = RUNCOMMAND(std::string(DISTURBEXE()) + " " + c.args, out, err);
        EXPECT_EQ(status, c.status) << c.args;
        // The empty string needs its own branch: find("") succeeds at position 0 in any text, so
        // the search would accept unwanted output.
        if (*c.out) {
            EXPECT_NE(out.find(c.out), std::string::npos) << c.args << ": " << out;
        } else {
            EXPECT_EQ(out, "") << c.args;
        }
        EXPECT_EQ(err.substr(0, std::string(c.err).size()), c.err) << c.args;
        EXPECT_TRUE(FOLDEREMPTY(dir.PATH)) << c.args;
    }
}

// The phrases are looked up one by one, so the help may be reordered or reworded between them, and
// each missing phrase is reported by itself.
TEST(ProgramArguments, HelpNamesTheFilesAndTheExitStatuses)
{
    std::string out, err;
    ASSERT_EQ(RUNCOMMAND(std::string(DISTURBEXE()) + " --help", out, err), 0);
    for (const char *s : {"pec00.txt", "pol27.txt", "puf00.txt", "Exit status: 0", "1 when a fault", "2 for an unknown argument",
                          "--degree M", "--orders LIST", "--cut X", "--out DIR", "1e-19", "--orders 12:2,10:6,8 --cut 1e-12 --out big"})
        EXPECT_NE(out.find(s), std::string::npos) << s;
}

// On Linux each write to /dev/full fails with "No space left on device", so the run passes only if
// the program notices lost output, even when buffering delays the failure to the flush.
TEST(ProgramArguments, HelpOnAFullConsoleFails)
{
    std::string out, err;
    // The braces bind /dev/full to the program itself: a redirection put after the closing brace
    // acts on the group and cannot replace it.
    int status = RUNCOMMAND("{ " + std::string(DISTURBEXE()) + " --help >/dev/full; }", out, err);
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("disturb: console: cannot write standard output: No space left on device"), std::string::npos) << err;
}

TEST(ProgramArguments, BadOptionValuesGiveOneLineTheUsageAndStatusTwoAndTouchNothing)
{
    // Messages without a final newline are given only as far as the quoted part. Degrees in
    // --orders must strictly increase, so 2 after 6 and 2 after 2 are both refused. Degree 99 and
    // order 30 each pass alone, but together reach 99 + 30 = 129.
    const struct { const char *args, *err; } cases[] = {
        {"--degree 100", "disturb: --degree: '100' is not a degree in 0..99\n"},
        {"--degree -1", "disturb: --degree: '-1' is not a degree in 0..99\n"},
        {"--degree x", "disturb: --degree: 'x' is not a degree in 0..99\n"},
        {"--orders 10:6,8:2", "disturb: --orders: degree 2 does not increase on 6\n"},
        {"--orders 10:2,8:2,4", "disturb: --orders: degree 2 does not increase on 2\n"},
        {"--orders 4:2,10", "disturb: --orders: order 10 rises above the order 4 of lower degrees"},
        {"--orders 8:2,x", "disturb: --orders: 'x' is not an order\n"},
        {"--orders 31", "disturb: --orders: order 31 is above 30\n"},
        {"--orders=10:2", "disturb: --orders: the last item must be an order without ':D'"},
        {"--cut -1", "disturb: --cut: the cut '-1' is negative\n"},
        {"--cut nan", "disturb: --cut: 'nan' is not a decimal number\n"},
        {"--cut inf", "disturb: --cut: 'inf' is not a decimal number\n"},
        {"--cut 1e5000", "disturb: --cut: '1e5000' is out of range\n"},
        {"--out regular", "disturb: --out: 'regular' exists and is not a folder\n"},
        {"--out no/such/parent", "disturb: --out: cannot create the folder 'no/such/parent': No such file or directory\n"},
        {"--degree 3 --degree 4", "disturb: --degree given twice\n"},
        {"--degree=3 --degree 4", "disturb: --degree given twice\n"},
        {"--cut", "disturb: --cut needs a value\n"},
        {"--degree 99 --orders 30", "disturb: multipliers of degree 99 can reach 129"},
        {"--degree 3 --help", "disturb: '--help' takes no other arguments\n"},
        {"--threads 0", "disturb: --threads: '0' is not a thread count in 1..1024\n"},
        {"--threads 1025", "disturb: --threads: '1025' is not a thread count in 1..1024\n"},
        {"--threads -2", "disturb: --threads: '-2' is not a thread count in 1..1024\n"},
        {"--threads two", "disturb: --threads: 'two' is not a thread count in 1..1024\n"},
        {"--threads=", "disturb: --threads: '' is not a thread count in 1..1024\n"},
        {"--threads 2 --threads 3", "disturb: --threads given twice\n"},
    };
    for (const auto &c : cases) {
        SCRATCHDIR dir;
        // Gives "--out regular" an existing path that is no folder; it lies there in every case,
        // so the count below leaves it out.
        WRITEALL("regular", "x");
        std::string out, err;
        const int status = RUNCOMMAND(std::string(DISTURBEXE()) + " " + c.args, out, err);
        EXPECT_EQ(status, 2) << c.args;
        EXPECT_EQ(out, "") << c.args;
        EXPECT_EQ(err.substr(0, std::string(c.err).size()), c.err) << c.args << ": " << err;
        // The leading newline makes the usage start a line of its own; with the count of two
        // newlines, the message before it must be a single line.
        EXPECT_NE(err.find("\nusage: disturb [--degree M]"), std::string::npos) << c.args;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << c.args << ": one line and the usage line";
        int entries = 0;
        for (auto &e : std::filesystem::directory_iterator(dir.PATH)) entries += e.path().filename() != "regular";
        EXPECT_EQ(entries, 0) << c.args;
    }
}

// The second form also reverses the options and changes the thread count, yet must meet the same
// expectations.
TEST(ProgramArguments, GoodOptionsInBothFormsRunIntoTheFolderGiven)
{
    // Degree 2 at order 4 with the cut 0 into a new folder: the console and the file names follow the
    // options, and nothing lands in the current folder.
    for (const char *args : {"--degree 2 --orders 4 --cut 0 --out made --threads 3",
                             "--out=made --cut=0 --orders=4 --degree=2 --threads=1"}) {
        SCRATCHDIR dir;
        std::string out, err;
        ASSERT_EQ(RUNCOMMAND(std::string(DISTURBEXE()) + " " + args, out, err), 0) << args << err;
        EXPECT_EQ(err, "");
        EXPECT_NE(out.find("where maximum value for m = 2\n"), std::string::npos);
        EXPECT_NE(out.find("power = 4\n"), std::string::npos);
        int files = 0, here = 0;
        for (auto &e : std::filesystem::directory_iterator(dir.PATH + "/made")) files += e.is_regular_file();
        // The folder "made" is itself an entry here but no regular file, so the count stays 0
        // unless a file lands outside it.
        for (auto &e : std::filesystem::directory_iterator(dir.PATH)) here += e.is_regular_file();
        // Three prefixes times degrees 0, 1 and 2 give 9 series files, and the record makes 10.
        EXPECT_EQ(files, 3 * 3 + 1) << "pec, pol and puf of degrees 0..2, and the run record";
        EXPECT_TRUE(std::filesystem::is_regular_file(dir.PATH + "/made/disturb-run.json"));
        EXPECT_EQ(here, 0);
        // The 4 is the maximum power set by --orders; the number of terms stands before it and is
        // not compared.
        EXPECT_NE(READALL(dir.PATH + "/made/puf02.txt").find("   4    number of terms and maximum power"), std::string::npos);
    }
}
