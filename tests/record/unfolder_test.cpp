// A folder holds one run: what a new run removes before it writes, and the stamps of two runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "record/unfolder.h"
#include "testsupport.h"

namespace fs = std::filesystem;

// Fills a scratch folder with series files, the record and look-alike names, has it cleared for
// several degrees, and checks both the returned list and what is left on disk. The second test
// reads the stamps of series files back as numbers.
TEST(CLEARSTALE, RemovesTheHigherDegreesAndTheRecordAndNothingElse)
{
    const std::vector<std::string> here = {"pec00.txt", "pol00.txt", "pol01.txt", "pol02.txt", "puf00.txt",
                                           "puf02.txt", "pec100.txt", "disturb-run.json", "disturb-run.json.tmp",
                                           "notes.txt", "pec03.txt.bak", "Pec03.txt", "pec3.txt", "peca3.txt",
                                           "pec005.txt", "pol256.txt"};
    // The lists are compared as vectors, so their order counts: ascending by name, though the
    // files are created in another order. Degree 0 keeps pol01.txt, so it removes the same files
    // as degree 1.
    const struct { int M; std::vector<std::string> removed; } cases[] = {
        {0, {"disturb-run.json", "disturb-run.json.tmp", "pec100.txt", "pol02.txt", "puf02.txt"}},
        {1, {"disturb-run.json", "disturb-run.json.tmp", "pec100.txt", "pol02.txt", "puf02.txt"}},
        {2, {"disturb-run.json", "disturb-run.json.tmp", "pec100.txt"}},
        {99, {"disturb-run.json", "disturb-run.json.tmp", "pec100.txt"}},
    };
    for (const auto &c : cases) {
        SCRATCHDIR dir;
        fs::create_directory("o");
        for (const std::string &n : here) WRITEALL("o/" + n, "x");
        EXPECT_EQ(CLEARSTALE("o", c.M), c.removed) << c.M;
        std::set<std::string> left;
        for (const auto &e : fs::directory_iterator("o")) left.insert(e.path().filename().string());
        for (const std::string &n : here) {
            const bool gone = std::find(c.removed.begin(), c.removed.end(), n) != c.removed.end();
            EXPECT_EQ(left.count(n) == 0, gone) << c.M << " " << n;
        }
        // The current folder too.
        fs::current_path("o");
        // The first call has already taken the stale names away, so a second one finds nothing.
        EXPECT_TRUE(CLEARSTALE("", c.M).empty()) << c.M;
    }
}

TEST(FOLDERFILES, ReadsTheStampOfEachSeriesFile)
{
    SCRATCHDIR dir;
    WRITEALL("pec00.txt", "    21.12.2024  01h58m07s    expression x\r\nrest");
    WRITEALL("pol00.txt", "garbage\r\n");
    WRITEALL("puf00.txt", "");
    // A good stamp under a name that is no series file: the count below stays three.
    WRITEALL("other.txt", "    21.12.2024  01h58m07s\r\n");
    const std::vector<TFOLDERFILE> f = FOLDERFILES(".");
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].NAME, "pec00.txt");
    // Day, month, year and time become one number, year first, so a later stamp is a larger
    // number.
    EXPECT_EQ(f[0].STAMP, 20241221015807LL);
    EXPECT_EQ(f[1].STAMP, -1);
    EXPECT_EQ(f[2].STAMP, -1);
    // A stamp of -1 does not count as a second run beside the one that was read.
    EXPECT_TRUE(MIXEDSTAMPS(f).empty());
}
