// The Legendre stage: its files and console lines, the two recurrence factors, and P_n(cos H) from
// each "pol" file against the Legendre polynomial of the directly computed cos H.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "algebra/UnRowMul.h"
#include "legendre/unlegfun.h"
#include "seriesmath.h"
#include "runtime/unthreads.h"
#include "store/unallcon.h"
#include "store/unallvar.h"
#include "store/unrowpow.h"
#include "testsupport.h"
#include "text/unrowtxt.h"

namespace {

const char STAMP[] = "  21.12.2024  01h58m07s";

std::vector<std::string> LINESOF(const std::string &text)
{
    std::vector<std::string> v;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
}

size_t COUNTWITHIN(const std::vector<TROWVAR> &S, int order)
{
    size_t k = 0;
    for (const TROWVAR &T : S) k += TOTALPOWER(T) <= order;
    return k;
}

std::vector<TROWVAR> READFILE(const std::string &name)
{
    REATXTFILE(name, MECONE, ROWONE);
    return SERIESOF(MECONE, ROWONE);
}

// Runs the stage up to MAXPOW in the current folder with the clock fixed; returns its console lines.
std::vector<std::string> RUNSTAGE(uint8_t MAXPOW)
{
    FRESHSTORE();
    FIXCLOCK();
    testing::internal::CaptureStdout();
    FORLEGFUN(MAXPOW);
    std::string out = testing::internal::GetCapturedStdout();
    RESTORECLOCK();
    return LINESOF(out);
}

} // namespace

TEST(FORLEGFUN, MaxpowZeroAndOneWriteOnlyTheFilesOfDegreesZeroAndOne)
{
    for (uint8_t MAXPOW : {0, 1}) {
        SCOPED_TRACE(int(MAXPOW));
        SCRATCHDIR dir;
        const auto lines = RUNSTAGE(MAXPOW);
        std::vector<std::string> files;
        for (const auto &e : std::filesystem::directory_iterator(".")) files.push_back(e.path().filename().string());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, (std::vector<std::string>{"pol00.txt", "pol01.txt"}));
        // Empty line, stamp, the cos H line, fifteen products, the count of cos H; no degree line.
        ASSERT_EQ(lines.size(), 19u);
        EXPECT_EQ(lines[0], "");
        EXPECT_EQ(lines[1], STAMP);
        EXPECT_EQ(lines[2], "to obtain row for P_1(cos(H))");
        for (int k = 3; k < 18; ++k) EXPECT_EQ(lines[k].rfind("to multiply  ", 0), 0u) << lines[k];
        EXPECT_EQ(lines[18], "row for P_1(cos(H)) - 5955  terms   21.12.2024  01h58m07s");
        EXPECT_EQ(READFILE("pol01.txt").size(), 5955u);
    }
}

TEST(LEGNULLO, DegreeZeroIsTheSingleTermOne)
{
    SCRATCHDIR dir;
    FRESHSTORE();
    FIXCLOCK();
    LEGNULLO();
    RESTORECLOCK();
    EXPECT_EQ(READALL("pol00.txt"),
              "    21.12.2024  01h58m07s    expression P_(00)(cos(H))\r\n"
              "                    1  10    number of terms and maximum power\r\n"
              "                             e   s   e'  s'  a   a'   l   g   h   l'  g'  h' f\r\n"
              "   1.0000000000000000e+00    0   0   0   0   0   0    0   0   0   0   0   0  C\r\n");
    EXPECT_EQ(MECTRE, 0) << "ROWTRE emptied after";
}

// The recurrence factors on a small fixture: terms of total power 0, 8, 9 and 10.
class FACTORS : public testing::Test {
protected:
    std::vector<TROWVAR> FIX;
    void SetUp() override
    {
        FRESHSTORE();
        FIX = {TERM(1.0L, {}, {}), TERM(0.3L, {4, 4}, {1, 1}), TERM(-0.7L, {9}, {2}, 'S'), TERM(0.9L, {5, 0, 5}, {3})};
    }
};

TEST_F(FACTORS, LegsimpleThenLegamponeOfTwoIsMinusOneHalf)
{
    LEGSIMPLE();
    ASSERT_EQ(MECTMP, 1);
    LEGAMPONE(2);
    ASSERT_EQ(MECTRE, 1);
    EXPECT_EQ(ROWTRE[1].AMP, -0.5L);
    EXPECT_EQ(TOTALPOWER(ROWTRE[1]), 0);
    EXPECT_EQ(ROWTRE[1].FCS, 'C');
}

