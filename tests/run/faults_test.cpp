// The built program under faults of its surroundings: a full disk, a file name taken by a folder,
// standard output that fails or is closed. Each stops the run with exit status 1 and one diagnostic
// line naming the fault, and every series file written before it stays complete.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

#include "store/unallvar.h"
#include "runtime/unfaults.h"
#include "testsupport.h"
#include "text/unrowtxt.h"

namespace fs = std::filesystem;

namespace {

struct TREADSTOP : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void THROWINGHANDLER(const TFAULT &F, bool)
{
    throw TREADSTOP(FAULTTEXT(F));
}

// Why the file at PATH is not a complete series file, or "" when it is: CR LF ended lines, three head
// lines, as many term lines (two blanks and the type letter at the end) as the count line says and
// nothing after them, and the program's own reader takes it with that count.
std::string INCOMPLETE(const std::string &path)
{
    const std::string text = READALL(path);
    if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) return "does not end in CR LF";
    std::vector<std::string> lines;
    for (size_t b = 0; b < text.size();) {
        size_t e = text.find("\r\n", b);
        lines.push_back(text.substr(b, e - b));
        b = e + 2;
    }
    if (lines.size() < 3) return "fewer than three head lines";
    long long count = -1;
    std::istringstream(lines[1]) >> count;
    if (count != (long long)lines.size() - 3)
        return "count " + std::to_string(count) + " but " + std::to_string(lines.size() - 3) + " term lines";
    for (size_t k = 3; k < lines.size(); ++k)
        if (lines[k].size() < 77 || (lines[k].compare(lines[k].size() - 3, 3, "  C") != 0 &&
                                     lines[k].compare(lines[k].size() - 3, 3, "  S") != 0))
            return "line " + std::to_string(k + 1) + " is not a term line";
    TFAULTHANDLER old = FAULTHANDLER;
    FAULTHANDLER = THROWINGHANDLER;
    std::string why;
    try {
        int32_t m = -1;
        REATXTFILE(path, m, ROWONE);
        if (m != count) why = "the reader took " + std::to_string(m) + " terms";
    } catch (const TREADSTOP &s) {
        why = s.what();
    }
    FAULTHANDLER = old;
    return why;
}

// The series file names of a whole run in the order of writing: pec00..pec27, pol00..pol27, puf00..puf27.
std::vector<std::string> RUNFILES()
{
    std::vector<std::string> names;
    for (const char *p : {"pec", "pol", "puf"})
        for (int n = 0; n <= 27; ++n) names.push_back(TXTFILENAME((uint8_t)n, p));
    return names;
}

// Expects the files of DIR to be exactly the first WRITTEN names of the run, each complete, and the
// one after them, if LAST is set, present in any state (the file the fault stopped). Folders do not count.
void EXPECTWRITTENBEFORE(const std::string &dir, size_t written, bool last)
{
    const std::vector<std::string> names = RUNFILES();
    std::set<std::string> present;
    for (const auto &e : fs::directory_iterator(dir))
        if (e.is_regular_file() && e.path().extension() == ".txt") present.insert(e.path().filename().string());
    for (size_t i = 0; i < names.size(); ++i) {
        const bool there = present.count(names[i]) != 0;
        if (i < written) {
            EXPECT_TRUE(there) << names[i] << " missing";
            if (there) {
                EXPECT_EQ(INCOMPLETE(dir + "/" + names[i]), "") << names[i];
            }
        } else if (!(last && i == written)) {
            EXPECT_FALSE(there) << names[i] << " written after the fault";
        }
    }
}

// The number of diagnostic lines: a fault writes exactly one.
int LINES(const std::string &s)
{
    int n = 0;
    for (char c : s) n += c == '\n';
    return n;
}

class DISTURBFAULTS : public testing::Test {
protected:
    static void SetUpTestSuite() { FRESHSTORE(); }
    SCRATCHDIR SCRATCH;
    std::string OUT, ERR;
    int RUN(const std::string &redirections)
    {
        return RUNCOMMAND(std::string("{ ") + DISTURBEXE() + " " + redirections + "; }", OUT, ERR);
    }
};

