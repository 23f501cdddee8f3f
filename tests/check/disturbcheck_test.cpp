// disturb-check on copies of a real run: the correct copy passes, and every alteration of the table
// below fails by default and where the value test cannot decide, naming the order or the fault it
// found; folders that mix runs give status 2; correct configured runs never fail.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "algebra/UnRowMul.h"
#include "store/unallvar.h"
#include "hostilefiles.h"
#include "record/unrunrec.h"
#include "testsupport.h"
#include "text/unheld.h"
#include "text/unrowtxt.h"

namespace fs = std::filesystem;

namespace {

// The amount by which an amplitude is altered: a relative 1e-7 or an absolute 1e-7, the larger.
long double ALTERATION(long double amp)
{
    return std::max(1e-7L * std::fabs(amp), 1e-7L);
}

// The term of smallest |AMP| at or above 1e-7 that PICK accepts (the hardest to see of those that
// must be seen); -1 when there is none.
long FAINTEST(const std::vector<TROWVAR> &v, const std::function<bool(const TROWVAR &)> &pick = nullptr)
{
    long best = -1;
    for (size_t k = 0; k < v.size(); ++k)
        if (std::fabs(v[k].AMP) >= 1e-7L && (!pick || pick(v[k])) &&
            (best < 0 || std::fabs(v[k].AMP) < std::fabs(v[best].AMP)))
            best = (long)k;
    return best;
}

long LARGEST(const std::vector<TROWVAR> &v)
{
    long best = 0;
    for (size_t k = 0; k < v.size(); ++k)
        if (std::fabs(v[k].AMP) > std::fabs(v[best].AMP)) best = (long)k;
    return best;
}

std::string FAILAT(int p)
{
    return "FAIL at p = " + std::to_string(p);
}

// One alteration: the files it changes (a name, or a prefix for every file of that prefix), the change
// of the terms (returning the text the verdict must contain), or of the file's text.
struct TALTER {
    const char *WHAT;
    const char *FILES;
    std::function<std::string(std::vector<TROWVAR> &)> TERMS;
    std::function<std::string(std::string &)> TEXT;
    int STATUS;
};

// Line I (0-based) of a file's text replaced by L.
void SETLINE(std::string &text, int i, const std::string &l)
{
    size_t b = 0;
    for (int k = 0; k < i; ++k) b = text.find('\n', b) + 1;
    text.replace(b, text.find('\r', b) - b, l);
}

} // namespace

// One run of the program, shared by the cases; each case checks a folder of links to its files in which
// only the altered files are real.
class CHECKCOPY : public testing::Test {
protected:
    static std::unique_ptr<SCRATCHDIR> DIR;
    static int STATUS;
    static void SetUpTestSuite()
    {
        DIR = std::make_unique<SCRATCHDIR>();
        fs::create_directory("run");
        std::string out, err;
        STATUS = RUNCOMMAND("cd run && '" + std::string(DISTURBEXE()) + "'", out, err);
    }
    static void TearDownTestSuite() { DIR.reset(); }

    // The folder "copy": hard links to every file of the run (the tools read no symbolic link; each
    // alteration removes its name before it writes, so the run's files stay as they are).
    static void FRESHCOPY()
    {
        fs::remove_all("copy");
        fs::create_directory("copy");
        for (const auto &e : fs::directory_iterator("run"))
            fs::create_hard_link(e.path(), fs::path("copy") / e.path().filename());
    }

    // The file NAME of the copy rewritten with its terms changed by CHANGE; returns CHANGE's text.
    static std::string ALTERTERMS(const std::string &name, const std::function<std::string(std::vector<TROWVAR> &)> &change)
    {
        FRESHSTORE();
        REATXTFILE("run/" + name, MECONE, ROWONE);
        std::vector<TROWVAR> v(ROWONE.P, ROWONE.P + MECONE);
        const std::string says = change(v);
        ROWROOM(ROWONE, (long long)v.size());
        for (size_t k = 0; k < v.size(); ++k) ROWONE[(long long)k + 1] = v[k];
        const int n = std::stoi(name.substr(3, name.size() - 7));
        fs::remove(fs::path("copy") / name);
        fs::current_path("copy");
        WRTTXTONE((uint8_t)n, name.substr(0, 3), (int32_t)v.size(), ROWONE);
        fs::current_path("..");
        // The stamp of the run kept: a file stamped after pec00 is not a fault, but pec00 rewritten
        // later than the rest would make every other file look older.
        const std::string old = READALL("run/" + name);
        std::string text = READALL("copy/" + name);
        SETLINE(text, 0, old.substr(0, old.find('\r')));
        WRITEALL("copy/" + name, text);
        return says;
    }