TEST_F(FACTORS, DegreeThreeScalesByMinusTwoThirdsAndFiveThirdsWithinOrderEight)
{
    MAXSUM = TOGETMAXSUM(3);
    ASSERT_EQ(MAXSUM, 8);
    const long double A1 = (1.0L - 3) / 3, A2 = (3 * 2.0L - 1) / 3;
    // LEGAMPONE: ROWTRE := -2/3 of the terms of ROWTMP within the order; stale entries stay above.
    for (size_t m = 0; m < FIX.size(); ++m) ROWTMP[(int32_t)m + 1] = FIX[m];
    MECTMP = (int32_t)FIX.size();
    for (int m = 1; m <= 4; ++m) ROWTRE[m] = TERM(42.0L, {}, {1});
    MECTRE = 4;
    LEGAMPONE(3);
    ASSERT_EQ(MECTRE, 2);
    EXPECT_EQ(ROWTRE[1].AMP, 1.0L * A1);
    EXPECT_EQ(ROWTRE[2].AMP, 0.3L * A1);
    EXPECT_EQ(ROWTRE[2].MEC[2], 4);
    EXPECT_EQ(ROWTRE[3].AMP, 42.0L) << "entries above the count are not cleared";
    // LEGAMPTWO: ROWTMP := ROWTWO whole and unscaled, ROWTWO := 5/3 of its terms within the order.
    for (size_t m = 0; m < FIX.size(); ++m) ROWTWO[(int32_t)m + 1] = FIX[m];
    MECTWO = (int32_t)FIX.size();
    LEGAMPTWO(3);
    ASSERT_EQ(MECTMP, 4);
    for (int m = 1; m <= 4; ++m) EXPECT_EQ(ROWTMP[m].AMP, FIX[m - 1].AMP) << m;
    EXPECT_EQ(ROWTMP[3].MEC[1], 9);
    ASSERT_EQ(MECTWO, 2);
    EXPECT_EQ(ROWTWO[1].AMP, 1.0L * A2);
    EXPECT_EQ(ROWTWO[2].AMP, 0.3L * A2);
}

TEST_F(FACTORS, ScalingInPartsKeepsWhatOneThreadKeepsInItsOrder)
{
    // Series long enough to be cut into parts on four threads, every part dropping terms beyond
    // order 8 (every other term): both factors as on one thread, and as the definition says.
    MAXSUM = TOGETMAXSUM(3);
    const long double A1 = (1.0L - 3) / 3, A2 = (3 * 2.0L - 1) / 3;
    const int32_t count = 4 * ROWPARTTERMS + 123;
    std::vector<TROWVAR> series;
    for (int32_t m = 1; m <= count; ++m) {
        TROWVAR t = FIX[(size_t)(m % 4)];
        t.AMP = t.AMP * (long double)m;
        t.MAR[1] = (int8_t)(m % 100);
        series.push_back(t);
    }
    const auto load = [&](int32_t &ME, TROWPTR &RO) {
        ROWROOM(RO, count);
        for (int32_t m = 1; m <= count; ++m) RO[m] = series[(size_t)m - 1];
        ME = count;
    };
    // Bit for bit: the amplitude, the powers and multipliers, the type.
    const auto same = [](const std::vector<TROWVAR> &a, const std::vector<TROWVAR> &b) {
        if (a.size() != b.size()) return false;
        for (size_t k = 0; k < a.size(); ++k)
            if (std::memcmp(&a[k].AMP, &b[k].AMP, 10) != 0 || std::memcmp(&a[k].MEC, &b[k].MEC, sizeof a[k].MEC) != 0 ||
                std::memcmp(&a[k].MAR, &b[k].MAR, sizeof a[k].MAR) != 0 || a[k].FCS != b[k].FCS)
                return false;
        return true;
    };
    const int saved = THREADCOUNT;
    std::vector<TROWVAR> one[2], two[2], tmp[2];
    for (int t : {0, 1}) {
        THREADCOUNT = t == 0 ? 1 : 4;
        load(MECTMP, ROWTMP);
        LEGAMPONE(3);
        one[t] = SERIESOF(MECTRE, ROWTRE);
        load(MECTWO, ROWTWO);
        LEGAMPTWO(3);
        two[t] = SERIESOF(MECTWO, ROWTWO);
        tmp[t] = SERIESOF(MECTMP, ROWTMP);
    }
    THREADCOUNT = saved;
    std::vector<TROWVAR> want1, want2;
    for (const TROWVAR &t : series)
        if (TOTALPOWER(t) <= 8) {
            TROWVAR a = t, b = t;
            a.AMP = t.AMP * A1;
            b.AMP = t.AMP * A2;
            want1.push_back(a);
            want2.push_back(b);
        }
    ASSERT_EQ(want1.size(), (size_t)32829) << "the terms of powers 0 and 8";
    EXPECT_TRUE(same(one[0], want1));
    EXPECT_TRUE(same(one[1], want1));
    EXPECT_TRUE(same(two[0], want2));
    EXPECT_TRUE(same(two[1], want2));
    EXPECT_TRUE(same(tmp[0], series));
    EXPECT_TRUE(same(tmp[1], series));
}

