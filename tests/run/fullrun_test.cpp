// The complete run of the built program in a scratch folder: exit status, the 84 files with their head
// lines, column layout and reference counts, the console lines; and numerically every "puf" file
// against (1/r')(r/r')^n P_n(cos H) and their sum against 1/Delta.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <vector>

#include "seriesmath.h"
#include "store/unallvar.h"
#include "store/unrowpow.h"
#include "testsupport.h"
#include "text/unrowtxt.h"

namespace {

// Term counts of a reference run, line 2 of each file: pec, pol, puf for n = 0..27.
const int32_t REFCOUNTS[28][3] = {
    {31, 1, 31},        {481, 5955, 5398}, {481, 7216, 13746}, {222, 8339, 8598},  {250, 8159, 11318},
    {254, 15000, 14776}, {254, 14639, 18871}, {110, 5291, 5376}, {110, 5271, 5927},  {110, 6810, 6669},
    {110, 6790, 7656},  {110, 8329, 8414}, {110, 8309, 8855},  {38, 1696, 1662},   {38, 1716, 1837},
    {38, 1951, 1957},   {38, 1971, 2052},  {38, 2206, 2172},   {38, 2226, 2331},   {38, 2461, 2467},
    {38, 2481, 2562},   {38, 2716, 2682},  {38, 2736, 2857},   {38, 2971, 2977},   {38, 2991, 3072},
    {38, 3226, 3192},   {38, 3246, 3367},  {38, 3481, 3487}};
const char *const PREFIXES[3] = {"pec", "pol", "puf"};

const char TITLELINE[] = "                             e   s   e'  s'  a   a'   l   g   h   l'  g'  h' f";

// Lines ended by CR LF; false when a line end is missing or a bare LF or CR occurs.
bool SPLITCRLF(const std::string &text, std::vector<std::string> &lines)
{
    lines.clear();
    size_t p = 0;
    while (p < text.size()) {
        size_t q = text.find("\r\n", p);
        if (q == std::string::npos) return false;
        std::string l = text.substr(p, q - p);
        if (l.find_first_of("\r\n") != std::string::npos) return false;
        lines.push_back(l);
        p = q + 2;
    }
    return true;
}

// A 4-character field: blanks, then a signed decimal.
bool INTFIELD(const std::string &f)
{
    static const std::regex R(" *-?[0-9]+");
    return f.size() == 4 && std::regex_match(f, R);
}

// The term line: a blank, the amplitude (blank, blank or '-', digit, '.', 16 digits, 'e', sign, two
// digits), a blank, six powers in 4 columns each, a blank, six multipliers in 4 columns, two blanks, C or S.
bool TERMLINEOK(const std::string &l)
{
    static const std::regex AMP("  [ -][0-9]\\.[0-9]{16}e[+-][0-9]{2}");
    if (l.size() != 78 || !std::regex_match(l.substr(0, 25), AMP) || l[25] != ' ' || l[50] != ' ') return false;
    for (int i = 0; i < 6; ++i)
        if (!INTFIELD(l.substr(26 + 4 * i, 4)) || !INTFIELD(l.substr(51 + 4 * i, 4))) return false;
    return l.substr(75, 2) == "  " && (l[77] == 'C' || l[77] == 'S');
}

std::string COUNTLINE(int32_t count, int order)
{
    char b[96];
    std::snprintf(b, sizeof b, "%11s%10d%4d    number of terms and maximum power", "", count, order);
    return b;
}

} // namespace

// The program runs once in a scratch folder; its files and output are shared by all tests here.
class FULLRUN : public testing::Test {
protected:
    static std::unique_ptr<SCRATCHDIR> DIR;
    static int STATUS;
    static std::string OUT, ERR;
    static std::map<std::string, std::string> FILES;
    static std::vector<std::vector<TROWVAR>> SERIES[3];
    static void SetUpTestSuite()
    {
        DIR = std::make_unique<SCRATCHDIR>();
        STATUS = RUNCOMMAND(DISTURBEXE(), OUT, ERR);
        for (const auto &e : std::filesystem::directory_iterator("."))
            FILES[e.path().filename().string()] = READALL(e.path().string());
        FRESHSTORE();
        if (STATUS != 0) return;
        for (int k = 0; k < 3; ++k) {
            for (int n = 0; n <= 27; ++n) {
                REATXTFILE(TXTFILENAME((uint8_t)n, PREFIXES[k]), MECONE, ROWONE);
                SERIES[k].push_back(SERIESOF(MECONE, ROWONE));
            }
        }
    }
    static void TearDownTestSuite() { DIR.reset(); }
};
std::unique_ptr<SCRATCHDIR> FULLRUN::DIR;
int FULLRUN::STATUS;
std::string FULLRUN::OUT, FULLRUN::ERR;
std::map<std::string, std::string> FULLRUN::FILES;
std::vector<std::vector<TROWVAR>> FULLRUN::SERIES[3];