    static std::string ALTERTEXT(const std::string &name, const std::function<std::string(std::string &)> &change)
    {
        std::string text = READALL("run/" + name);
        const std::string says = change(text);
        fs::remove(fs::path("copy") / name);
        WRITEALL("copy/" + name, text);
        return says;
    }
};
std::unique_ptr<SCRATCHDIR> CHECKCOPY::DIR;
int CHECKCOPY::STATUS;

TEST_F(CHECKCOPY, EveryAlterationFailsAndTheCorrectCopyPasses)
{
    ASSERT_EQ(STATUS, 0);
    auto alter = [](long (*pick)(const std::vector<TROWVAR> &)) {
        return [pick](std::vector<TROWVAR> &v) {
            TROWVAR &t = v[pick(v)];
            t.AMP += ALTERATION(t.AMP);
            return FAILAT(TOTALPOWER(t));
        };
    };
    auto faintest = [](const std::vector<TROWVAR> &v) { return FAINTEST(v); };
    const std::vector<TALTER> cases = {
        {"the correct copy", "", nullptr, nullptr, 0},
        {"pol27: the largest amplitude times 1 + 1e-7", "pol27.txt", alter(LARGEST), nullptr, 1},
        {"pec03: the e'^4 cos 4l' amplitude plus 1e-7", "pec03.txt",
         [](std::vector<TROWVAR> &v) {
             for (TROWVAR &t : v)
                 if (t.MEC[3] == 4 && TOTALPOWER(t) == 4 && t.MAR[4] == 4) t.AMP += ALTERATION(t.AMP);
             return FAILAT(4);
         },
         nullptr, 1},
        {"puf27: the faintest amplitude >= 1e-7 plus 1e-7", "puf27.txt", alter(faintest), nullptr, 1},
        {"puf06: the faintest amplitude >= 1e-7 plus 1e-7", "puf06.txt", alter(faintest), nullptr, 1},
        {"pol12: the faintest amplitude >= 1e-7 plus 1e-7", "pol12.txt", alter(faintest), nullptr, 1},
        {"pec00: the faintest amplitude >= 1e-7 plus 1e-7", "pec00.txt", alter(faintest), nullptr, 1},
        {"pol12: the faintest term >= 1e-7 removed", "pol12.txt",
         [](std::vector<TROWVAR> &v) {
             const long k = FAINTEST(v);
             const int p = TOTALPOWER(v[k]);
             v.erase(v.begin() + k);
             return FAILAT(p);
         },
         nullptr, 1},
        {"puf20: a term 1e-7 e^2 s'^2 cos(l + 3g) added", "puf20.txt",
         [](std::vector<TROWVAR> &v) {
             TROWVAR t = TERM(1e-7L, {2, 0, 0, 2, 20, -21}, {1, 3, 0, 0, 0, 0});
             v.push_back(t);
             return FAILAT(4);
         },
         nullptr, 1},
        {"pol08: the faintest term >= 1e-7 with a power of e gives one to s", "pol08.txt",
         [](std::vector<TROWVAR> &v) {
             TROWVAR &t = v[FAINTEST(v, [](const TROWVAR &x) { return x.MEC[1] > 0; })];
             t.MEC[1] -= 1;
             t.MEC[2] += 1;
             return std::string("FAIL");
         },
         nullptr, 1},
        {"puf05: the faintest term >= 1e-7 with l gets one more l", "puf05.txt",
         [](std::vector<TROWVAR> &v) {
             TROWVAR &t = v[FAINTEST(v, [](const TROWVAR &x) { return x.MAR[1] > 0; })];
             t.MAR[1] += 1;
             return std::string("FAIL");
         },
         nullptr, 1},
        {"pol05: the faintest cosine >= 1e-7 with an angle becomes a sine", "pol05.txt",
         [](std::vector<TROWVAR> &v) {
             TROWVAR &t = v[FAINTEST(v, [](const TROWVAR &x) { return x.FCS == 'C' && x.MAR[1] + x.MAR[2] > 0; })];
             t.FCS = 'S';
             return std::string("FAIL");
         },
         nullptr, 1},
        {"pol03: its top order 8 missing", "pol03.txt",
         [](std::vector<TROWVAR> &v) {
             std::erase_if(v, [](const TROWVAR &t) { return TOTALPOWER(t) == 8; });
             return FAILAT(8);
         },
         nullptr, 1},
        {"the product with < for <=: every top-order term of every puf file lost", "puf",
         [](std::vector<TROWVAR> &v) {
             int top = 0;
             for (const TROWVAR &t : v) top = std::max(top, TOTALPOWER(t));
             std::erase_if(v, [top](const TROWVAR &t) { return TOTALPOWER(t) == top; });
             return std::string("FAIL at p = ");
         },
         nullptr, 1},
        {"the s^10 term of w(s) dropped: the terms in s^10 or s'^10 of pol01 lost", "pol01.txt",
         [](std::vector<TROWVAR> &v) {
             std::erase_if(v, [](const TROWVAR &t) { return t.MEC[2] == 10 || t.MEC[4] == 10; });
             return FAILAT(10);
         },
         nullptr, 1},
        {"pec05: a term above the order", "pec05.txt",
         [](std::vector<TROWVAR> &v) {
             v.push_back(TERM(1e-3L, {0, 0, 9, 0, 5, -6}, {0, 0, 0, 1, 0, 0}));
             return std::string("total power 9 above the order 8");
         },
         nullptr, 1},
        {"pec10: a wrong power of a'", "pec10.txt",
         [](std::vector<TROWVAR> &v) {
             v[3].MEC[6] -= 1;
             return std::string("powers of a and a' 10 and -12, not 10 and -11");
         },
         nullptr, 1},
        {"puf07: a term split in two halves with the same key", "puf07.txt",
         [](std::vector<TROWVAR> &v) {
             v[5].AMP /= 2;
             v.push_back(v[5]);
             return std::string("its key occurs twice");
         },
         nullptr, 1},
        {"pol13: a cosine with its multipliers negated", "pol13.txt",
         [](std::vector<TROWVAR> &v) {
             for (TROWVAR &t : v)
                 if (t.FCS == 'C' && t.MAR[1] > 0) {
                     for (int j = 1; j <= 6; ++j) t.MAR[j] = (int8_t)-t.MAR[j];
                     break;
                 }
             return std::string("not in canonical form");
         },
         nullptr, 1},
        {"pol03: the order of degree 2 on its head line", "pol03.txt", nullptr,
         [](std::string &text) {
             SETLINE(text, 1, "                 8339  10    number of terms and maximum power");
             return std::string("line 2 gives the order 10, the table 10:2,8:6,6:12,4 expects 8");
         },
         1},
        {"pec07: the order of degree 6 on its head line", "pec07.txt", nullptr,
         [](std::string &text) {
             SETLINE(text, 1, "                  110   8    number of terms and maximum power");
             return std::string("--orders");
         },
         1},
        {"puf27: stamped a day before pec00", "puf27.txt", nullptr,
         [](std::string &text) {
             SETLINE(text, 0, "    01.01.2000  00h00m00s    expression (1/r')*(r/r')^27*P_(27)(cos(H))");
             return std::string("puf27.txt is stamped before pec00.txt");
         },
         2},
    };
    for (const TALTER &c : cases) {
        SCOPED_TRACE(c.WHAT);
        // The correct copy and the faint amplitudes (the first seven cases) also where the value test
        // cannot decide: a fault found there still fails, and the correct copy gives 3.
        const bool wide = &c - cases.data() < 7;
        FRESHCOPY();
        std::string says = "all checks pass";
        std::vector<std::string> names;
        for (const auto &e : fs::directory_iterator("run")) {
            const std::string n = e.path().filename().string();
            if (*c.FILES && (n == c.FILES || (std::string(c.FILES).size() == 3 && n.rfind(c.FILES, 0) == 0)))
                names.push_back(n);
        }
        if (*c.FILES) {
            ASSERT_FALSE(names.empty());
        }
        for (const std::string &n : names) says = c.TERMS ? ALTERTERMS(n, c.TERMS) : ALTERTEXT(n, c.TEXT);
        // By default, and where the value test cannot decide (its sum's bound is larger than 1/Delta),
        // with few points: the verdicts there come from the coefficient test.
        for (const char *args : {"", "--eps 0.2 --alpha 0.63 --points 20 "}) {
            if (*args && !wide) continue;
            SCOPED_TRACE(args);
            std::string out, err;
            const int rc = RUNCOMMAND("'" + std::string(DISTURB_CHECK_EXE) + "' " + args + "copy", out, err);
            const bool undecided = *args && c.STATUS == 0;
            EXPECT_EQ(rc, undecided ? 3 : c.STATUS) << out << err;
            const std::string want = undecided ? "some cannot decide at these settings" : says;
            EXPECT_NE((out + err).find(want), std::string::npos) << "wants '" << want << "'\n" << out << err;
            if (c.STATUS == 1) {
                // The coefficient test or the key check alone finds it: the value test may pass.
                EXPECT_NE(out.find("some checks FAIL"), std::string::npos);
            }
        }
    }
}