TEST_F(DISTURBFAULTS, FullDiskStopsAtTheFileItCannotWrite)
{
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    fs::create_directory("full");
    std::string o, e;
    if (RUNCOMMAND("mount -t tmpfs -o size=600k tmpfs full", o, e) != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << e;
    struct UNMOUNT {
        ~UNMOUNT()
        {
            std::string o, e;
            RUNCOMMAND("umount full", o, e);
        }
    } unmount;

    // The 28 pec files and pol00 fit in 600 kB, pol01 (some 460 kB) does not; whichever file it is,
    // the diagnostic names it and every file before it is complete.
    EXPECT_EQ(RUNCOMMAND(std::string("cd full && ") + DISTURBEXE(), OUT, ERR), FAULTSTATUS);
    EXPECT_EQ(ERR.rfind("disturb: WRTTXTONE: ", 0), 0u) << ERR;
    EXPECT_NE(ERR.find(": No space left on device\n"), std::string::npos) << ERR;
    EXPECT_EQ(LINES(ERR), 1) << ERR;
    const std::vector<std::string> names = RUNFILES();
    size_t stopped = 0;
    while (stopped < names.size() && ERR.find(" " + names[stopped] + ":") == std::string::npos) ++stopped;
    ASSERT_LT(stopped, names.size()) << "no series file named: " << ERR;
    EXPECT_GT(stopped, 0u) << "the disk was full before the first file";
    EXPECT_EQ(names[stopped], "pol01.txt");
    EXPECTWRITTENBEFORE("full", stopped, true);
}

TEST_F(DISTURBFAULTS, OutputNameTakenByAFolder)
{
    fs::create_directory("pol03.txt");
    EXPECT_EQ(RUN(""), FAULTSTATUS);
    EXPECT_EQ(ERR.rfind("disturb: WRTTXTONE: pol03.txt: cannot create the file", 0), 0u) << ERR;
    EXPECT_EQ(LINES(ERR), 1) << ERR;
    EXPECT_TRUE(fs::is_directory("pol03.txt"));
    EXPECTWRITTENBEFORE(".", 28 + 3, false);
}

// A series file whose bytes the disk refuses (every write and flush of it fails with ENOSPC): one
// diagnostic names the file, the status is 1, the files before it are complete, none after it is
// written, and neither the file nor its temporary name is left half written.
TEST_F(DISTURBFAULTS, SeriesFileOnAFullDevice)
{
    const struct {
        const char *NAME;
        size_t BEFORE;  // the series files written before it
    } cases[] = {
        {"pec00.txt", 0},       // the first file, 31 terms: fails at the flush
        {"pol00.txt", 28},      // one term, after the eccentricity stage
        {"pol01.txt", 29},      // some 460 kB: fails in the write
        {"puf27.txt", 83},      // the last file: the run must not end as complete
    };
    // On one thread every write is made at once; on more, the files are written behind the run.
    for (const char *threads : {"--threads 1", "--threads 3"})
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.NAME) + " " + threads);
            for (const auto &e : fs::directory_iterator(".")) fs::remove_all(e.path());
            EXPECT_EQ(RUNCOMMAND("{ " + FULLDISKFOR(c.NAME) + DISTURBEXE() + " " + threads + " >/dev/null; }", OUT, ERR),
                      FAULTSTATUS);
            EXPECT_EQ(ERR, std::string("disturb: WRTTXTONE: ") + c.NAME + ": cannot write the file: No space left on device\n");
            EXPECT_FALSE(fs::exists(c.NAME)) << "a file half written under its name";
            EXPECT_FALSE(fs::exists(c.NAME + std::string(".tmp"))) << "its temporary file left";
            EXPECTWRITTENBEFORE(".", c.BEFORE, true);
        }
}

