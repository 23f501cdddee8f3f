// The size model against measured runs, the dry run, and the refusal of a run too large for the machine.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "options/unoption.h"
#include "plan/unplan.h"
#include "record/unrunrec.h"
#include "testsupport.h"

namespace fs = std::filesystem;

namespace {

// Turns an order list such as "6:3,5" into the table RUNSIZE takes. The check is EXPECT and not
// ASSERT because ASSERT returns without a value, which a function returning a vector cannot do. A
// list that fails to parse is therefore reported with its reason, and the caller goes on with
// whatever is in t.
std::vector<TORDERITEM> TABLE(const std::string &TEXT)
{
    std::vector<TORDERITEM> t;
    std::string why;
    EXPECT_TRUE(PARSEORDERS(TEXT, t, why)) << TEXT << ": " << why;
    return t;
}

} // namespace

TEST(RUNSIZE, TheModelIsWithinAFactorOneAndAHalfOfSmallRuns)
{
    // Runs the model was not fitted to (mixed tables, low degrees): the terms of each kind, the disk
    // space, from the counts the runs themselves record.
    const struct { const char *orders; int degree; } cases[] = {
        {"4", 12}, {"6:3,5", 9}, {"8:1,6:4,4", 14}, {"7", 5}, {"3", 40}, {"9:0,2", 6}, {"5", 0}, {"10:2,8", 4},
    };
    // Each case makes a real run, adds up what its files hold and only then asks the model, so the
    // estimate is compared with figures it has not seen.
    for (const auto &c : cases) {
        SCRATCHDIR dir;
        std::string out, err;
        const std::string args = std::string("--orders ") + c.orders + " --degree " + std::to_string(c.degree);
        ASSERT_EQ(RUNCOMMAND(std::string(DISTURBEXE()) + " " + args + " --out run", out, err), 0) << args << err;
        std::map<std::string, double> measured;
        double bytes = 0;
        for (const std::string &name : RUNFILENAMES(c.degree)) {
            TRUNFILE F;
            std::string why;
            ASSERT_TRUE(RUNFILEOF("run", name, F, why)) << why;
            // Summed over the degrees, per kind. The map starts a new kind at 0, so a kind that no
            // file carried would stay at 0 and fail the upper bound below instead of passing
            // unnoticed.
            measured[F.KIND] += (double)F.TERMS;
            bytes += (double)fs::file_size("run/" + name);
        }
        const TRUNSIZE S = RUNSIZE(c.degree, TABLE(c.orders), 1);
        const std::pair<const char *, double> est[] = {{"pec", S.PEC}, {"pol", S.POL}, {"puf", S.PUF}};
        for (const auto &[kind, e] : est) {
            // The two bounds are the same factor up and down: 300 measured terms accept an
            // estimate strictly between 200 and 450.
            EXPECT_LT(e, 1.5 * measured[kind]) << args << " " << kind;
            EXPECT_GT(e, measured[kind] / 1.5) << args << " " << kind;
        }
        EXPECT_LT(S.DISKBYTES, 1.5 * bytes) << args;
        EXPECT_GT(S.DISKBYTES, bytes / 1.5) << args;
    }
}

// The disk estimate takes a term's line as the writer makes it: per term of its own estimate, the bytes
// per term of the default run's files, within 1 % (the head lines are a thousandth of them).
TEST(RUNSIZE, TheDiskEstimateTakesTheBytesOfALine)
{
    SCRATCHDIR dir;
    std::string out, err;
    ASSERT_EQ(RUNCOMMAND(std::string(DISTURBEXE()) + " --out run", out, err), 0) << err;
    double terms = 0, bytes = 0;
    for (const std::string &name : RUNFILENAMES(27)) {
        TRUNFILE F;
        std::string why;
        ASSERT_TRUE(RUNFILEOF("run", name, F, why)) << why;
        terms += (double)F.TERMS;
        bytes += (double)fs::file_size("run/" + name);
    }
    const TRUNSIZE S = RUNSIZE(27, DEFAULTORDERS, 1);
    const double model = S.DISKBYTES / (S.PEC + S.POL + S.PUF), measured = bytes / terms;
    EXPECT_NEAR(model / measured, 1.0, 0.01) << model << " bytes a term estimated, " << measured << " written";
}

TEST(RUNSIZE, FilesFollowTheirDegreeAndOrder)
{
    // The fitted points themselves: the counts of the default run's files.
    const struct { const char *kind; int n, order; double terms; } cases[] = {
        {"pec", 0, 10, 31}, {"pec", 6, 8, 254}, {"pec", 27, 4, 38}, {"pol", 0, 10, 1}, {"pol", 1, 10, 5955},
        {"pol", 12, 6, 8309}, {"pol", 27, 4, 3481}, {"puf", 0, 10, 31}, {"puf", 2, 10, 13746}, {"puf", 20, 4, 2562},
    };
    for (const auto &c : cases) {
        // The band is narrower than for whole runs: 31 terms accept 22.97 to 41.85. The single
        // term of "pol" at degree 0 accepts 0.75 but not 1.35.
        const double m = MODELTERMS(c.kind, c.n, c.order);
        EXPECT_LT(m, 1.35 * c.terms) << c.kind << c.n << " at " << c.order;
        EXPECT_GT(m, c.terms / 1.35) << c.kind << c.n << " at " << c.order;
    }
    // Above the fitted orders the counts keep growing with the order.
    for (int N = 16; N < 30; ++N)
        for (const char *k : {"pec", "pol", "puf"}) EXPECT_GT(MODELTERMS(k, 10, N + 1), MODELTERMS(k, 10, N)) << k << N;
}

