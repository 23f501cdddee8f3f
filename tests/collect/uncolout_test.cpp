// Selection and output: the option readers, the value and tail bound, the family names, and the CSV
// and JSON of the default run read back by readers of their own against the collected families.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>

#include "collect/uncolout.h"
#include "collect/unfamerr.h"
#include "collectsupport.h"

namespace {

// The default run collected once for this test program.
const TCOLRUN &DEFAULTCOLLECTED()
{
    // Built on the first call and shared by the tests, which must not change it. If the default
    // run failed, the result stays as constructed, and the tests stop at their check for degree
    // 27.
    static TCOLRUN R = [] {
        TCOLRUN r;
        if (!DEFAULTRUN().empty()) COLLECTRUN(DEFAULTRUN(), r);
        return r;
    }();
    return R;
}

// A JSON value, read by a small reader of the test's own.
struct TJSON {
    // Stays 0 when the text ends before a value begins.
    char KIND = 0;  // 'n' number, 's' string, 'a' array, 'o' object, 'b' true/false/null
    long double NUM = 0;
    // Also holds the word itself for true, false and null, so a test can ask for "null".
    std::string STR;
    std::vector<TJSON> ARR;
    std::map<std::string, TJSON> OBJ;
    // A missing key throws instead of reading as an empty value, so a field dropped from the
    // output fails the test. It is const, so it also works on the elements of a const array.
    const TJSON &operator[](const std::string &k) const { return OBJ.at(k); }
};

// Recursive descent with one shared position P: each method starts there and leaves P behind what
// it read. OK only ever falls to false, and reading goes on after a fault, so the caller must
// check OK at the end. Text after the value is not noticed here; the caller compares P with the
// length. T is a reference, so the text must outlive the reader.
struct TJSONREADER {
    const std::string &T;
    size_t P = 0;
    bool OK = true;
    void WS()
    {
        while (P < T.size() && (T[P] == ' ' || T[P] == '\n' || T[P] == '\r' || T[P] == '\t')) ++P;
    }
    // P must be at the opening quote, which is skipped without a look. Behind a backslash the next
    // character is taken as it is: enough for an escaped quote or backslash, while \n would give
    // the letter n.
    std::string STRING()
    {
        std::string s;
        ++P;
        while (P < T.size() && T[P] != '"') {
            if (T[P] == '\\') ++P;
            s += T[P++];
        }
        ++P;
        return s;
    }
    TJSON VALUE()
    {
        WS();
        TJSON v;
        if (P >= T.size()) {
            OK = false;
            return v;
        }
        char c = T[P];
        if (c == '{') {
            v.KIND = 'o';
            ++P;
            WS();
            // The empty object needs its own exit, because the loop below starts by reading a key.
            if (T[P] == '}') {
                ++P;
                return v;
            }
            for (;;) {
                WS();
                std::string k = STRING();
                WS();
                if (T[P++] != ':') OK = false;
                // The call comes back with P just behind the member's value. If a key occurs
                // twice, the later value replaces the earlier one.
                v.OBJ[k] = VALUE();
                WS();
                if (T[P] == ',') {
                    ++P;
                    continue;
                }
                // P moves on even when the bracket is wrong: the fault is recorded in OK and the
                // object ends here.
                if (T[P++] != '}') OK = false;
                return v;
            }
        }
        if (c == '[') {
            v.KIND = 'a';
            ++P;
            WS();
            // As for the object: without this exit the loop would try to read a value at the
            // closing bracket.
            if (T[P] == ']') {
                ++P;
                return v;
            }
            for (;;) {
                v.ARR.push_back(VALUE());
                WS();
                if (T[P] == ',') {
                    ++P;
                    continue;
                }
                if (T[P++] != ']') OK = false;
                return v;
            }
        }
        if (c == '"') {
            v.KIND = 's';
            v.STR = STRING();
            return v;
        }
        // These words are tried before the number, since strtold would find no digits in them and
        // report a fault.
        for (const char *w : {"true", "false", "null"})
            if (T.compare(P, std::strlen(w), w) == 0) {
                v.KIND = 'b';
                v.STR = w;
                P += std::strlen(w);
                return v;
            }
        char *end;
        v.KIND = 'n';
        v.NUM = std::strtold(T.c_str() + P, &end);
        // If nothing was converted, end is still at the start: P does not move, and the missing
        // value is recorded as a fault.
        if (end == T.c_str() + P) OK = false;
        P = end - T.c_str();
        return v;
    }
};

// |a - b| within the rounding of 17 significant digits.
bool SAME17(long double a, long double b)
{
    // The tolerance is relative to b, the expected value. Rounding to 17 digits changes a number
    // by at most 5e-17 of itself, the worst case being just above a power of ten, so 1e-16 leaves
    // a factor of two. For b = 0 only an exact 0 passes.
    return std::fabs(a - b) <= 1e-16L * std::fabs(b);
}

} // namespace