TEST_F(CHECKCOPY, AGapInTheDegreesIsAMixedFolder)
{
    ASSERT_EQ(STATUS, 0);
    FRESHCOPY();
    fs::remove("copy/pol05.txt");
    std::string out, err;
    const int rc = RUNCOMMAND("'" + std::string(DISTURB_CHECK_EXE) + "' copy", out, err);
    EXPECT_EQ(rc, 2) << out << err;
    EXPECT_NE(err.find("pol05.txt is missing"), std::string::npos) << err;
    EXPECT_NE(err.find("mixes runs"), std::string::npos) << err;
}

TEST_F(CHECKCOPY, TheVerdictsAreTheSameForEveryNumberOfThreads)
{
    ASSERT_EQ(STATUS, 0);
    std::string out1, out7, err;
    ASSERT_EQ(RUNCOMMAND("'" + std::string(DISTURB_CHECK_EXE) + "' --threads 1 run", out1, err), 0) << err;
    ASSERT_EQ(RUNCOMMAND("'" + std::string(DISTURB_CHECK_EXE) + "' --threads 7 run", out7, err), 0) << err;
    // Only the first line names the number of threads.
    EXPECT_EQ(out1.substr(out1.find('\n')), out7.substr(out7.find('\n')));
    EXPECT_NE(out1.find("1 threads"), std::string::npos);
}