TEST_F(FULLRUN, EndsWithStatusZeroAndWrites84FilesAnd192ConsoleLines)
{
    EXPECT_EQ(STATUS, 0);
    EXPECT_EQ(ERR, "");
    std::vector<std::string> want;
    for (const char *p : PREFIXES)
        for (int n = 0; n <= 27; ++n) want.push_back(TXTFILENAME((uint8_t)n, p));
    std::sort(want.begin(), want.end());
    std::vector<std::string> got;
    for (const auto &f : FILES) got.push_back(f.first);
    EXPECT_EQ(got, want);
    EXPECT_EQ(std::count(OUT.begin(), OUT.end(), '\n'), 192);
    EXPECT_EQ(OUT.find('\r'), std::string::npos) << "console lines end in LF alone";
    // Each stage opens with an empty line and the stamp; the last line is the running total.
    EXPECT_EQ(OUT.rfind("\nfor n= 27 there are 3487 terms sum 154309 terms ", OUT.size()), OUT.rfind("\nfor n="));
}

// FNV-1a, 64 bits, continued from H.
uint64_t FNV1A(const std::string &data, uint64_t H = 0xcbf29ce484222325ull)
{
    for (unsigned char c : data) H = (H ^ c) * 0x100000001b3ull;
    return H;
}

TEST_F(FULLRUN, FilesAndConsoleAreThoseOfTheReferenceRunToTheLastDigit)
{
    // Digests of the run of commit 4157f2e: lines 2 onward of pec00..27, pol00..27, puf00..27 in that
    // order, and the console with every clock stamp masked. Any change of a digit, a term's place or a
    // console line, from the arithmetic to the rounding mode, shows here.
    uint64_t files = 0xcbf29ce484222325ull;
    for (const char *p : PREFIXES)
        for (int n = 0; n <= 27; ++n) {
            const std::string &f = FILES[TXTFILENAME((uint8_t)n, p)];
            files = FNV1A(f.substr(std::min(f.size(), f.find('\n') + 1)), files);
        }
    static const std::regex STAMP("[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}  [0-9]{2}h[0-9]{2}m[0-9]{2}s");
    EXPECT_EQ(files, 0xe47d54f1cd8d6aaaull);
    EXPECT_EQ(FNV1A(std::regex_replace(OUT, STAMP, "STAMP")), 0xe4baf9b0316b436eull);
}

TEST_F(FULLRUN, EveryFileHasItsHeadLinesAndTermLinesInTheirColumns)
{
    ASSERT_EQ(STATUS, 0);
    const std::regex STAMPLINE("    [0-9]{2}\\.[0-9]{2}\\.[0-9]{4}  [0-9]{2}h[0-9]{2}m[0-9]{2}s    expression (.*)");
    for (int k = 0; k < 3; ++k) {
        for (int n = 0; n <= 27; ++n) {
            const std::string name = TXTFILENAME((uint8_t)n, PREFIXES[k]);
            SCOPED_TRACE(name);
            std::vector<std::string> lines;
            ASSERT_TRUE(SPLITCRLF(FILES[name], lines)) << "every line ends in CR LF";
            ASSERT_GE(lines.size(), 3u);
            std::smatch m;
            ASSERT_TRUE(std::regex_match(lines[0], m, STAMPLINE)) << lines[0];
            EXPECT_EQ(m[1].str(), STRFORMUL((uint8_t)n, PREFIXES[k]));
            const int32_t count = (int32_t)lines.size() - 3;
            EXPECT_EQ(count, REFCOUNTS[n][k]);
            EXPECT_EQ(lines[1], COUNTLINE(count, TOGETMAXSUM((uint8_t)n))) << "count equals the term lines";
            EXPECT_EQ(lines[2], TITLELINE);
            int bad = 0;
            for (size_t i = 3; i < lines.size(); ++i)
                if (!TERMLINEOK(lines[i]) && bad++ < 3) ADD_FAILURE() << "line " << i + 1 << ": '" << lines[i] << "'";
            EXPECT_EQ(bad, 0);
        }
    }
}