// The sign rule is the one of the collected keys: -2 1 0 1 0 0 and 2 -1 0 -1 0 0 are the same
// cosine and must give the same six numbers. The cases also fix the range, with 255 accepted and
// 256 refused, and allow a leading plus and extra blanks but no commas.
TEST(PARSEARGUMENT, SixMultipliersBroughtToCanonicalSign)
{
    const struct {
        const char *TEXT;
        bool OK;
        int16_t ARG[6];
    } cases[] = {
        {"2 -1 0 -1 0 0", true, {2, -1, 0, -1, 0, 0}},  {"-2 1 0 1 0 0", true, {2, -1, 0, -1, 0, 0}},
        {" 0  0 0 0 1 -1 ", true, {0, 0, 0, 0, 1, -1}}, {"0 0 0 0 -1 1", true, {0, 0, 0, 0, 1, -1}},
        {"0 0 0 0 0 0", true, {0, 0, 0, 0, 0, 0}},      {"+1 -1 0 0 0 0", true, {1, -1, 0, 0, 0, 0}},
        {"255 -255 0 0 0 0", true, {255, -255, 0, 0, 0, 0}},
        {"1 2 3", false, {}},     {"1 2 3 4 5 6 7", false, {}}, {"a b c d e f", false, {}},
        {"1.5 0 0 0 0 0", false, {}}, {"", false, {}},        {"256 0 0 0 0 0", false, {}},
        {"- 0 0 0 0 0", false, {}},   {"1,2,3,4,5,6", false, {}},
    };
    for (const auto &c : cases) {
        // No case expects a 9, so a multiplier that the reader left unset shows up in the
        // comparison.
        int16_t a[6] = {9, 9, 9, 9, 9, 9};
        std::string why;
        ASSERT_EQ(PARSEARGUMENT(c.TEXT, a, why), c.OK) << "'" << c.TEXT << "': " << why;
        if (c.OK)
            for (int i = 0; i < 6; ++i) EXPECT_EQ(a[i], c.ARG[i]) << "'" << c.TEXT << "' multiplier " << i + 1;
        else
            EXPECT_FALSE(why.empty());
    }
}

// Both ends are excluded. nan needs its own case, because it compares false with 0 and with 1 and
// would pass a test that only looks for values outside the range.
TEST(PARSEALPHA, StrictlyBetweenZeroAndOne)
{
    const struct {
        const char *TEXT;
        bool OK;
        long double X;
    } cases[] = {{"0.5", true, 0.5L}, {"1e-3", true, 1e-3L}, {"0.999", true, 0.999L}, {"1", false, 0},
                 {"0", false, 0},     {"-0.1", false, 0},    {"1.5", false, 0},       {"abc", false, 0},
                 {"0.5x", false, 0},  {"nan", false, 0},     {"inf", false, 0},       {"", false, 0}};
    for (const auto &c : cases) {
        long double x = -1;
        std::string why;
        ASSERT_EQ(PARSEALPHA(c.TEXT, x, why), c.OK) << "'" << c.TEXT << "'";
        if (c.OK) {
            // Exact equality, also for 1e-3, which has no finite binary form: the text must be
            // rounded straight to long double. A detour through double would give another number.
            EXPECT_EQ(x, c.X);
        }
    }
}