// The verdict of the value test's line of NAME (a file, or "sum 00..NN") in the checker's output OUT.
static std::string VALUEVERDICT(const std::string &out, const std::string &name)
{
    const size_t v = out.find("value test:");
    if (v == std::string::npos) return "no value test";
    const size_t b = out.find("\n" + name + " ", v);
    if (b == std::string::npos) return "no line";
    // The name, five numbers (terms, errors, tolerance, ratio), then the verdict.
    std::istringstream in(out.substr(b + 1 + name.size(), out.find('\n', b + 1) - b - 1 - name.size()));
    std::string x, verdict;
    for (int k = 0; k < 5; ++k) in >> x;
    std::getline(in >> std::ws, verdict);
    return verdict;
}

// Runs the program with RUNARGS into a new folder "cfg" and checks it with CHECKARGS; without its run
// record when RECORD is false (a folder of an older version, or one copied without it).
static int CONFIGURED(const std::string &runargs, const std::string &checkargs, std::string &out, std::string &err,
                      bool record = true)
{
    fs::remove_all("cfg");
    if (RUNCOMMAND("'" + std::string(DISTURBEXE()) + "' " + runargs + " --out cfg", out, err) != 0) return -1;
    if (!record) fs::remove("cfg/disturb-run.json");
    return RUNCOMMAND("'" + std::string(DISTURB_CHECK_EXE) + "' " + checkargs + " cfg", out, err);
}