namespace {

using CPLX = std::complex<long double>;

// The error of the puf series of degree n at a point and its tolerance (TOLERANCE in seriesmath.h).
// The removed terms allowed are as many as the product and both its factors keep; each is worth a
// factor a^n / a'^(n+1) = 0.5^n less, since every term of degree n carries it.
struct TPUF {
    long double ERR, TOL;
};

TPUF CHECKPUF(int n, const std::vector<std::vector<TROWVAR>> *S, long double t, const TPOINT &X)
{
    const TVALUE V = SERIESVALUE(S[2][n], X);
    const long double f0 = PUFVALUE<long double>(n, X.MEC[0], X.MEC[1], X.MEC[2], X.MEC[3], 0.5L, 1.0L, X.ANG);
    auto f = [&](CPLX z) {
        const CPLX q = z / t;
        return PUFVALUE<CPLX>(n, q * X.MEC[0], q * X.MEC[1], q * X.MEC[2], q * X.MEC[3], 0.5L, 1.0L, X.ANG);
    };
    const long double NT = std::ldexp((long double)(S[0][n].size() + S[1][n].size() + S[2][n].size()), -n);
    return {std::fabs(V.V - f0), TOLERANCE(f, t, TOGETMAXSUM((uint8_t)n), NT, V.ABS)};
}

} // namespace

TEST_F(FULLRUN, EachPufFileIsTheTermOfDegreeNOfTheReciprocalDistance)
{
    ASSERT_EQ(STATUS, 0);
    std::mt19937_64 G(27);
    for (long double t : {0.01L, 0.03L, 0.05L}) {
        for (const TRAY &Y : TESTRAYS) {
            const TPOINT X = RAYPOINT(Y, t, G);
            for (int n = 0; n <= 27; ++n) {
                const TPUF c = CHECKPUF(n, SERIES, t, X);
                EXPECT_LE(c.ERR, c.TOL) << "puf" << n << " at t " << t;
            }
        }
    }
}

// The 28 terms together against 1/Delta = 1/sqrt(r^2 + r'^2 - 2 r r' cos H), a = 0.5, a' = 1. Beyond
// the tolerances of the terms, the degrees above 27 are missing: with rho = r/r' and |P_n| <= 1 they
// sum to at most (1/r') rho^28 / (1 - rho).
TEST_F(FULLRUN, SumOfAllPufFilesIsTheReciprocalDistance)
{
    ASSERT_EQ(STATUS, 0);
    std::mt19937_64 G(1);
    for (long double t : {0.01L, 0.05L}) {
        for (const TRAY &Y : TESTRAYS) {
            const TPOINT X = RAYPOINT(Y, t, G);
            long double sum = 0, tol = 0;
            for (int n = 0; n <= 27; ++n) {
                sum += SERIESVALUE(SERIES[2][n], X).V;
                tol += CHECKPUF(n, SERIES, t, X).TOL;
            }
            const auto A = ORBIT<long double>(X.MEC[0], X.MEC[1], X.ANG[0], X.ANG[1], X.ANG[2]);
            const auto B = ORBIT<long double>(X.MEC[2], X.MEC[3], X.ANG[3], X.ANG[4], X.ANG[5]);
            const long double r = 0.5L * A.RDIVA, rp = B.RDIVA, rho = r / rp;
            tol += std::pow(rho, 28.0L) / (1 - rho) / rp;
            const long double exact = PUFVALUE<long double>(-1, X.MEC[0], X.MEC[1], X.MEC[2], X.MEC[3], 0.5L, 1.0L, X.ANG);
            EXPECT_NEAR(sum, exact, tol) << "t " << t;
        }
    }
}