// The whole stage for MAXPOW = 27, run once in a scratch folder and shared by the tests below.
class STAGE : public testing::Test {
protected:
    static std::unique_ptr<SCRATCHDIR> DIR;
    static std::vector<std::string> LINES;
    static std::vector<std::vector<TROWVAR>> POL;
    static std::vector<TROWVAR> LASTTRE, LASTTMP;
    static void SetUpTestSuite()
    {
        DIR = std::make_unique<SCRATCHDIR>();
        LINES = RUNSTAGE(27);
        LASTTRE = SERIESOF(MECTRE, ROWTRE);
        LASTTMP = SERIESOF(MECTMP, ROWTMP);
        for (int n = 0; n <= 27; ++n) POL.push_back(READFILE(TXTFILENAME((uint8_t)n, "pol")));
    }
    static void TearDownTestSuite() { DIR.reset(); }
};
std::unique_ptr<SCRATCHDIR> STAGE::DIR;
std::vector<std::string> STAGE::LINES;
std::vector<std::vector<TROWVAR>> STAGE::POL;
std::vector<TROWVAR> STAGE::LASTTRE, STAGE::LASTTMP;

TEST_F(STAGE, FilesHoldTheReferenceCountsWithinTheirOrders)
{
    const int32_t REF[28] = {1,    5955, 7216, 8339, 8159, 15000, 14639, 5291, 5271, 6810, 6790, 8329, 8309, 1696,
                             1716, 1951, 1971, 2206, 2226, 2461,  2481,  2716, 2736, 2971, 2991, 3226, 3246, 3481};
    for (int n = 0; n <= 27; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(POL[n].size(), (size_t)REF[n]);
        const int order = TOGETMAXSUM((uint8_t)n);
        EXPECT_EQ(COUNTWITHIN(POL[n], order), POL[n].size()) << "a term above the order " << order;
    }
    // P_1 is cos H, and P_2 starts with the P_0 part, the constant term.
    EXPECT_EQ(TOTALPOWER(POL[2][0]), 0);
    for (int i = 1; i <= MAXARG; ++i) EXPECT_EQ(POL[2][0].MAR[i], 0);
}

TEST_F(STAGE, LeavesTheLastDegreeInRowtreAndTheOneBeforeInRowtmp)
{
    ASSERT_EQ(LASTTRE.size(), POL[27].size());
    ASSERT_EQ(LASTTMP.size(), POL[26].size());
    for (size_t m = 0; m < LASTTMP.size(); ++m) {
        EXPECT_TRUE(std::memcmp(LASTTMP[m].MEC.V, POL[26][m].MEC.V, NUMSEL) == 0 &&
                    std::memcmp(LASTTMP[m].MAR.V, POL[26][m].MAR.V, MAXARG) == 0)
            << "term " << m + 1;
        // The file keeps 17 significant digits: half a unit of the last is at most 5e-17 of the value.
        EXPECT_LE(std::fabs(LASTTMP[m].AMP - POL[26][m].AMP), 6e-17L * std::fabs(LASTTMP[m].AMP)) << "term " << m + 1;
    }
}

