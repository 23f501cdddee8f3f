// The program disturb-laplace: its arguments, its outputs, the example of the notes (the 2:1 terms at
// alpha = 0.63), the comparison with a run, and its faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "testsupport.h"

namespace {

int LAPLACE(const std::string &args, std::string &out, std::string &err)
{
    return RUNCOMMAND(std::string("'") + DISTURB_LAPLACE_EXE + "' " + args, out, err);
}

TEST(LAPLACEMAIN, BadArgumentsStopWithStatusTwo)
{
    struct {
        const char *ARGS, *SAYS;
    } const bad[] = {
        {"--max-power 19", "--max-power"},         {"--max-power x", "--max-power"},
        {"--part sideways", "--part"},             {"--alpha 1", "--alpha"},
        {"--alpha 0", "--alpha"},                  {"--alpha", "needs a value"},
        {"--jmax 3", "want --alpha"},              {"--csv --json", "exclude"},
        {"--verify-against /x --csv", "--verify-against takes"}, {"--bogus", "unknown argument"},
        {"--threads 0", "--threads"},              {"--alpha 0.5 --j x", "--j"},
        {"--max-power 3 --max-power 4", "given twice"}, {"--sin=1", "takes no value"},
        {"--jmax 3 --j 2 --alpha 0.5", "exclude"},    {"some-folder", "no operand"},
        {"--secular --alpha 0.5 --jmax 3", "--secular fixes j = 0"},
    };
    for (const auto &b : bad) {
        std::string out, err;
        EXPECT_EQ(LAPLACE(b.ARGS, out, err), 2) << b.ARGS;
        EXPECT_NE(err.find(b.SAYS), std::string::npos) << b.ARGS << ": " << err;
        EXPECT_EQ(err.rfind("disturb-laplace: ", 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

TEST(LAPLACEMAIN, AFolderThatIsNoRunIsBadInput)
{
    std::string out, err;
    EXPECT_EQ(LAPLACE("--verify-against /nonexistent-folder-of-disturb-laplace", out, err), 2);
    EXPECT_NE(err.find("disturb-laplace: cannot read the folder '/nonexistent-folder-of-disturb-laplace'"), std::string::npos)
        << err;
}

TEST(LAPLACEMAIN, HelpAndVersion)
{
    std::string out, err;
    EXPECT_EQ(LAPLACE("--help", out, err), 0);
    EXPECT_NE(out.find("usage: disturb-laplace"), std::string::npos);
    EXPECT_EQ(LAPLACE("--version", out, err), 0);
    EXPECT_EQ(out.rfind("disturb-laplace ", 0), 0u);
}

TEST(LAPLACEMAIN, TheTwoToOneTermsAtAlpha063)
{
    // e' cos(2 lambda' - lambda - varpi'): direct 1.68850; with the inner body's indirect part added, 1.68850 - 2 alpha.
    // The outer body's R' adds -1/(2 alpha^2) instead.
    struct {
        const char *PART;
        double VALUE;
    } const rows[] = {{"direct", 1.68850}, {"inner", 1.68850 - 2 * 0.63}, {"outer", 1.68850 - 1 / (2 * 0.63 * 0.63)}};
    for (const auto &r : rows) {
        std::string out, err;
        ASSERT_EQ(LAPLACE(std::string("--max-power 1 --alpha 0.63 --j 2 --part ") + r.PART, out, err), 0) << err;
        std::istringstream in(out);
        std::string line, found;
        while (std::getline(in, line))
            if (line.find("e' cos(2 lambda' - lambda - varpi')") != std::string::npos) found = line;
        ASSERT_FALSE(found.empty()) << r.PART << ": " << out;
        EXPECT_NEAR(std::stod(found), r.VALUE, 5e-6) << r.PART << ": " << out;
    }
}

TEST(LAPLACEMAIN, TheSecularPart)
{
    // At power 2: 1, e^2, e e' cos(varpi' - varpi), sigma^2, sigma sigma' cos(Omega' - Omega), e'^2,
    // sigma'^2; the sigma^2 term is -4 times the e^2 term (alpha b_(3/2)^(1) twice over).
    std::string out, err;
    ASSERT_EQ(LAPLACE("--max-power 2 --secular --alpha 0.63", out, err), 0) << err;
    std::istringstream in(out);
    std::string line;
    std::map<std::string, double> v;
    std::getline(in, line);
    while (std::getline(in, line)) v[line.substr(30)] = std::stod(line);
    EXPECT_EQ(v.size(), 7u) << out;
    EXPECT_NEAR(v["sigma^2"], -4 * v["e^2"], 1e-18);
    EXPECT_NEAR(v["sigma sigma' cos(Omega' - Omega)"], 8 * v["e^2"], 1e-18);
    EXPECT_EQ(v["e'^2"], v["e^2"]);
}

TEST(LAPLACEMAIN, TheThreeFormsOfTheOutput)
{
    std::string text, csv, json, err;
    ASSERT_EQ(LAPLACE("--max-power 3", text, err), 0);
    ASSERT_EQ(LAPLACE("--max-power 3 --csv", csv, err), 0);
    ASSERT_EQ(LAPLACE("--max-power 3 --json", json, err), 0);
    EXPECT_NE(text.find("e cos(j lambda' + (1 - j) lambda - varpi)\n  [-j - 1/2 alpha D] b_{1/2}^(j)\n"), std::string::npos);
    // Every CSV row has its 17 fields; the terms of the text are the rows of the CSV.
    std::istringstream in(csv);
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line[0] == '#' || line.rfind("pow_e,", 0) == 0) continue;
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), 16) << line;
        ++rows;
    }
    EXPECT_GT(rows, 100);
    EXPECT_NE(csv.find("\n1,0,0,0,0,-1,0,0,1,b,1,0,1,1,0,,-1/2\n"), std::string::npos);
    EXPECT_EQ(std::count(json.begin(), json.end(), '{'), std::count(json.begin(), json.end(), '}'));
    EXPECT_EQ(std::count(json.begin(), json.end(), '['), std::count(json.begin(), json.end(), ']'));
    EXPECT_NE(json.find("\"c\": \"-1/2\""), std::string::npos);
}

TEST(LAPLACEMAIN, TheVerdictOfTheComparison)
{
    std::string t = (std::filesystem::temp_directory_path() / "disturb-laplace-main-XXXXXX").string();
    ASSERT_NE(mkdtemp(t.data()), nullptr);
    std::string out, err;
    ASSERT_EQ(RUNCOMMAND(std::string("'") + DISTURBEXE() + "' --degree 8 --orders 3 --cut 0 --out '" + t + "/a'", out, err), 0);
    EXPECT_EQ(LAPLACE("--verify-against='" + t + "/a'", out, err), 0) << out << err;
    EXPECT_NE(out.find("every coefficient agrees"), std::string::npos);
    EXPECT_NE(out.find("\ncut: 0 (run record)\n"), std::string::npos) << out;
    ASSERT_EQ(RUNCOMMAND(std::string("'") + DISTURBEXE() + "' --degree 8 --orders 3 --cut 1e-1 --out '" + t + "/b'", out, err), 0);
    EXPECT_EQ(LAPLACE("--verify-against '" + t + "/b'", out, err), 1) << out << err;
    EXPECT_NE(out.find("some coefficients DIFFER"), std::string::npos);
    EXPECT_NE(out.find("\ncut: 1e-1 (run record): it removes real terms"), std::string::npos) << out;
    std::filesystem::remove_all(t);
}

TEST(LAPLACEMAIN, AnOutputThatCannotBeWrittenIsAFault)
{
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    std::string out, err;
    // The standard error of the inner shell goes to the outer one's file; standard output to /dev/full.
    EXPECT_EQ(RUNCOMMAND(std::string("sh -c \"'") + DISTURB_LAPLACE_EXE + "' --max-power 2 >/dev/full\"", out, err), 1);
    EXPECT_NE(err.find("disturb-laplace: output: cannot write standard output"), std::string::npos) << err;
}

} // namespace