// The README and docs/ show lines of a run: the head and two terms of pec05.txt, and one product's
// summary line on the console. Each must stand in them and be a line of this run (the head line's
// clock stamp aside), at its place where one is given, so that neither can drift from the other.
TEST_F(FULLRUN, ReadmeExamplesAreLinesOfTheRun)
{
    ASSERT_EQ(STATUS, 0);
    const std::string readme = USERDOCUMENTSTEXT();
    ASSERT_NE(readme.find("# disturb"), std::string::npos) << "cannot read " << DISTURB_SOURCE_DIR "/README.md";
    const std::regex STAMP("[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}  [0-9]{2}h[0-9]{2}m[0-9]{2}s");
    auto masked = [&](const std::string &l) { return std::regex_replace(l, STAMP, "DD.MM.YYYY  HHhMMmSSs"); };
    const struct {
        const char *FILE;  // "" for the console
        size_t AT;         // its line number, or 0 for anywhere
        std::string LINE;
    } cases[] = {
        {"pec05.txt", 1, "    21.12.2024  01h58m07s    expression (1/r')*(r/r')^05"},
        {"pec05.txt", 2, "                  254   8    number of terms and maximum power"},
        {"pec05.txt", 3, TITLELINE},
        {"pec05.txt", 4, "   1.0000000000000000e+00    0   0   0   0   5  -6    0   0   0   0   0   0  C"},
        {"pec05.txt", 0, "   7.5000000000000000e+00    2   0   1   0   5  -6    2   0   0  -1   0   0  C"},
        {"", 0, "to multiply  7216 terms * 481 terms = 13746 terms  power = 10"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(*c.FILE ? c.FILE : "console") + ": " + c.LINE);
        EXPECT_NE(readme.find(c.LINE), std::string::npos) << "not in the README or docs/";
        std::vector<std::string> lines;
        if (*c.FILE != '\0') {
            ASSERT_TRUE(SPLITCRLF(FILES[c.FILE], lines));
        } else {
            for (size_t b = 0, e; b < OUT.size(); b = e + 1) {
                e = OUT.find('\n', b);
                if (e == std::string::npos) e = OUT.size();
                lines.push_back(OUT.substr(b, e - b));
            }
        }
        for (std::string &l : lines) l = masked(l);
        const std::string want = masked(c.LINE);
        if (c.AT != 0) {
            ASSERT_GE(lines.size(), c.AT);
            EXPECT_EQ(lines[c.AT - 1], want);
        } else {
            EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << "not a line of the run";
        }
    }
}

namespace {

// Digest of a run with ARGS in a scratch folder: lines 2 onward of every series file, in name order,
// then the console with its clock stamps masked and its progress lines left out (both depend on
// time). Empty when the run failed.
std::string RUNDIGEST(const std::string &ARGS)
{
    SCRATCHDIR dir;
    std::string out, err;
    if (RUNCOMMAND(std::string(DISTURBEXE()) + " " + ARGS, out, err) != 0 || !err.empty()) return "";
    std::map<std::string, std::string> files;
    // The run record holds the arguments and the clock: only the series files are compared.
    for (const auto &e : std::filesystem::directory_iterator("."))
        if (e.path().filename() != "disturb-run.json") files[e.path().filename().string()] = READALL(e.path().string());
    uint64_t h = 0xcbf29ce484222325ull;
    for (const auto &f : files) h = FNV1A(f.first + f.second.substr(std::min(f.second.size(), f.second.find('\n') + 1)), h);
    static const std::regex STAMP("[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}  [0-9]{2}h[0-9]{2}m[0-9]{2}s");
    static const std::regex PROGRESS("  [0-9]+ \\* [0-9]+ = [0-9]+   term by term\n");
    const uint64_t c = FNV1A(std::regex_replace(std::regex_replace(out, PROGRESS, ""), STAMP, "STAMP"));
    return std::to_string(files.size()) + " files " + std::to_string(h) + ", console " + std::to_string(c);
}

} // namespace

TEST(RUNTHREADS, EveryThreadCountWritesTheSameBits)
{
    // The run without options and a configured one, whose larger products are divided among threads:
    // the same digest for 1, 2, 3 and 8 threads.
    for (const std::string args : {"", "--orders 12:2,10:6,8:12,6"}) {
        SCOPED_TRACE("options '" + args + "'");
        const std::string one = RUNDIGEST(args + " --threads 1");
        ASSERT_NE(one, "");
        for (int n : {2, 3, 8}) EXPECT_EQ(RUNDIGEST(args + " --threads " + std::to_string(n)), one) << n << " threads";
    }
}

TEST(RUNTHREADS, DegreeNinetyNineAsTheIndexPathWroteIt)
{
    // Powers of a' down to -100 and multipliers past 100: products on wide lanes, packed and divided
    // among threads. The digest is that of commit 77f6ffc, whose products took the index path here.
    const std::string want = "300 files 9564364565666361697, console 10543857636842040455";
    for (int n : {1, 3, 15}) EXPECT_EQ(RUNDIGEST("--degree 99 --orders 4 --threads " + std::to_string(n)), want) << n << " threads";
}