TEST(DisturbCheckConfigured, CorrectConfiguredRunsPassAndAWrongTableIsNamed)
{
    SCRATCHDIR dir;
    const struct { const char *run, *check; bool record; int status; const char *says; } cases[] = {
        {"--degree 4 --orders 6", "--orders 6", true, 0, "all checks pass"},
        {"--degree 0 --orders 0 --cut 0", "--orders 0 --cut 0", true, 0, "all checks pass"},
        {"--degree 2 --orders 12 --cut 1e-12", "--orders=12 --cut=1e-12", true, 0, "all checks pass"},
        {"--degree 5 --orders 9:2,7", "--orders 9:2,7 --threads 3", true, 0, "all checks pass"},
        // The orders leave out as much as pol90 holds at eps 0.01: no verdict either way.
        {"--degree 90 --orders 2", "--orders 2", true, 3, "pol90.txt"},
        {"--degree 4 --orders 6", "--orders 6", false, 0, "all checks pass"},
        // The record gives the orders and the cut: nothing to repeat.
        {"--degree 4 --orders 6 --cut 1e-12", "", true, 0, "all checks pass"},
        {"--degree 4 --orders 6 --cut 1e-12", "", true, 0, "run record disturb-run.json: the orders and cut of the run"},
        {"--degree 4 --orders 6 --cut 1e-12", "--cut 1.0e-12 --orders 6:3,6", true, 0, "all checks pass"},
        // Without a record, a run with a smaller cut than the one given: its products' files hold
        // amplitudes that the cut given would have removed (puf02 holds three, from 5.7e-9).
        {"--degree 6 --orders 12:2,8 --cut 1e-12", "--orders 12:2,8 --cut 1e-8", false, 1,
         "puf02.txt    FAIL: 3 amplitudes at or below the cut 1e-08 (the first 5.651e-09, term 260)"},
        {"--degree 6 --orders 12:2,8 --cut 1e-12", "--orders 12:2,8 --cut 1e-8", false, 1, "the run used a smaller cut"},
        // Without a record, the default table expected of a run at order 6: every head line disagrees,
        // and says so.
        {"--degree 4 --orders 6", "", false, 1, "line 2 gives the order 6, the table 10:2,8:6,6:12,4 expects 10"},
        {"--degree 4 --orders 6", "", false, 1, "(give the run's table with --orders)"},
    };
    for (auto c : cases) {
        // A build that reads no record checks what the options say: only the cases that give them.
        if (c.record && !RUNRECREADS && std::string(c.check).find("--orders") == std::string::npos) continue;
        std::string out, err;
        EXPECT_EQ(CONFIGURED(c.run, c.check, out, err, c.record), c.status) << c.run << " / " << c.check << "\n" << out << err;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.run << " / " << c.check << "\n" << out;
        EXPECT_EQ(err.find("no run record") != std::string::npos, !c.record || !RUNRECREADS)
            << c.run << " / " << c.check << "\n" << err;
    }
}

