// The run record: what a run writes about itself, read back and proved against the folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

#include "record/unrunrec.h"
#include "store/unallvar.h"
#include "text/unheld.h"
#include "text/unrowtxt.h"
#include "testsupport.h"

namespace fs = std::filesystem;

namespace {

// The digest of a file by sha256sum, the tool a user confirms the record with.
std::string SHA256SUM(const std::string &path, bool body)
{
    std::string out, err;
    // With body set, tail starts at the second line, which leaves out the stamp line. Both forms
    // read standard input, so the output starts with the digest itself, 64 hex digits.
    const std::string cmd = body ? "tail -n +2 '" + path + "' | sha256sum" : "sha256sum < '" + path + "'";
    // The empty string equals no digest, so a failed command shows up as a mismatch in the
    // caller's comparison.
    if (RUNCOMMAND(cmd, out, err) != 0) return "";
    return out.substr(0, 64);
}

// A record of two files, as a run of degree 0 would never write it but every field filled.
TRUNREC SAMPLEREC()
{
    TRUNREC R;
    R.VERSION = "1.0.0";
    R.ARGUMENTS = {"--degree", "1", "--orders", "6:0,4", "--cut", "1e-12"};
    R.DEGREE = 1;
    // ORDERS and ORDEROFDEGREE must agree, as the reader compares them: "6:0,4" gives order 6 up
    // to degree 0 and 4 after it, hence {6, 4}. The two files below carry the same orders.
    R.ORDERS = "6:0,4";
    R.ORDEROFDEGREE = {6, 4};
    R.CUT = "1e-12";
    R.THREADS = 2;
    R.START = "2026-12-25T17:40:00Z";
    R.END = "2026-12-25T17:40:01Z";
    R.LDDIGITS = 64;
    R.LDMAXEXP = 16384;
    // Each digest is a run of one character of its own, so a test can find and alter a single one
    // in the text.
    R.FILES.push_back({"pec00.txt", "pec", 0, 6, 7, std::string(64, 'a'), std::string(64, 'b')});
    R.FILES.push_back({"puf01.txt", "puf", 1, 4, 135, std::string(64, 'c'), std::string(64, '0')});
    return R;
}

std::string REPLACED(std::string text, const std::string &from, const std::string &to)
{
    // Only the first match is replaced. A pattern that is not found fails the test here, since the
    // caller would otherwise go on with unaltered text and prove nothing.
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

} // namespace

TEST(RUNREC, ASmallRunRecordsEveryFieldAndTheDigestsOfItsFiles)
{
    SCRATCHDIR dir;
    std::string out, err;
    ASSERT_EQ(RUNCOMMAND(std::string(DISTURBEXE()) + " --degree 2 --orders 4 --cut 1e-12 --threads 2 --out o", out, err), 0)
        << err;
    const std::string text = READALL("o/disturb-run.json");
    ASSERT_FALSE(text.empty());
    EXPECT_FALSE(fs::exists("o/disturb-run.json.tmp"));
    // The keys in the agreed order.
    size_t last = 0;
    for (const char *key : {"\"program\"", "\"version\"", "\"arguments\"", "\"options\"", "\"degree\"", "\"orders\"",
                            "\"order_of_degree\"", "\"cut\"", "\"threads\"", "\"start\"", "\"end\"", "\"host\"",
                            "\"files\""}) {
        // Each search starts where the previous key was found, so a key that stands too early is
        // not found. The quotes belong to the pattern, which keeps the argument "--degree" from
        // passing for the key "degree".
        const size_t at = text.find(key, last);
        EXPECT_NE(at, std::string::npos) << key << " in order";
        if (at != std::string::npos) last = at;
    }
    // The checks above need only the text and run in every build; those below need the reader.
    if (!RUNRECREADS) GTEST_SKIP() << "built without nlohmann-json: the record is not read back";
    TRUNREC R;
    ASSERT_TRUE(READRUNREC("o", R));
    EXPECT_EQ(R.PROGRAM, "disturb");
    EXPECT_EQ(R.VERSION, "1.0.0");
    EXPECT_EQ(R.ARGUMENTS, (std::vector<std::string>{"--degree", "2", "--orders", "4", "--cut", "1e-12", "--threads",
                                                     "2", "--out", "o"}));
    EXPECT_EQ(R.DEGREE, 2);
    EXPECT_EQ(R.ORDERS, "4");
    // One entry for each degree from 0 to 2, all at the single order given.
    EXPECT_EQ(R.ORDEROFDEGREE, (std::vector<int>{4, 4, 4}));
    EXPECT_EQ(R.CUT, "1e-12");
    EXPECT_EQ(R.THREADS, 2);
    const std::regex ISO("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z");
    EXPECT_TRUE(std::regex_match(R.START, ISO)) << R.START;
    EXPECT_TRUE(std::regex_match(R.END, ISO)) << R.END;
    // Fixed-width UTC times sort as text in the order of time. Equality is allowed because a small
    // run can start and end within one second.
    EXPECT_LE(R.START, R.END);
    EXPECT_EQ(R.LDDIGITS, 64);
    EXPECT_EQ(R.LDMAXEXP, 16384);
    const std::vector<std::string> names = {"pec00.txt", "pec01.txt", "pec02.txt", "pol00.txt", "pol01.txt",
                                            "pol02.txt", "puf00.txt", "puf01.txt", "puf02.txt"};
    ASSERT_EQ(R.FILES.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        const TRUNFILE &F = R.FILES[i];
        const std::string path = "o/" + names[i];
        EXPECT_EQ(F.NAME, names[i]);
        EXPECT_EQ(F.KIND, names[i].substr(0, 3));
        // The two digits after the prefix are the degree: "pec02.txt" gives 2.
        EXPECT_EQ(F.DEGREE, std::stoi(names[i].substr(3, 2)));
        EXPECT_EQ(F.ORDER, 4) << F.NAME;
        const std::string file = READALL(path);
        // The count line follows the first CR LF. Its first 21 characters hold the number of
        // terms, padded with blanks on the left, which stoll skips.
        const size_t a = file.find("\r\n");
        EXPECT_EQ(F.TERMS, std::stoll(file.substr(a + 2, 21))) << F.NAME;
        // The expected digests come from an outside tool, so an error in the program's own hashing
        // cannot confirm itself.
        EXPECT_EQ(F.SHA256, SHA256SUM(path, false)) << F.NAME;
        EXPECT_EQ(F.SHA256BODY, SHA256SUM(path, true)) << F.NAME;
    }
    EXPECT_TRUE(VERIFYRUNREC("o", R).empty());
}

TEST(RUNREC, ARunOfDegreeZeroListsTheCosHFileItWrites)
{
    // Degree 0 has four files because pol01.txt comes along. From degree 1 on it is one of the
    // regular files, so degree 1 has 3 * 2 = 6.
    EXPECT_EQ(RUNFILENAMES(0), (std::vector<std::string>{"pec00.txt", "pol00.txt", "pol01.txt", "puf00.txt"}));
    EXPECT_EQ(RUNFILENAMES(1).size(), 6u);
    EXPECT_EQ(RUNFILENAMES(27).back(), "puf27.txt");
}

TEST(RUNREC, ArgumentsOfAnyBytesGiveValidJson)
{
    // Quotes, backslashes, control characters and bytes that are not UTF-8 in an argument: the text
    // stays JSON (python's reader agrees) and reads back as given, a stray byte as U+FFFD.
    const struct { std::string given, read; } cases[] = {
        {"plain", "plain"},
        {"a \"quoted\" \\ path", "a \"quoted\" \\ path"},
        {"two\nlines\tand\x01\x7f", "two\nlines\tand\x01\x7f"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"bad \xff byte", "bad \xef\xbf\xbd byte"},
        {"cut \xc3", "cut \xef\xbf\xbd"},
        {"overlong \xc0\xaf and surrogate \xed\xa0\x80", "overlong \xef\xbf\xbd\xef\xbf\xbd and surrogate "
                                                         "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    };
    SCRATCHDIR dir;
    for (const auto &c : cases) {
        TRUNREC R = SAMPLEREC();
        R.ARGUMENTS = {"--out", c.given};
        const std::string text = RUNRECTEXT(R);
        WRITEALL("r.json", text);
        std::string out, err;
        // Without python3 this check is left out and does not fail the test.
        if (RUNCOMMAND("command -v python3 >/dev/null", out, err) == 0) {
            EXPECT_EQ(RUNCOMMAND("python3 -c 'import json; json.load(open(\"r.json\", encoding=\"utf-8\"))'", out, err),
                      0)
                << c.given << err;
        }
        // Goes on to the next case where the other tests skip, so that python still checks every
        // text in a build without the reader.
        if (!RUNRECREADS) continue;
        TRUNREC B;
        std::string why;
        ASSERT_TRUE(PARSERUNREC(text, B, why)) << c.given << ": " << why;
        // Each stray byte becomes one U+FFFD of its own: the overlong pair c0 af reads back as
        // two, the surrogate ed a0 80 as three.
        EXPECT_EQ(B.ARGUMENTS.at(1), c.read) << c.given;
    }
}

TEST(RUNREC, TheTextReadsBackToTheSameRecord)
{
    if (!RUNRECREADS) GTEST_SKIP() << "built without nlohmann-json";
    const TRUNREC R = SAMPLEREC();
    TRUNREC B;
    std::string why;
    ASSERT_TRUE(PARSERUNREC(RUNRECTEXT(R), B, why)) << why;
    // Comparing the two texts compares every field the record writes, with no list of fields to
    // keep up to date here.
    EXPECT_EQ(RUNRECTEXT(B), RUNRECTEXT(R));
    // Keys may be added later: a reader takes a record with one more.
    ASSERT_TRUE(PARSERUNREC(REPLACED(RUNRECTEXT(R), "\"version\"", "\"later\": [1, {}], \"version\""), B, why)) << why;
}

TEST(RUNREC, MalformedRecordsAreRefusedNamingWhat)
{
    if (!RUNRECREADS) GTEST_SKIP() << "built without nlohmann-json";
    // Most cases alter this one valid text in a single place, so the reason given must come from
    // that change.
    const std::string good = RUNRECTEXT(SAMPLEREC());
    // REPLACED takes the first match, and the options stand before the files, so "degree": 1 hits
    // the option and not the entry of puf01.txt. With [6, 3] the table contradicts "6:0,4", which
    // gives degree 1 the order 4. The largest thread count, 18446744073709551615, does not fit a
    // signed 64-bit number and must be refused, not wrapped.
    const struct { std::string text, why; } cases[] = {
        {"", "parse"},
        {"[1, 2]", "not a JSON object"},
        {good.substr(0, good.size() / 2), "parse"},
        {REPLACED(good, "\"program\": \"disturb\"", "\"program\": \"other\""), "\"program\""},
        {REPLACED(good, "\"version\": \"1.0.0\",", ""), "no \"version\""},
        {REPLACED(good, "\"degree\": 1,", "\"degree\": 100,"), "\"degree\" is 100"},
        {REPLACED(good, "\"degree\": 1,", "\"degree\": \"1\","), "\"degree\" is not a whole number"},
        {REPLACED(good, "\"degree\": 1,", "\"degree\": 1.5,"), "\"degree\" is not a whole number"},
        {REPLACED(good, "[6, 4]", "[6, 4, 4]"), "\"order_of_degree\" has 3 orders"},
        {REPLACED(good, "[6, 4]", "[6, 3]"), "gives degree 1 the order 3"},
        {REPLACED(good, "\"orders\": \"6:0,4\"", "\"orders\": \"4:0,6\""), "\"orders\""},
        {REPLACED(good, "\"cut\": \"1e-12\"", "\"cut\": \"0x1p-40\""), "\"cut\""},
        {REPLACED(good, "\"threads\": 2", "\"threads\": 0"), "\"threads\" is 0"},
        {REPLACED(good, "\"threads\": 2", "\"threads\": 18446744073709551615"), "\"threads\" is"},
        {REPLACED(good, "\"arguments\": [", "\"arguments\": [7, "), "not a string"},
        {REPLACED(good, "\"name\": \"pec00.txt\"", "\"name\": \"notes.txt\""), "not a series file"},
        {REPLACED(good, "\"name\": \"puf01.txt\"", "\"name\": \"pec00.txt\""), "twice"},
        {REPLACED(good, "\"kind\": \"pec\"", "\"kind\": \"pol\""), "kind or degree of pec00.txt"},
        {REPLACED(good, "\"terms\": 7", "\"terms\": -7"), "\"terms\" is -7"},
        {REPLACED(good, std::string(64, 'a'), std::string(63, 'a')), "64 lower-case hex"},
        {REPLACED(good, std::string(64, 'a'), std::string(64, 'A')), "64 lower-case hex"},
        {REPLACED(good, "\"files\": [", "\"files\": [3, "), "not an object"},
    };
    for (const auto &c : cases) {
        TRUNREC B;
        std::string why;
        EXPECT_FALSE(PARSERUNREC(c.text, B, why)) << c.text;
        // Only a fragment of the reason is fixed: enough to show that the right field was blamed,
        // while the rest of the wording stays free.
        EXPECT_NE(why.find(c.why), std::string::npos) << "wanted '" << c.why << "', got '" << why << "'";
    }
}

TEST(RUNREC, AFolderWithoutARecordHasNoneAndABadOneIsBadInput)
{
    SCRATCHDIR dir;
    TRUNREC R;
    // No record is an ordinary answer, false, and not an error; the cases below end the program
    // instead.
    EXPECT_FALSE(READRUNREC(".", R));
    if (!RUNRECREADS) GTEST_SKIP() << "built without nlohmann-json";
    WRITEALL("disturb-run.json", "{\"program\": \"disturb\"");
    // EXPECT_EXIT runs the call in a child process, so the exit does not end the test. Status 2
    // stands for bad input, against status 1 for a failed write in the next test.
    EXPECT_EXIT(READRUNREC(".", R), testing::ExitedWithCode(2), "disturb-run.json: not a run record");
    fs::remove("disturb-run.json");
    // A folder under the record's name must not pass for a missing record.
    fs::create_directory("disturb-run.json");
    EXPECT_EXIT(READRUNREC(".", R), testing::ExitedWithCode(2), "not a regular file");
}

TEST(RUNREC, WritingLeavesTheWholeTextUnderItsNameAndNoTemporary)
{
    SCRATCHDIR dir;
    const TRUNREC R = SAMPLEREC();
    // An older record under the name shows that writing replaces it as a whole.
    WRITEALL("disturb-run.json", "an older record");
    WRITERUNREC(".", R);
    EXPECT_EQ(READALL("disturb-run.json"), RUNRECTEXT(R));
    EXPECT_FALSE(fs::exists("disturb-run.json.tmp"));
    fs::create_directory("ro");
    // Root may write whatever the permission bits say, so the read-only case holds for other users
    // only.
    if (getuid() != 0) {
        fs::permissions("ro", fs::perms::owner_read | fs::perms::owner_exec);
        // The message names the temporary file: that is what gets created first, not the record
        // itself.
        EXPECT_EXIT(WRITERUNREC("ro", R), testing::ExitedWithCode(1), "WRITERUNREC: cannot create ro/disturb-run.json.tmp");
    }
    EXPECT_EXIT(WRITERUNREC("missing", R), testing::ExitedWithCode(1), "cannot create missing/disturb-run.json.tmp");
}

TEST(RUNREC, VerifyNamesEveryChangedMissingOrExtraFile)
{
    SCRATCHDIR dir;
    std::string out, err;
    ASSERT_EQ(RUNCOMMAND(std::string(DISTURBEXE()) + " --degree 2 --orders 4 --out run", out, err), 0) << err;
    // The record is built from the folder and not read from its JSON, so this test also runs in a
    // build without the reader.
    const TRUNREC R = MAKERUNREC("run", "1.0.0", {"--degree", "2", "--orders", "4", "--out", "run"}, 2,
                                 {{4, 255}}, "1e-9", 1, std::time(nullptr));
    EXPECT_TRUE(VERIFYRUNREC("run", R).empty());
    const std::string pol02 = READALL("run/pol02.txt");
    // Each alteration must give exactly the lines listed. A changed count is reported in place of
    // the digest, even when the first line ends in LF. Changing ".20" to ".19" touches the stamp
    // line alone, which the body digest leaves out, so the digest of the whole file has to catch
    // it. The FIFO must be recognised by its type, since opening it to read would wait for a
    // writer.
    const struct {
        const char *what;
        void (*alter)();
        std::vector<std::string> found;
    } cases[] = {
        {"one digit of an amplitude", [] { WRITEALL("run/pol02.txt", REPLACED(READALL("run/pol02.txt"), "e-01", "e-02")); },
         {"pol02.txt is not the file the run wrote: its SHA-256 differs from the run record's"}},
        {"the count line", [] { WRITEALL("run/pol02.txt", REPLACED(READALL("run/pol02.txt"), "180   4", "181   4")); },
         {"pol02.txt has 181 terms, the run record 180"}},
        {"the stamp line only", [] { WRITEALL("run/pol02.txt", REPLACED(READALL("run/pol02.txt"), ".20", ".19")); },
         {"pol02.txt is not the file the run wrote: its SHA-256 differs from the run record's"}},
        {"a missing file", [] { fs::remove("run/pol02.txt"); }, {"pol02.txt is missing: the run record lists it"}},
        {"a FIFO in its place", [] { fs::remove("run/pol02.txt"), mkfifo("run/pol02.txt", 0666); },
         {"run/pol02.txt: not a regular file"}},
        {"an extra series file", [] { fs::copy_file("run/pol02.txt", "run/pol03.txt"); },
         {"pol03.txt is not a file of the run of the record"}},
        {"another file is no series file", [] { WRITEALL("run/notes.txt", "mine"); }, {}},
        {"a name the writer never gives", [] { fs::copy_file("run/pol02.txt", "run/pol002.txt"); }, {}},
        {"line ends turned to LF", [] { WRITEALL("run/pol02.txt", REPLACED(READALL("run/pol02.txt"), "\r\n", "\n")); },
         {"pol02.txt is not the file the run wrote: its SHA-256 differs from the run record's"}},
        {"LF and the count line changed",
         [] { WRITEALL("run/pol02.txt", REPLACED(REPLACED(READALL("run/pol02.txt"), "\r\n", "\n"), "180   4", "181   4")); },
         {"pol02.txt has 181 terms, the run record 180"}},
    };
    for (const auto &c : cases) {
        c.alter();
        // The same lines in the same order however many threads read the files.
        for (int threads : {1, 4}) EXPECT_EQ(VERIFYRUNREC("run", R, threads), c.found) << c.what << ", " << threads << " threads";
        // Removing a name that does not exist is no error, so one cleanup serves all cases.
        // pol02.txt has to go before it is written again: it may be the FIFO, and opening that to
        // write would wait for a reader.
        fs::remove("run/pol02.txt");
        fs::remove("run/pol03.txt");
        fs::remove("run/notes.txt");
        fs::remove("run/pol002.txt");
        WRITEALL("run/pol02.txt", pol02);
    }
}

TEST(RUNREC, TheToolsRefuseAFolderThatDiffersFromItsRecord)
{
    if (!RUNRECREADS) GTEST_SKIP() << "built without nlohmann-json: the tools read no record";
    SCRATCHDIR dir;
    std::string out, err;
    ASSERT_EQ(RUNCOMMAND(std::string(DISTURBEXE()) + " --degree 3 --orders 4 --out run", out, err), 0) << err;
    // An untouched copy from which each case starts, which spares a new run every time.
    fs::copy("run", "good", fs::copy_options::recursive);
    const struct {
        const char *what;
        void (*alter)();
        const char *says;
    } cases[] = {
        {"an altered amplitude", [] { WRITEALL("run/puf02.txt", REPLACED(READALL("run/puf02.txt"), "e-01", "e-02")); },
         "puf02.txt is not the file the run wrote: its SHA-256 differs from the run record's"},
        {"a missing file", [] { fs::remove("run/puf03.txt"); }, "puf03.txt is missing: the run record lists it"},
        {"an extra file", [] { fs::copy_file("run/puf03.txt", "run/puf04.txt"); },
         "puf04.txt is not a file of the run of the record"},
        {"a record that is not JSON", [] { WRITEALL("run/disturb-run.json", "{"); }, "run/disturb-run.json: not a run record"},
    };
    for (const auto &c : cases) {
        // Clearing the folder first also takes away extra files of the case before, which copying
        // over it would leave.
        fs::remove_all("run");
        fs::copy("good", "run", fs::copy_options::recursive);
        c.alter();
        for (const char *tool : {DISTURB_CHECK_EXE, DISTURB_COLLECT_EXE}) {
            EXPECT_EQ(RUNCOMMAND(std::string("'") + tool + "' run", out, err), 2) << c.what << " " << tool;
            EXPECT_NE(err.find(c.says), std::string::npos) << c.what << " " << tool << ": " << err;
            // Nothing on standard output: the folder is refused before a tool prints any result.
            EXPECT_EQ(out, "") << c.what << " " << tool;
        }
    }
    // The folder as the run left it passes both.
    fs::remove_all("run");
    fs::copy("good", "run", fs::copy_options::recursive);
    EXPECT_EQ(RUNCOMMAND(std::string("'") + DISTURB_CHECK_EXE + "' run", out, err), 0) << out << err;
    EXPECT_EQ(err, "");
    // A name the writer never gives is no file of the run for either tool, nor for a new run there.
    fs::copy_file("run/puf02.txt", "run/puf002.txt");
    // Kept to show that the additional file changes nothing in what the check prints.
    const std::string checked = out;
    EXPECT_EQ(RUNCOMMAND(std::string("'") + DISTURB_CHECK_EXE + "' run", out, err), 0) << out << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(out, checked);
    EXPECT_EQ(RUNCOMMAND(std::string("'") + DISTURB_COLLECT_EXE + "' run", out, err), 0) << err;
    EXPECT_EQ(err, "");
    // A run of degree 1 into a folder of degree 3 clears the higher degrees, yet puf002.txt has to
    // survive.
    ASSERT_EQ(RUNCOMMAND(std::string(DISTURBEXE()) + " --degree 1 --orders 4 --out run", out, err), 0) << err;
    EXPECT_TRUE(fs::exists("run/puf002.txt"));
    // The run of degree 1 has changed the folder, so the one of degree 3 is put back first.
    fs::remove_all("run");
    fs::copy("good", "run", fs::copy_options::recursive);
    EXPECT_EQ(RUNCOMMAND(std::string("'") + DISTURB_COLLECT_EXE + "' --json run", out, err), 0) << err;
    // The run was given no cut, so 1e-9 is the value its record holds, and the output says where
    // it was taken from.
    EXPECT_NE(out.find("\"cut\": \"1e-9\",\n  \"cut_from\": \"run record\""), std::string::npos) << out;
}

// The record of a run vouches only for the bytes the run wrote, proven against the digests taken while
// writing: a file read back as written gets its digests; one changed in place after it was written,
// its time set back, stops the run before a record exists.
TEST(RUNREC, TheRecordVouchesOnlyForTheBytesWritten)
{
    SCRATCHDIR dir;
    FRESHSTORE();
    fs::create_directory("run");
    PROVEREADS = true;
    RUNFOLDER = "run";
    // Rows count from 1, so a series of one term lies in ROWTRE[1], and the count passed below is
    // 1.
    ROWTRE[1] = TERM(0.5L, {0, 0, 0, 0, 0, -1}, {0, 0, 0, 0, 0, 0});
    // Prefix and degree are taken from the name: "pol01.txt" is written as "pol" of degree 1. All
    // four files hold the same single term.
    for (const std::string &name : RUNFILENAMES(0)) WRTTXTONE((uint8_t)std::stoi(name.substr(3, 2)), name.substr(0, 3), 1, ROWTRE);
    RUNFOLDER.clear();
    const TRUNREC R = MAKERUNREC("run", "1.0.0", {}, 0, {{10, 255}}, "1e-9", 1, std::time(nullptr));
    ASSERT_EQ(R.FILES.size(), 4u);
    // The order is pec00, pol00, pol01, puf00, so index 2 is pol01.txt.
    EXPECT_EQ(R.FILES[2].NAME, "pol01.txt");
    EXPECT_EQ(R.FILES[2].SHA256, SHA256SUM("run/pol01.txt", false));
    EXPECT_EQ(R.FILES[2].SHA256BODY, SHA256SUM("run/pol01.txt", true));
    struct stat st;
    // The times are taken before the change so that they can be put back after it.
    ASSERT_EQ(stat("run/pol01.txt", &st), 0);
    std::string t = READALL("run/pol01.txt");
    // Alters the last digit before the exponent of the amplitude 0.5. The length stays the same,
    // so the size gives nothing away.
    t[t.find("e-01") - 1] = '1';
    // Mode r+b overwrites the file in place without cutting it, so it remains the same file and is
    // not a new one under the old name.
    std::FILE *f = std::fopen("run/pol01.txt", "r+b");
    std::fwrite(t.data(), 1, t.size(), f);
    std::fclose(f);
    // Access and modification time go back to their old values. The change time cannot be set this
    // way, so that and the bytes are what still differ.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, "run/pol01.txt", times, 0), 0);
    // The same call that succeeded above must now end with status 1 and name the file, before it
    // returns a record.
    EXPECT_EXIT(MAKERUNREC("run", "1.0.0", {}, 0, {{10, 255}}, "1e-9", 1, std::time(nullptr)), testing::ExitedWithCode(1),
                "^disturb: MAKERUNREC: run/pol01.txt: changed since this run wrote it .its bytes are not those written.");
    RELEASEFOLDER();
}