// The limit itself is allowed: 255 passes and 256 does not. 99999999999 does not fit a 32-bit int
// and must be refused, not wrapped to some smaller number.
TEST(PARSEWHOLE, DigitsOnlyWithinTheLimit)
{
    const struct {
        const char *TEXT;
        bool OK;
        int V;
    } cases[] = {{"0", true, 0}, {"4", true, 4}, {"255", true, 255}, {"256", false, 0}, {"-1", false, 0},
                 {"x", false, 0}, {"", false, 0}, {"1e2", false, 0}, {"99999999999", false, 0}};
    for (const auto &c : cases) {
        int v = -1;
        std::string why;
        ASSERT_EQ(PARSEWHOLE(c.TEXT, 255, v, why), c.OK) << "'" << c.TEXT << "'";
        if (c.OK) {
            EXPECT_EQ(v, c.V);
        }
    }
}

TEST(SELECTED, SecularArgumentAndMaximumPower)
{
    // Each selection but the first sets one condition, so a wrong answer points to that condition;
    // the default one takes every family.
    TCOLSELECT all, sec, arg, low;
    sec.SECULAR = true;
    arg.HASARG = true;
    const int16_t a[6] = {2, -1, 0, -1, 0, 0};
    for (int i = 0; i < 6; ++i) arg.ARG[i] = a[i];
    // The limit is on the sum of the four powers: e e' has 2 and stays, s^2 s' has 3 and goes,
    // though no single power exceeds 2.
    low.MAXPOWER = 2;
    const struct {
        TFAMKEY K;
        // The expected answers of the four selections. Secular means that both lambda multipliers
        // are zero; those of varpi and Omega may be anything, so cos(varpi' - varpi) counts and
        // cos(lambda - varpi) does not.
        bool ALL, SEC, ARG, LOW;
    } cases[] = {
        {KEY({0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}), true, true, false, true},
        {KEY({1, 0, 1, 0}, {0, 0, 1, -1, 0, 0}), true, true, false, true},
        {KEY({1, 0, 0, 0}, {2, -1, 0, -1, 0, 0}), true, false, true, true},
        {KEY({3, 0, 0, 0}, {2, -1, 0, -1, 0, 0}), true, false, true, false},
        {KEY({0, 0, 0, 0}, {0, 1, 0, -1, 0, 0}), true, false, false, true},
        {KEY({0, 2, 0, 1}, {0, 0, 0, 0, 1, -1}), true, true, false, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(SELECTED(cases[i].K, all), cases[i].ALL) << "case " << i;
        EXPECT_EQ(SELECTED(cases[i].K, sec), cases[i].SEC) << "case " << i;
        EXPECT_EQ(SELECTED(cases[i].K, arg), cases[i].ARG) << "case " << i;
        EXPECT_EQ(SELECTED(cases[i].K, low), cases[i].LOW) << "case " << i;
    }
}

TEST(FAMVALUE, PolynomialAtAlphaAndTheTailBound)
{
    // Exact in binary: 1 + 0.25/4 + 2/32 = 1.125.
    EXPECT_EQ(FAMVALUE(TFAMILY{{0, 1.0L}, {2, 0.25L}, {5, 2.0L}}, 0.5L), 1.125L);
    // 8 times 0.5^3 is 1: a family need not start at degree 0.
    EXPECT_EQ(FAMVALUE(TFAMILY{{3, 8.0L}}, 0.5L), 1.0L);
    EXPECT_EQ(FAMVALUE(TFAMILY{}, 0.5L), 0.0L);
    // With m = 27 the formula is 0.5^28 / 0.5 = 2^-27, a power of two, so equality is exact.
    EXPECT_EQ(TAILBOUND(27, 0.5L), std::ldexp(1.0L, -27));
    EXPECT_EQ(TAILBOUND(0, 0.5L), 0.5L / 0.5L);
    // alpha^(m+1)/(1 - alpha) is the sum of the geometric tail.
    long double s = 0;
    // The tail of m = 10 begins at degree 11. The terms beyond 2000 are far below the rounding of
    // the sum, which is about 2.53e-6.
    for (int n = 11; n < 2000; ++n) s += std::pow(0.3L, (long double)n);
    EXPECT_NEAR((double)TAILBOUND(10, 0.3L), (double)s, 1e-20);
}

// The powers stand in the order e, s, e', s', and the multipliers in the order lambda', lambda,
// varpi', varpi, Omega', Omega. A power or multiplier of 1 is not written out, a zero one is left
// out, and the constant family is just "1". The flag changes only the letter, s or sigma; the key
// is the same.
TEST(FAMNAME, FormulaOfTheFamily)
{
    const struct {
        TFAMKEY K;
        bool SIGMA;
        const char *WANT;
    } cases[] = {
        {KEY({0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}), false, "1"},
        {KEY({2, 0, 1, 0}, {2, -1, 0, -1, 0, 0}), false, "e^2 e' cos(2 lambda' - lambda - varpi)"},
        {KEY({0, 2, 0, 0}, {3, -1, 0, 0, 0, -2}), true, "sigma^2 cos(3 lambda' - lambda - 2 Omega)"},
        {KEY({0, 1, 0, 1}, {0, 0, 0, 0, 1, -1}), false, "s s' cos(Omega' - Omega)"},
        {KEY({1, 0, 0, 0}, {0, 1, 0, -1, 0, 0}, 'S'), false, "e sin(lambda - varpi)"},
    };
    for (const auto &c : cases) EXPECT_EQ(FAMNAME(c.K, c.SIGMA), c.WANT);
}

TEST(TABLETEXT, HeadRecordsTheRunAndOneFamilyALine)
{
    const TCOLRUN &R = DEFAULTCOLLECTED();
    ASSERT_EQ(R.DEGREE, 27) << "the default run failed";
    TCOLSELECT S;
    S.MAXPOWER = 1;
    S.HASALPHA = true;
    S.ALPHA = 0.5L;
    // This text stays the one for alpha 0.5 and power 1, although S is changed further down; later
    // checks on t still refer to it.
    std::string t = TABLETEXT(R, S);
    EXPECT_NE(t.find("\ndegree: 27\n"), std::string::npos);
    EXPECT_NE(t.find("\norders: 10:2,8:6,6:12,4\n"), std::string::npos);
    EXPECT_NE(t.find("\nvariables: e, s, e_out, s_out (s = sin I)\n"), std::string::npos);
    EXPECT_NE(t.find("\nangles: lambda_out, lambda, varpi_out, varpi, Omega_out, Omega\n"), std::string::npos);
    TCOLRUN G;
    SIGMARUN(R, G);
    EXPECT_NE(TABLETEXT(G, S).find("\nvariables: e, sigma, e_out, sigma_out (sigma = sin(I/2))\n"), std::string::npos);
    EXPECT_NE(t.find("\nstamps: puf00.txt " + R.FILES[0].STAMP + " .. puf27.txt " + R.FILES[27].STAMP + "\n"),
              std::string::npos);
    // The tail bounds a'/Delta, not a family, and grows with the eccentricities until r/r' may reach 1.
    EXPECT_NE(t.find("\ntail: what the degrees above 27 can add to a'/Delta itself (the sum of all families at a "
                     "point, not any one family)"),
              std::string::npos);
    // At e = e' = 0 this is the plain geometric bound: 0.5^28 / 0.5 = 2^-27 = 7.451e-09.
    EXPECT_NE(t.find("at e = e' = 0: 7.451e-09; 0.01: 1.345e-08;"), std::string::npos) << t.substr(0, 2000);
    EXPECT_NE(t.find("; 0.3: 2.511e+00\n"), std::string::npos);
    // A larger alpha brings the last point past convergence: q = 0.63 * (1 + 0.3) / (1 - 0.3) =
    // 1.17, so no bound can be given there.
    S.ALPHA = 0.63L;
    EXPECT_NE(TABLETEXT(R, S).find("; 0.3: none, q = 1.17 >= 1 (the Legendre series need not converge)\n"),
              std::string::npos);
    EXPECT_NE(t.find("\nbound: a proven bound"), std::string::npos);
    // Where a family's estimate exceeds 1e-6 at alpha the head names the closed form's command, and
    // only there.
    EXPECT_EQ(t.find("\nexact: "), std::string::npos) << "power <= 1 at alpha 0.5 is within 1e-6";
    // The copy takes over alpha 0.63 from S, so alpha must be set back to 0.5.
    TCOLSELECT W = S;
    W.MAXPOWER = 4;
    W.ALPHA = 0.5L;
    const std::string wide = TABLETEXT(R, W);
    const size_t at = wide.find("\nexact: the estimates of ");
    // A failed search would make the offset of the next searches meaningless, so the test stops
    // here.
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(wide.find("disturb-laplace --alpha 0.5 --jmax ", at), std::string::npos) << wide.substr(at, 300);
    // The run is in s = sin I: so is the command.
    EXPECT_NE(wide.find(" --max-power 4 --sin gives their exact values\n", at), std::string::npos) << wide.substr(at, 300);
    EXPECT_NE(JSONTEXT(R, W).find("\"exact\": \"the estimates of "), std::string::npos);
    // The CSV carries the hint in a separate note, since its own first line must be the column
    // names.
    EXPECT_NE(CSVNOTE(R, W).find("disturb-laplace"), std::string::npos);
    // The same families up to power 4, but at alpha 0.1 the estimates are small enough: the hint
    // depends on alpha too, and the note is then empty.
    W.ALPHA = 0.1L;
    EXPECT_EQ(TABLETEXT(R, W).find("\nexact: "), std::string::npos);
    EXPECT_EQ(CSVNOTE(R, W), "");
    size_t shown = 0;
    // Counts the families up to power 1 directly from the run, as a check on the number of rows
    // that does not use the selection of the table.
    for (const auto &f : R.FAMILIES) shown += FAMPOWER(f.first) <= 1;
    size_t head = t.find("\npow ");
    ASSERT_NE(head, std::string::npos);
    std::istringstream in(t.substr(head + 1));
    std::string line;
    // Drops the line of column titles, so that only families are counted below.
    std::getline(in, line);
    size_t rows = 0;
    while (std::getline(in, line)) ++rows;
    EXPECT_EQ(rows, shown);
    // The constant family first: 1/2 b_(1/2)^(0) = 1 + alpha^2/4 + ...
    std::getline(std::istringstream(t.substr(head + 1 + t.substr(head + 1).find('\n') + 1)), line);
    EXPECT_EQ(line.substr(0, 50), "  0   0   0   0   0    0    0    0    0    0    0 ");
    EXPECT_NE(line.find("   0:  1.0000000000000000e+00   2:  2.5000000000000000e-01"), std::string::npos) << line;
}

// The CSV read back row by row: the first line names the columns (no comment line before it, so that
// every CSV reader takes it as it is), then every family and degree of the run once, amplitudes and
// values to 17 digits.
TEST(CSVTEXT, RoundTripThroughAReader)
{
    const TCOLRUN &R = DEFAULTCOLLECTED();
    ASSERT_EQ(R.DEGREE, 27) << "the default run failed";
    TCOLSELECT S;
    S.HASALPHA = true;
    // 0.25 is exact in binary, so the values recomputed below start from the same alpha.
    S.ALPHA = 0.25L;
    std::istringstream in(CSVTEXT(R, S));
    std::string line;
    std::string title;
    // The same ordered map type as the run uses, so both can be walked side by side at the end. It
    // sorts the rows, so their order in the file is not tested here.
    TFAMILIES back;
    std::map<TFAMKEY, long double, TFAMORDER> values;
    while (std::getline(in, line)) {
        ASSERT_NE(line[0], '#') << "a comment line: " << line;
        if (title.empty()) {
            title = line;
            continue;
        }
        std::vector<std::string> f;
        std::stringstream ls(line);
        std::string x;
        while (std::getline(ls, x, ',')) f.push_back(x);
        // Four powers, six multipliers, the type, the degree, the amplitude, and three columns
        // that are there because alpha is given: value, bound and estimate.
        ASSERT_EQ(f.size(), 16u) << line;
        TFAMKEY K{};
        for (int i = 0; i < 4; ++i) K.POW[i] = (int8_t)std::stoi(f[i]);
        for (int i = 0; i < 6; ++i) K.ARG[i] = (int16_t)std::stoi(f[4 + i]);
        ASSERT_TRUE(f[10] == "cos" || f[10] == "sin") << line;
        K.FCS = f[10] == "cos" ? 'C' : 'S';
        int n = std::stoi(f[11]);
        // Must come before the assignment below, which creates the entry; a repeated row would
        // otherwise just overwrite the first.
        EXPECT_EQ(back[K].count(n), 0u) << "a family and degree twice: " << line;
        back[K][n] = std::strtold(f[12].c_str(), nullptr);
        // The value belongs to the family and is repeated in each of its rows; the last one read
        // is kept.
        values[K] = std::strtold(f[13].c_str(), nullptr);
        // The error figures: a bound and an estimate, each a number or "inf".
        for (int i : {14, 15}) {
            const long double x = std::strtold(f[i].c_str(), nullptr);
            // strtold reads "inf" as infinity, which passes; nan fails, because it compares false.
            EXPECT_TRUE(x >= 0) << line;
        }
    }
    EXPECT_EQ(title, "pow_e,pow_s,pow_e_out,pow_s_out,j1,j2,j3,j4,j5,j6,type,n,amplitude,value,bound,estimate");
    // Every column name is an identifier (a pandas attribute, a numpy field, a Python name).
    EXPECT_TRUE(std::regex_match(title, std::regex("([A-Za-z_][A-Za-z0-9_]*,)*[A-Za-z_][A-Za-z0-9_]*"))) << title;
    TCOLRUN G;
    SIGMARUN(R, G);
    // Without alpha the three columns that depend on it are absent, so the title ends at the
    // amplitude.
    const std::string sigma = CSVTEXT(G, TCOLSELECT{});
    EXPECT_EQ(sigma.substr(0, sigma.find('\n')), "pow_e,pow_sigma,pow_e_out,pow_sigma_out,j1,j2,j3,j4,j5,j6,type,n,amplitude");
    ASSERT_EQ(back.size(), R.FAMILIES.size());
    auto b = back.begin();
    for (const auto &[K, F] : R.FAMILIES) {
        ASSERT_EQ(FAMNAME(b->first, false), FAMNAME(K, false));
        // Compared separately because the name "1" of the constant family does not show the type.
        ASSERT_EQ(b->first.FCS, K.FCS);
        ASSERT_EQ(b->second.size(), F.size()) << FAMNAME(K, false);
        // The sizes are equal and at() throws for a degree that was not read back, so both
        // families have the same degrees.
        for (const auto &[n, a] : F) EXPECT_TRUE(SAME17(b->second.at(n), a)) << FAMNAME(K, false) << " alpha^" << n;
        EXPECT_TRUE(SAME17(values.at(K), FAMVALUE(F, 0.25L))) << FAMNAME(K, false);
        ++b;
    }
}

// The JSON read back: head fields, the files with their stamps, and every family in order.
TEST(JSONTEXT, RoundTripThroughAReader)
{
    const TCOLRUN &R = DEFAULTCOLLECTED();
    ASSERT_EQ(R.DEGREE, 27) << "the default run failed";
    TCOLRUN G;
    SIGMARUN(R, G);
    TCOLSELECT S;
    S.SECULAR = true;
    S.HASALPHA = true;
    S.ALPHA = 0.5L;
    std::string text = JSONTEXT(G, S);
    TJSONREADER rd{text};
    TJSON J = rd.VALUE();
    // Steps over the white space after the closing brace; without it a final newline would count
    // as text left over.
    rd.WS();
    ASSERT_TRUE(rd.OK && rd.P == text.size()) << "not one JSON value";
    EXPECT_EQ(J["program"].STR, "disturb-collect");
    EXPECT_FALSE(J["version"].STR.empty());
    EXPECT_EQ(J["degree"].NUM, 27);
    EXPECT_EQ(J["orders"].STR, "10:2,8:6,6:12,4");
    // This count and the next belong to the default orders: a run cut at other orders has other
    // numbers.
    EXPECT_EQ(J["terms"].NUM, 154309);
    EXPECT_EQ(J["shifted"].NUM, 68169);
    EXPECT_EQ(J["part"].STR, "direct");
    EXPECT_EQ(J["variables"].ARR[1].STR, "sigma");
    EXPECT_EQ(J["variables"].ARR[3].STR, "sigma_out");
    EXPECT_EQ(J["angles"].ARR[0].STR, "lambda_out");
    EXPECT_EQ(J["angles"].ARR[2].STR, "varpi_out");
    EXPECT_EQ(J["alpha"].NUM, 0.5L);
    EXPECT_TRUE(SAME17(J["tail_bound"].NUM, TAILBOUND(27, 0.5L)));
    ASSERT_EQ(J["tail_bounds"].ARR.size(), 6u);
    // Each entry is a pair, the eccentricity and its bound. The third point is 0.05, used for both
    // bodies in the next line.
    EXPECT_EQ(J["tail_bounds"].ARR[2].ARR[0].NUM, 0.05L);
    EXPECT_TRUE(SAME17(J["tail_bounds"].ARR[2].ARR[1].NUM, SUMTAILBOUND(27, 0.5L, 0.05L, 0.05L)));
    // Degrees 0 to 27 make 28 files, and the index in the list is the degree.
    ASSERT_EQ(J["files"].ARR.size(), 28u);
    for (int n = 0; n <= 27; ++n) {
        EXPECT_EQ(J["files"].ARR[n]["name"].STR, R.FILES[n].NAME);
        EXPECT_EQ(J["files"].ARR[n]["stamp"].STR, R.FILES[n].STAMP);
        EXPECT_EQ(J["files"].ARR[n]["order"].NUM, R.FILES[n].ORDER);
        EXPECT_EQ(J["files"].ARR[n]["terms"].NUM, R.FILES[n].TERMS);
    }
    const std::vector<TJSON> &fams = J["families"].ARR;
    // Counts the families matched so far. The loop walks the run in its own order and skips what
    // the selection leaves out, so the order in the JSON is tested as well.
    size_t k = 0;
    for (const auto &[K, F] : G.FAMILIES) {
        if (!SELECTED(K, S)) continue;
        // Stops before reading beyond the list if the JSON has too few families.
        ASSERT_LT(k, fams.size());
        const TJSON &f = fams[k++];
        for (int i = 0; i < 4; ++i) EXPECT_EQ(f["powers"].ARR[i].NUM, K.POW[i]);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(f["multipliers"].ARR[i].NUM, K.ARG[i]);
        EXPECT_EQ(f["type"].STR, K.FCS == 'C' ? "cos" : "sin");
        ASSERT_EQ(f["amplitudes"].ARR.size(), F.size());
        size_t i = 0;
        for (const auto &[n, a] : F) {
            EXPECT_EQ(f["amplitudes"].ARR[i].ARR[0].NUM, n);
            EXPECT_TRUE(SAME17(f["amplitudes"].ARR[i].ARR[1].NUM, a)) << FAMNAME(K, true) << " alpha^" << n;
            ++i;
        }
        EXPECT_TRUE(SAME17(f["value"].NUM, FAMVALUE(F, 0.5L)));
        // JSON has no number for infinity, so null is accepted here where the CSV has "inf".
        for (const char *e : {"bound", "estimate"})
            EXPECT_TRUE(f[e].KIND == 'n' ? f[e].NUM >= 0 : f[e].STR == "null") << FAMNAME(K, true) << " " << e;
    }
    // None may be left over either: an extra family in the JSON would not be seen by the loop.
    EXPECT_EQ(k, fams.size());
    // Keeps the test from passing on an empty or nearly empty selection.
    EXPECT_GT(k, 100u);
}

TEST(JSONTEXT, FolderNameEscaped)
{
    TEMPFOLDER F;
    // The name holds a blank, two quotes and a backslash; the quotes and the backslash must be
    // escaped in JSON, or the text would not read back.
    std::string dir = F.PATH + "/a \"b\" \\c";
    std::filesystem::create_directory(dir);
    WRITEHANDRUN(dir, HANDRUN());
    TCOLRUN R;
    COLLECTRUN(dir, R);
    std::string text = JSONTEXT(R, TCOLSELECT());
    TJSONREADER rd{text};
    TJSON J = rd.VALUE();
    ASSERT_TRUE(rd.OK);
    EXPECT_EQ(J["folder"].STR, dir);
    // The seven terms of the hand-made run fall into five families: the constant one has degrees 0
    // and 2, the one in s^2 has degrees 1 and 2, and three have a single degree.
    EXPECT_EQ(J["families"].ARR.size(), 5u);
}