// Each run once, then checked at settings that can decide (every named line passes) and at settings
// that cannot (each named line says so, and the status is 3, never 0): no correct run fails.
TEST(DisturbCheckConfigured, NoCorrectRunFailsAndEachLineDecidesWhereItsBoundAllows)
{
    SCRATCHDIR dir;
    const struct {
        const char *run, *check;
        int status;
        std::vector<std::string> decided, undecided;
    } cases[] = {
        // The truncation of order 20 at eps 0.2 in files that no cut touched; the sum has only degree 0.
        {"--degree 0 --orders 20 --cut 0", "--orders 20 --cut 0 --eps 0.2", 3, {"pec00.txt", "pol01.txt", "puf00.txt"},
         {"sum 00..00"}},
        {"--orders 14:2,12:6,10:12,8", "--orders 14:2,12:6,10:12,8 --eps 0.1", 3,
         {"pec00.txt", "puf00.txt", "pol06.txt", "puf12.txt"}, {"puf27.txt"}},
        {"--orders 14:2,12:6,10:12,8", "--orders 14:2,12:6,10:12,8 --eps 0.2", 3, {"pec00.txt", "puf00.txt", "pol03.txt"},
         {"pol27.txt", "puf27.txt"}},
        {"--degree 90 --orders 2", "--orders 2 --eps 0.005 --alpha 0.8", 0, {"pol90.txt", "puf90.txt", "sum 00..90"}, {}},
        {"--degree 90 --orders 2", "--orders 2 --eps 0.2", 3, {"pec00.txt"}, {"pol90.txt", "puf90.txt"}},
        // The default run at a large eps and alpha: its sum is off by a fifth, and its bound is larger.
        {"", "--eps 0.2 --alpha 0.63", 3, {"pec00.txt", "pol02.txt"}, {"sum 00..27"}},
    };
    std::string lastrun = "-";
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.run) + " / " + c.check);
        std::string out, err;
        if (c.run != lastrun) {
            fs::remove_all("cfg");
            ASSERT_EQ(RUNCOMMAND("'" + std::string(DISTURBEXE()) + "' " + c.run + " --out cfg", out, err), 0) << err;
            lastrun = c.run;
        }
        // Few points and rays keep the table quick; the bounds hold at every point and ray.
        const int rc =
            RUNCOMMAND("'" + std::string(DISTURB_CHECK_EXE) + "' --points 30 --rays 4 " + c.check + " cfg", out, err);
        EXPECT_EQ(rc, c.status) << out << err;
        EXPECT_EQ(out.find("FAIL"), std::string::npos) << out;
        for (const std::string &f : c.decided) EXPECT_EQ(VALUEVERDICT(out, f), "pass") << f << "\n" << out;
        for (const std::string &f : c.undecided)
            EXPECT_EQ(VALUEVERDICT(out, f).rfind("cannot decide: bound ", 0), 0u) << f << "\n" << out;
        EXPECT_NE(out.find(c.status == 0 ? "all checks pass" : "some cannot decide at these settings"), std::string::npos)
            << out;
    }
}

TEST(DisturbCheckConfigured, AnOptionThatDisagreesWithTheRecordNamesBoth)
{
    if (!RUNRECREADS) GTEST_SKIP() << "built without nlohmann-json: no record is read";
    SCRATCHDIR dir;
    const struct { const char *check, *says; } cases[] = {
        {"--orders 4", "disturb-check: --orders 4 disagrees with the orders 6 of cfg/disturb-run.json\n"},
        {"--cut 1e-9", "disturb-check: --cut 1e-9 disagrees with the cut 1e-12 of cfg/disturb-run.json\n"},
        {"--orders=6 --cut=0", "disturb-check: --cut 0 disagrees with the cut 1e-12 of cfg/disturb-run.json\n"},
    };
    for (auto c : cases) {
        std::string out, err;
        EXPECT_EQ(CONFIGURED("--degree 3 --orders 6 --cut 1e-12", c.check, out, err), 2) << c.check << "\n" << out << err;
        EXPECT_EQ(err, c.says) << c.check;
        EXPECT_EQ(out, "") << c.check;
    }
}

TEST(DisturbCheckConfigured, ASmallerRunOverALargerOneRemovesTheStaleFilesAndNamesThem)
{
    SCRATCHDIR dir;
    std::string out, err;
    ASSERT_EQ(RUNCOMMAND("'" + std::string(DISTURBEXE()) + "' --degree 6 --orders 4 --out mixed", out, err), 0) << err;
    WRITEALL("mixed/notes.txt", "mine");
    ASSERT_EQ(RUNCOMMAND("'" + std::string(DISTURBEXE()) + "' --degree 3 --orders 4 --out mixed", out, err), 0) << err;
    EXPECT_EQ(err, "disturb: removed 10 files of an earlier run from 'mixed': disturb-run.json pec04.txt pec05.txt "
                   "pec06.txt pol04.txt pol05.txt pol06.txt puf04.txt puf05.txt puf06.txt\n");
    std::set<std::string> left;
    for (const auto &e : fs::directory_iterator("mixed")) left.insert(e.path().filename().string());
    EXPECT_EQ(left.size(), 3u * 4 + 2) << "the run's files, its record and notes.txt";
    EXPECT_TRUE(left.count("notes.txt") && left.count("disturb-run.json") && left.count("puf03.txt"));
    EXPECT_EQ(RUNCOMMAND("'" + std::string(DISTURB_CHECK_EXE) + "' --orders 4 mixed", out, err), 0) << out << err;
}