// Every degree line shows the filtered counts: cos H and P_(n-1) within the order of n, and the
// product's summary line after it the count written to the file of n.
TEST_F(STAGE, ConsoleLinesShowTheFilteredCounts)
{
    ASSERT_EQ(LINES.size(), 19u + 2 * 26);
    EXPECT_EQ(LINES[0], "");
    EXPECT_EQ(LINES[1], STAMP);
    EXPECT_EQ(LINES[2], "to obtain row for P_1(cos(H))");
    EXPECT_EQ(LINES[18], "row for P_1(cos(H)) - 5955  terms   21.12.2024  01h58m07s");
    EXPECT_EQ(LINES[19], "to obtain row for P_2(cos(H))  5955 * 5955  terms   21.12.2024  01h58m07s");
    EXPECT_EQ(LINES[21], "to obtain row for P_3(cos(H))  2248 * 2594  terms   21.12.2024  01h58m07s");
    for (int n = 2; n <= 27; ++n) {
        SCOPED_TRACE(n);
        const int order = TOGETMAXSUM((uint8_t)n);
        const size_t A = COUNTWITHIN(POL[1], order), B = COUNTWITHIN(POL[n - 1], order);
        EXPECT_EQ(LINES[19 + 2 * (n - 2)], "to obtain row for P_" + std::to_string(n) + "(cos(H))  " +
                                               std::to_string(A) + " * " + std::to_string(B) + "  terms " + STAMP);
        EXPECT_EQ(LINES[20 + 2 * (n - 2)], "to multiply  " + std::to_string(A) + " terms * " + std::to_string(B) +
                                               " terms = " + std::to_string(POL[n].size()) +
                                               " terms  power = " + std::to_string(order));
    }
}

namespace {

// The error of the file of degree n at a point, and its tolerance (TOLERANCE in seriesmath.h).
struct TCHECK {
    long double ERR, TOL;
};

TCHECK CHECKPOL(const std::vector<TROWVAR> &S, int n, long double t, const TPOINT &X, bool WITHTOL = true)
{
    const long double c = COSHVALUE<long double>(X.MEC[0], X.MEC[1], X.MEC[2], X.MEC[3], X.ANG);
    const TVALUE V = SERIESVALUE(S, X);
    if (!WITHTOL) return {std::fabs(V.V - LEGENDREVALUE(n, c)), 0};
    auto f = [&](std::complex<long double> z) {
        const auto q = z / t;
        return LEGENDREVALUE(n, COSHVALUE<std::complex<long double>>(q * X.MEC[0], q * X.MEC[1], q * X.MEC[2],
                                                                     q * X.MEC[3], X.ANG));
    };
    return {std::fabs(V.V - LEGENDREVALUE(n, c)), TOLERANCE(f, t, TOGETMAXSUM((uint8_t)n), S.size(), V.ABS)};
}

} // namespace

TEST_F(STAGE, EachFileEqualsTheLegendrePolynomialOfCosH)
{
    std::mt19937_64 G(1958);
    for (int n = 0; n <= 27; ++n) {
        for (long double t : {0.01L, 0.03L}) {
            for (const TRAY &Y : TESTRAYS) {
                const TCHECK c = CHECKPOL(POL[n], n, t, RAYPOINT(Y, t, G));
                EXPECT_LE(c.ERR, c.TOL) << "P_" << n << " at t " << t;
            }
        }
    }
}

// Halving the scale divides the truncation error by about 2^(N+1) for order N; a term of power k <= N
// missing or wrong would give at most 2^N, below the 0.6 2^(N+1) asked. The scales are chosen so that
// truncation dominates the cut and the rounding, and is already near its asymptotic rate.
TEST_F(STAGE, ErrorFallsAtTheRateOfTheOrder)
{
    const struct { int n; long double t; } cases[] = {{2, 0.2L}, {3, 0.03L}, {6, 0.03L}, {7, 0.03L}, {12, 0.02L}, {13, 0.02L}, {27, 0.02L}};
    for (auto c : cases) {
        SCOPED_TRACE(c.n);
        std::mt19937_64 G(99);
        long double e1 = 0, e2 = 0;
        for (const TRAY &Y : TESTRAYS) {
            for (int rep = 0; rep < 4; ++rep) {
                TPOINT X = RAYPOINT(Y, c.t, G), Z = X;
                for (int i = 0; i < 4; ++i) Z.MEC[i] = X.MEC[i] / 2;
                e1 = std::max(e1, CHECKPOL(POL[c.n], c.n, c.t, X, false).ERR);
                e2 = std::max(e2, CHECKPOL(POL[c.n], c.n, c.t / 2, Z, false).ERR);
            }
        }
        const long double expect = std::ldexp(1.0L, TOGETMAXSUM((uint8_t)c.n) + 1);
        EXPECT_GT(e1 / e2, 0.6L * expect) << e1 << " " << e2;
        EXPECT_LT(e1 / e2, 2 * expect) << e1 << " " << e2;
    }
}