TEST(BOORUNFITSMACHINE, OnlyALargeRunBeyondTheMachineIsRefused)
{
    // Sizes are in bytes and a GB is 1e9 of them, which is why 4.3e9 has to appear as "4.3 GB" in
    // the refusal.
    TRUNSIZE small, big;
    small.DISKBYTES = 0.5e9, small.PEAKBYTES = 1.5e9;
    big.DISKBYTES = 4.3e9, big.PEAKBYTES = 9e9;
    // The small run passes even with 1 MB free, so a shortage alone does not refuse a run; its
    // size counts too. A figure of -1 is not taken as a shortage. When disk and memory both fall
    // short, one message names both, joined by "; and".
    const struct { const TRUNSIZE *s; double disk, memory; bool fits; const char *says; } cases[] = {
        {&small, 1e6, 1e6, true, ""},
        {&big, 10e9, 20e9, true, ""},
        {&big, -1, -1, true, ""},
        {&big, 1e9, 20e9, false, "needs about 4.3 GB of disk, the folder has 1.0 GB free"},
        {&big, 10e9, 2e9, false, "about 9.0 GB of memory, 2.0 GB is available"},
        {&big, 1e9, 2e9, false, "4.3 GB of disk, the folder has 1.0 GB free; and about 9.0 GB of memory"},
    };
    for (const auto &c : cases) {
        std::string why;
        EXPECT_EQ(BOORUNFITSMACHINE(*c.s, c.disk, c.memory, why), c.fits) << c.says;
        // An empty text is found in any string, so this line only tests the refusals.
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
        if (!c.fits) {
            EXPECT_NE(why.find("--force"), std::string::npos) << why;
        }
    }
    // The real figures differ from machine to machine, so only their sign can be checked.
    EXPECT_GT(FREEDISK("."), 0);
    EXPECT_GT(FREEDISK("no/such/folder/yet"), 0) << "the parent's free space, down to the current folder";
    EXPECT_GT(FREEMEMORY(), 0);
}

TEST(DRYRUN, PrintsTheEstimateAndWritesNothing)
{
    SCRATCHDIR dir;
    fs::create_directory("used");
    WRITEALL("used/pec40.txt", "an older run's");
    for (const char *args : {"--dry-run", "--orders 16:2,14:6,12:12,10 --dry-run --out new",
                             "--dry-run --degree 99 --orders 6 --out used", "--orders 20 --degree 40 --dry-run"}) {
        std::string out, err;
        ASSERT_EQ(RUNCOMMAND(std::string(DISTURBEXE()) + " " + args, out, err), 0) << args << err;
        EXPECT_EQ(err, "") << args;
        for (const char *s : {"disturb --dry-run: degree ", "  terms       pec ", "  memory      ", "  disk        ",
                              "  time        ", "nothing written\n"})
            EXPECT_NE(out.find(s), std::string::npos) << args << ": " << s << "\n" << out;
        EXPECT_FALSE(fs::exists("new")) << args;
        EXPECT_EQ(READALL("used/pec40.txt"), "an older run's") << args;
        size_t entries = 0;
        for (const auto &e : fs::directory_iterator(".")) entries += e.path().filename() != "used";
        EXPECT_EQ(entries, 0u) << args;
    }
}

// The sanitizers reserve far more address space than this limit, so their builds leave this out.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(DRYRUN, ARunBeyondTheMemoryLimitIsRefusedBeforeItTouchesTheFolder)
{
    // The run of the complaint: 4.3 GB written in 51 s before memory ran out. Under an address-space
    // limit of 4 GB it is refused at once, naming the figures; a small run under the same limit runs.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' shadow memory does not start under an address-space limit";
#endif
    SCRATCHDIR dir;
    std::string out, err;
    EXPECT_EQ(RUNCOMMAND("ulimit -v 4000000; " + std::string(DISTURBEXE()) + " --orders 20 --degree 40 --out big", out,
                         err),
              2)
        << err;
    EXPECT_NE(err.find("disturb: the run is estimated too large for this machine: it "), std::string::npos) << err;
    EXPECT_NE(err.find("of memory, 4.1 GB is available"), std::string::npos) << err;
    EXPECT_FALSE(fs::exists("big"));
    EXPECT_EQ(RUNCOMMAND("ulimit -v 4000000; " + std::string(DISTURBEXE()) + " --orders 4 --degree 3 --out small", out,
                         err),
              0)
        << err;
}
#endif