TEST(DisturbCheckConfigured, AFolderOfTwoRunsIsRefusedByBothTools)
{
    // The files of an earlier run's higher degrees put beside a later run (the stamps count seconds:
    // the second run starts in a later second), with and without the later run's record.
    SCRATCHDIR dir;
    std::string out, err;
    ASSERT_EQ(RUNCOMMAND("'" + std::string(DISTURBEXE()) + "' --degree 6 --orders 4 --out big", out, err), 0) << err;
    ASSERT_EQ(RUNCOMMAND("sleep 1.1 && '" + std::string(DISTURBEXE()) + "' --degree 3 --orders 4 --out mixed", out, err), 0)
        << err;
    for (const char *f : {"pec04.txt", "pol05.txt", "puf04.txt", "puf05.txt", "puf06.txt"})
        fs::copy_file(std::string("big/") + f, std::string("mixed/") + f);
    const struct { bool record; const char *tool, *says; } cases[] = {
        {true, DISTURB_CHECK_EXE, "disturb-check: pec04.txt is not a file of the run of the record"},
        {true, DISTURB_COLLECT_EXE, "disturb-collect: puf06.txt is not a file of the run of the record"},
        {false, DISTURB_CHECK_EXE, "disturb-check: mixed/pol05.txt is stamped before pec00.txt"},
        {false, DISTURB_COLLECT_EXE, "disturb-collect: 'mixed' mixes runs: pec04.txt is stamped before pec00.txt"},
    };
    for (const auto &c : cases) {
        if (c.record && !RUNRECREADS) continue;
        if (!c.record) fs::remove("mixed/disturb-run.json");
        const int rc = RUNCOMMAND("'" + std::string(c.tool) + "' mixed", out, err);
        EXPECT_EQ(rc, 2) << c.tool << "\n" << out << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.tool << "\n" << err;
        if (!c.record && c.tool == std::string(DISTURB_CHECK_EXE)) {
            for (const char *f : {"pec04.txt", "puf05.txt", "puf06.txt"})
                EXPECT_NE(err.find(std::string(f) + " is stamped before pec00.txt"), std::string::npos) << f << "\n" << err;
        }
        EXPECT_EQ(err.find("pec03.txt is"), std::string::npos) << err;
    }
}

// The folder's lock: a folder a run holds is refused by both tools; one a tool holds may be read by
// another tool beside it, and a run into it stops at once. This process takes the other's place.
TEST(DisturbCheckConfigured, ToolsAndRunsShareAFolderOnlyToRead)
{
    SCRATCHDIR dir;
    std::string out, err;
    ASSERT_EQ(RUNCOMMAND("'" + std::string(DISTURBEXE()) + "' --degree 3 --orders 4 --out o", out, err), 0) << err;
    std::string why;
    ASSERT_EQ(LOCKFOLDER("o", why), 0) << why;
    const struct { const char *tool, *says; } tools[] = {
        {DISTURB_CHECK_EXE, "disturb-check: 'o' is being written by a run: check it when the run has ended\n"},
        {DISTURB_COLLECT_EXE, "disturb-collect: 'o' is being written by a run: collect it when the run has ended\n"},
    };
    for (const auto &t : tools) {
        EXPECT_EQ(RUNCOMMAND("'" + std::string(t.tool) + "' o", out, err), 2) << t.tool;
        EXPECT_EQ(err, t.says);
        EXPECT_EQ(out, "");
    }
    RELEASEFOLDER();
    ASSERT_EQ(LOCKFOLDER("o", why, true), 0) << why;
    for (const auto &t : tools) EXPECT_EQ(RUNCOMMAND("'" + std::string(t.tool) + "' o", out, err), 0) << t.tool << err;
    EXPECT_EQ(RUNCOMMAND("'" + std::string(DISTURBEXE()) + "' --degree 3 --orders 4 --out o", out, err), 2);
    EXPECT_EQ(err, "disturb: --out: the folder 'o' is in use by another run or a tool reading it\n");
    RELEASEFOLDER();
}