// Standard output that refuses the console lines or is closed; standard input or error closed are no
// fault. In no case may a console line land in a series file.
TEST_F(DISTURBFAULTS, ConsoleFaults)
{
    const struct {
        const char *REDIRECT;
        int STATUS;
        const char *DIAGNOSTIC;  // expected on standard error; "" when standard error is closed
    } cases[] = {
        {">/dev/full", FAULTSTATUS, "disturb: console: cannot write standard output: No space left on device"},
        {">&-", FAULTSTATUS, "disturb: console: cannot write standard output: it is closed"},
        {">&- <&-", FAULTSTATUS, "disturb: console: cannot write standard output: it is closed"},
        {">&- 2>&-", FAULTSTATUS, ""},
        {"<&- 2>&-", 0, ""},
    };
    for (const char *threads : {"--threads 1", "--threads 3"})
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.REDIRECT) + " " + threads);
            for (const auto &e : fs::directory_iterator(".")) fs::remove_all(e.path());
            EXPECT_EQ(RUN(std::string(threads) + " " + c.REDIRECT), c.STATUS);
            if (*c.DIAGNOSTIC != '\0') {
                EXPECT_EQ(ERR, std::string(c.DIAGNOSTIC) + "\n");
            } else {
                EXPECT_EQ(ERR, "");
            }
            // Every file left is a complete series file of the run: a console line inside one would break
            // its line structure or its count.
            std::set<std::string> names;
            for (const std::string &n : RUNFILES()) names.insert(n);
            size_t files = 0;
            bool record = false;
            for (const auto &e : fs::directory_iterator(".")) {
                const std::string n = e.path().filename().string();
                // The run record is written last, so only a complete run leaves one.
                if (n == "disturb-run.json") {
                    record = true;
                    continue;
                }
                ++files;
                EXPECT_TRUE(names.count(n) != 0) << "unexpected file " << n;
                EXPECT_EQ(INCOMPLETE(n), "") << n;
            }
            EXPECT_EQ(record, c.STATUS == 0);
            if (c.STATUS == 0) {
                EXPECT_EQ(files, names.size());
            }
        }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// A run short of address space (ulimit -v, setrlimit in the child shell), on one thread and on
// fifteen (the smallest limit still loads the program and its libraries): it either completes or stops with the one allocation-fault line and status 1, never with
// a signal or a second line; the files before the one it stopped at are complete. The sanitizers
// reserve far more address space than these limits, so their builds leave this out.
TEST_F(DISTURBFAULTS, ShortOfAddressSpace)
{
    const std::regex oneline("^disturb: [A-Za-z ]+: [^\n]*(memory allocation|Cannot allocate memory)[^\n]*\n$");
    const struct {
        long KB;
        bool MUSTFAIL;
    } cases[] = {{13000, true}, {16000, true}, {40000, false}, {100000, false}, {400000, false}};
    for (const char *threads : {"1", "15"})
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string("--threads ") + threads + ", ulimit -v " + std::to_string(c.KB));
            for (const auto &e : fs::directory_iterator(".")) fs::remove_all(e.path());
            const int rc = RUNCOMMAND("(ulimit -v " + std::to_string(c.KB) + " && exec " + DISTURBEXE() +
                                          " --threads " + threads + " --out o)",
                                      OUT, ERR);
            if (c.MUSTFAIL) {
                EXPECT_EQ(rc, FAULTSTATUS);
            } else {
                EXPECT_TRUE(rc == 0 || rc == FAULTSTATUS) << "status " << rc;
            }
            if (rc != 0) {
                EXPECT_TRUE(std::regex_match(ERR, oneline)) << ERR;
                size_t present = 0;
                if (fs::exists("o"))
                    for (const auto &e : fs::directory_iterator("o")) present += e.is_regular_file();
                if (present > 0) EXPECTWRITTENBEFORE("o", present - 1, true);
            } else {
                EXPECT_EQ(ERR, "");
                EXPECTWRITTENBEFORE("o", RUNFILES().size(), false);
            }
        }
}

// Fifteen threads need little more address space than one: each run completes on fifteen within
// 1.5 times what it needs on one plus 50 MB. The default run under 150 MB (one thread needs about
// 28 MB; glibc's arena a thread and 8 MB stacks took 750 MB), and under its bound of 92 MB (a second
// malloc arena, taken or not as the threads met, made it fail there 3 times in 10); the run with
// every order raised by 4 under 334 MB (one thread needs 190 MB; the spread product's pair arrays,
// kept at their largest part by part and slice, took it to 340 MB).
TEST_F(DISTURBFAULTS, FifteenThreadsInTheAddressSpaceOfAFew)
{
    const struct {
        const char *OPTIONS;
        long KB;
    } cases[] = {{"", 150000}, {"", 92000}, {" --orders 14:2,12:6,10:12,8", 334000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string("options '") + c.OPTIONS + "', ulimit -v " + std::to_string(c.KB));
        for (const auto &e : fs::directory_iterator(".")) fs::remove_all(e.path());
        const int rc = RUNCOMMAND("(ulimit -v " + std::to_string(c.KB) + " && exec " + DISTURBEXE() + c.OPTIONS +
                                      " --threads 15 --out o)",
                                  OUT, ERR);
        EXPECT_EQ(rc, 0) << ERR;
        EXPECT_EQ(ERR, "");
        EXPECTWRITTENBEFORE("o", RUNFILES().size(), false);
    }
}
#endif

} // namespace