TEST(DisturbCheckConfigured, BadOrdersAndCutsAreRefusedAsTheProgramRefusesThem)
{
    SCRATCHDIR dir;
    for (const char *bad : {"--orders 4:2,10", "--orders 10:6,8:2", "--orders 31", "--orders x", "--cut -1", "--cut nan",
                            "--cut inf", "--threads 0", "--orders", "--rays 0"}) {
        std::string out, err;
        EXPECT_EQ(RUNCOMMAND("'" + std::string(DISTURB_CHECK_EXE) + "' " + bad + " .", out, err), 2) << bad;
        EXPECT_EQ(err.rfind("disturb-check: ", 0), 0u) << bad << ": " << err;
        EXPECT_NE(err.find("usage:"), std::string::npos) << bad << ": " << err;
    }
}

// The table of hostile files shared with the reader and the collector: the checker refuses each, a
// file its reader refuses with status 2 and one line naming it, a fault of the keys as a failed check.
TEST(DisturbCheck, HostileFilesAreRefused)
{
    ASSERT_FALSE(HOSTILERUN().empty());
    SCRATCHDIR scratch;
    int i = 0;
    for (const THOSTILE &c : HOSTILEFILES()) {
        SCOPED_TRACE(c.WHAT);
        const std::string dir = "hostile" + std::to_string(i++);
        HOSTILECOPY(dir, c);
        std::string out, err;
        const int rc = RUNCOMMAND("'" + std::string(DISTURB_CHECK_EXE) + "' " + dir, out, err);
        if (*c.READER != '\0') {
            EXPECT_EQ(rc, 2);
            EXPECT_NE(err.find(c.READER), std::string::npos) << err;
            EXPECT_NE(err.find("puf05.txt"), std::string::npos) << err;
            // One line for the fault, after the notice that the folder has no record.
            std::string fault = err;
            const std::string notice = "disturb-check: no run record: assuming the default orders and cut\n";
            if (fault.rfind(notice, 0) == 0) fault.erase(0, notice.size());
            EXPECT_EQ(std::count(fault.begin(), fault.end(), '\n'), 1) << err;
            EXPECT_EQ(out.find("all checks pass"), std::string::npos);
        } else {
            EXPECT_EQ(rc, 1);
            EXPECT_NE(out.find(c.TOOLS), std::string::npos) << out;
            EXPECT_NE(out.find("some checks FAIL"), std::string::npos);
        }
    }
}

// The checker's own faults (its console, its memory) are faults, status 1 and one line in its name;
// a file it cannot read is bad input, status 2 (the hostile files above).
TEST(DisturbCheck, ItsOwnFaultsGiveOneWithOneLine)
{
    ASSERT_FALSE(HOSTILERUN().empty());
    const std::string check = "'" + std::string(DISTURB_CHECK_EXE) + "' '" + HOSTILERUN() + "'";
    const struct {
        const char *WHAT;
        std::string COMMAND;
        const char *LINE;
    } cases[] = {
        {"standard output on a full device", "(" + check + " >/dev/full)",
         "^disturb-check: console: cannot write standard output: [^\n]*\n$"},
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // Enough to load the program, too little for the series.
        {"short of address space", "(ulimit -v 14000 && exec " + check + " >/dev/null)",
         "^disturb-check: [A-Za-z ]+: [^\n]*memory allocation[^\n]*\n$"},
#endif
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.WHAT);
        if (c.COMMAND.find("/dev/full") != std::string::npos && !std::filesystem::exists("/dev/full")) continue;
        std::string out, err;
        EXPECT_EQ(RUNCOMMAND(c.COMMAND, out, err), 1) << err;
        EXPECT_TRUE(std::regex_match(err, std::regex(c.LINE))) << err;
    }
}
