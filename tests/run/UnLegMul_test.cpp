// The product stage: "pol" x "pec" read back per degree, multiplied at the order of the degree, written
// to "puf", with its console lines.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "algebra/seriestest.h"
#include "options/unoption.h"
#include "run/UnLegMul.h"
#include "runtime/unthreads.h"
#include "store/unallvar.h"
#include "store/unrowpow.h"
#include "testsupport.h"
#include "text/unrowtxt.h"

namespace {

const std::string STAMP = "  21.12.2024  01h58m07s";
const std::string HEAD = "\n" + STAMP + "\nsum_n=0^n=m [(1/r')*(r/r')^n*P_n(cos(H)) ]\n";

struct SUMSINGLETEST : testing::Test {
    SCRATCHDIR dir;
    void SetUp() override
    {
        FRESHSTORE();
        FIXCLOCK();
    }
    void TearDown() override { RESTORECLOCK(); }
};

// Writes a series file through ROWFUR, which the stage does not use.
void WRITESERIES(uint8_t n, const std::string &prefix, const std::vector<TROWVAR> &terms)
{
    LOADSERIES(MECFUR, ROWFUR, terms);
    WRTTXTONE(n, prefix, MECFUR, ROWFUR);
}

std::vector<TROWVAR> READSERIES(uint8_t n, const std::string &prefix)
{
    REATXTONE(n, prefix, MECFUR, ROWFUR);
    return SERIESOF(MECFUR, ROWFUR);
}

std::string RUNSTAGE(uint8_t m)
{
    testing::internal::CaptureStdout();
    SUMSINGLE(m);
    return testing::internal::GetCapturedStdout();
}

// The first three lines of a file.
std::string HEADLINES(const std::string &text)
{
    size_t p = 0;
    for (int k = 0; k < 3 && p != std::string::npos; ++k) p = text.find('\n', p + (k ? 1 : 0));
    return p == std::string::npos ? text : text.substr(0, p + 1);
}

} // namespace

TEST_F(SUMSINGLETEST, TwoDegreesByHand)
{
    // Degree 0: the constant 1 times the "pec" series leaves its terms within order 10 and above the cut
    // (1e-9 exactly is cut, -2e-9 kept, e'^11 beyond the order).
    WRITESERIES(0, "pol", {TERM(1, {}, {})});
    WRITESERIES(0, "pec", {TERM(1, {0, 0, 0, 0, 0, -1}, {}), TERM(0.5L, {0, 0, 10, 0, 0, -1}, {0, 0, 0, 1}),
                           TERM(-0.25L, {0, 0, 11, 0, 0, -1}, {0, 0, 0, 1}), TERM(1e-9L, {0, 0, 2, 0, 0, -1}, {0, 0, 0, 2}),
                           TERM(-2e-9L, {0, 0, 1, 0, 0, -1}, {0, 0, 0, 1}, 'S')});
    // Degree 1: (0.5 + 2ss' cos(h-h')) x (aa'^-2 - 0.25 e aa'^-2 cos l + 3 e'^9 sin l' + 1e-12 cos g).
    WRITESERIES(1, "pol", {TERM(0.5L, {}, {}), TERM(2, {0, 1, 0, 1}, {0, 0, 1, 0, 0, -1})});
    WRITESERIES(1, "pec", {TERM(1, {0, 0, 0, 0, 1, -2}, {}), TERM(-0.25L, {1, 0, 0, 0, 1, -2}, {1}),
                           TERM(3, {0, 0, 9}, {0, 0, 0, 1}, 'S'), TERM(1e-12L, {}, {0, 1})});
    const std::vector<TROWVAR> pec0 = READSERIES(0, "pec");

    EXPECT_EQ(RUNSTAGE(1), HEAD + "where maximum value for m = 1\n"
                                  "to multiply  1 terms * 5 terms = 3 terms  power = 10\n"
                                  "for n=  0 there are 3 terms sum 3 terms " + STAMP + "\n"
                                  "to multiply  2 terms * 4 terms = 6 terms  power = 10\n"
                                  "for n=  1 there are 6 terms sum 9 terms " + STAMP + "\n");

    EXPECT_TRUE(SAMESERIES(READSERIES(0, "puf"), {pec0[0], pec0[1], pec0[4]}));
    EXPECT_TRUE(SAMESERIES(READSERIES(1, "puf"),
                           {TERM(0.5L, {0, 0, 0, 0, 1, -2}, {}), TERM(-0.125L, {1, 0, 0, 0, 1, -2}, {1}),
                            TERM(1.5L, {0, 0, 9}, {0, 0, 0, 1}, 'S'), TERM(2, {0, 1, 0, 1, 1, -2}, {0, 0, 1, 0, 0, -1}),
                            TERM(-0.25L, {1, 1, 0, 1, 1, -2}, {1, 0, -1, 0, 0, 1}),
                            TERM(-0.25L, {1, 1, 0, 1, 1, -2}, {1, 0, 1, 0, 0, -1})}));
    EXPECT_EQ(HEADLINES(READALL("puf01.txt")),
              "  " + STAMP + "    expression (1/r')*(r/r')^01*P_(01)(cos(H))\r\n"
              "                    6  10    number of terms and maximum power\r\n"
              "                             e   s   e'  s'  a   a'   l   g   h   l'  g'  h' f\r\n");
    // On return ROWTRE holds the product of the last degree.
    EXPECT_TRUE(SAMESERIES(SERIESOF(MECTRE, ROWTRE), READSERIES(1, "puf")));
}

TEST_F(SUMSINGLETEST, EveryDegreeAtItsOwnOrder)
{
    // For each n: 1 times (e^p cos l + e^(p+1) cos 2l) with p the order of n keeps the first term only,
    // so each "puf" file holds one term and the running total is n + 1.
    auto order = [](int n) { return n <= 2 ? 10 : n <= 6 ? 8 : n <= 12 ? 6 : 4; };
    std::string want = HEAD + "where maximum value for m = 27\n";
    for (int n = 0; n <= 27; ++n) {
        const int p = order(n);
        WRITESERIES((uint8_t)n, "pol", {TERM(1, {}, {})});
        WRITESERIES((uint8_t)n, "pec", {TERM(1, {p}, {1}), TERM(1, {p + 1}, {2})});
        const std::string deg = (n < 10 ? "  " : " ") + std::to_string(n);
        want += "to multiply  1 terms * 2 terms = 1 terms  power = " + std::to_string(p) + "\n";
        want += "for n=" + deg + " there are 1 terms sum " + std::to_string(n + 1) + " terms " + STAMP + "\n";
    }
    EXPECT_EQ(RUNSTAGE(27), want);
    for (int n = 0; n <= 27; ++n) {
        SCOPED_TRACE("n = " + std::to_string(n));
        EXPECT_TRUE(SAMESERIES(READSERIES((uint8_t)n, "puf"), {TERM(1, {order(n)}, {1})}));
    }
    EXPECT_EQ(MAXSUM, 4);
}

TEST_F(SUMSINGLETEST, FactorOrderIsPolThenPec)
{
    // Product terms arrive by the pairs of the first factor's terms in turn: with "pol" first the terms
    // of cos l come before those of cos g; with "pec" first cos g would be second.
    WRITESERIES(0, "pol", {TERM(2, {}, {1}), TERM(2, {}, {0, 1})});
    WRITESERIES(0, "pec", {TERM(1, {}, {}), TERM(1, {}, {0, 0, 1})});
    EXPECT_EQ(RUNSTAGE(0), HEAD + "where maximum value for m = 0\n"
                                  "to multiply  2 terms * 2 terms = 6 terms  power = 10\n"
                                  "for n=  0 there are 6 terms sum 6 terms " + STAMP + "\n");
    EXPECT_TRUE(SAMESERIES(READSERIES(0, "puf"), {TERM(2, {}, {1}), TERM(1, {}, {1, 0, -1}), TERM(1, {}, {1, 0, 1}),
                                                 TERM(2, {}, {0, 1}), TERM(1, {}, {0, 1, -1}), TERM(1, {}, {0, 1, 1})}));
}

TEST_F(SUMSINGLETEST, EmptyDegreeStillWritesItsFile)
{
    WRITESERIES(0, "pol", {});
    WRITESERIES(0, "pec", {TERM(1, {}, {})});
    EXPECT_EQ(RUNSTAGE(0), HEAD + "where maximum value for m = 0\n"
                                  "to multiply  0 terms * 1 terms = 0 terms  power = 10\n"
                                  "for n=  0 there are 0 terms sum 0 terms " + STAMP + "\n");
    EXPECT_TRUE(std::filesystem::exists("puf00.txt"));
    EXPECT_EQ(READSERIES(0, "puf").size(), 0u);
}

TEST_F(SUMSINGLETEST, MissingFileStopsAtThatDegree)
{
    WRITESERIES(0, "pol", {TERM(1, {}, {})});
    WRITESERIES(0, "pec", {TERM(3, {}, {1})});
    WRITESERIES(1, "pol", {TERM(1, {}, {})});
    EXPECT_EXIT(SUMSINGLE(1), testing::ExitedWithCode(1), "disturb: REATXTONE: pec01.txt");
    EXPECT_TRUE(SAMESERIES(READSERIES(0, "puf"), {TERM(3, {}, {1})}));
    EXPECT_FALSE(std::filesystem::exists("puf01.txt"));
}

// On more threads the next degree's files are read while a degree is multiplied; the files, the
// console and ROWTRE are those of one thread. A long pol02 before a short pol03 leaves stale terms
// above the count in the buffers as they change hands, which must not be read.
TEST_F(SUMSINGLETEST, ReadingAheadGivesWhatOneThreadGives)
{
    const int saved = THREADCOUNT;
    for (int n = 0; n <= 4; ++n) {
        std::vector<TROWVAR> pol, pec;
        const int terms = n == 2 ? 40 : n + 1;
        for (int k = 0; k < terms; ++k) pol.push_back(TERM(1.0L / (k + 1 + n), {0, k % 3}, {k + 1, n}));
        for (int k = 0; k <= n % 3; ++k) pec.push_back(TERM(0.5L + k, {k, 0, 0, 0, 1, -1 - n}, {k}, k % 2 ? 'S' : 'C'));
        WRITESERIES((uint8_t)n, "pol", pol);
        WRITESERIES((uint8_t)n, "pec", pec);
    }
    std::string console[2];
    std::vector<std::string> files[2];
    std::vector<TROWVAR> last[2];
    for (int t : {0, 1}) {
        THREADCOUNT = t == 0 ? 1 : 3;
        console[t] = RUNSTAGE(4);
        last[t] = SERIESOF(MECTRE, ROWTRE);
        for (int n = 0; n <= 4; ++n) files[t].push_back(READALL(TXTFILENAME((uint8_t)n, "puf")));
    }
    THREADCOUNT = saved;
    // A reader left counted at work would let the pool watch for sets on a loaded machine.
    EXPECT_EQ(HELPERSATWORK.load(), 0);
    EXPECT_EQ(console[1], console[0]);
    EXPECT_TRUE(SAMESERIES(last[1], last[0]));
    for (int n = 0; n <= 4; ++n) {
        EXPECT_NE(files[0][(size_t)n], "") << "puf" << n;
        EXPECT_EQ(files[1][(size_t)n], files[0][(size_t)n]) << "puf" << n;
    }
}

// A file that cannot be read stops the stage at its degree whether it was read ahead or not: the
// degrees before it written in full, nothing of its own, REATXTONE's diagnostic. The degree before
// the broken one is long, so that a fault reported as soon as the reader meets it would come before
// that degree's file is written.
TEST_F(SUMSINGLETEST, AFaultOfAFileReadAheadStopsAtItsDegree)
{
    const struct {
        const char *what;
        int broken;            // the degree whose file is missing or malformed
        const char *name;      // its file
        bool missing;
        const char *diagnostic;
    } cases[] = {
        {"pec of degree 1 missing", 1, "pec01.txt", true, "disturb: REATXTONE: pec01.txt: cannot open the file"},
        {"pol of degree 2 malformed", 2, "pol02.txt", false, "disturb: REATXTONE: pol02.txt line 4: "},
        {"pec of degree 0 malformed", 0, "pec00.txt", false, "disturb: REATXTONE: pec00.txt line 4: "},
    };
    const int saved = THREADCOUNT;
    for (const auto &c : cases) {
        for (int n = 0; n <= 3; ++n) {
            std::vector<TROWVAR> pol = {TERM(1, {}, {})};
            if (n == c.broken - 1)
                for (int k = 1; k < 20000; ++k) pol.push_back(TERM(1.0L / k, {}, {k % 30, k / 30 % 30, k / 900}));
            WRITESERIES((uint8_t)n, "pol", pol);
            WRITESERIES((uint8_t)n, "pec", {TERM(3, {}, {n + 1})});
        }
        THREADCOUNT = 1;
        RUNSTAGE(3);
        std::vector<std::string> whole;
        for (int n = 0; n <= 3; ++n) {
            whole.push_back(READALL(TXTFILENAME((uint8_t)n, "puf")));
            std::filesystem::remove(TXTFILENAME((uint8_t)n, "puf"));
        }
        if (c.missing) {
            std::filesystem::remove(c.name);
        } else {
            std::string text = READALL(c.name);
            text.replace(text.rfind('C'), 1, "X");
            std::ofstream(c.name, std::ios::binary) << text;
        }
        for (int threads : {1, 3}) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(threads) + " threads");
            THREADCOUNT = threads;
            EXPECT_EXIT(SUMSINGLE(3), testing::ExitedWithCode(1), c.diagnostic);
            THREADCOUNT = saved;
            for (int n = 0; n <= 3; ++n) {
                const std::string name = TXTFILENAME((uint8_t)n, "puf");
                if (n < c.broken) {
                    EXPECT_EQ(READALL(name), whole[(size_t)n]) << name;
                } else {
                    EXPECT_FALSE(std::filesystem::exists(name)) << name;
                }
                std::filesystem::remove(name);
            }
        }
    }
    THREADCOUNT = saved;
}

TEST(BOORUNFITS, MultipliersReachOrderPlusDegreeAndTheByteEndsAt127)
{
    // The largest multiplier of degree n is its order plus n (and order(0) + 1 for cos H): at order 30
    // degree 97 reaches 127 and runs, degree 98 reaches 128 and is refused before anything is done.
    const struct { const char *orders; int degree; const char *why; } cases[] = {
        {"30", 97, ""},
        {"30", 98, "multipliers of degree 98 can reach 128 (order + degree)"},
        {"30", 99, "multipliers of degree 99 can reach 129 (order + degree)"},
        {"30:97,0", 99, ""},
        {"30:98,29", 99, "multipliers of degree 98 can reach 128"},  // the first degree that reaches the most
        {"10:2,8:6,6:12,4", 99, ""},
        {"0", 99, ""},
        {"29:98,0", 99, ""},
    };
    const std::vector<TORDERITEM> saved = ORDERTABLE;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.orders) + " up to degree " + std::to_string(c.degree));
        std::string why;
        ASSERT_TRUE(PARSEORDERS(c.orders, ORDERTABLE, why)) << why;
        why.clear();
        EXPECT_EQ(BOORUNFITS((uint8_t)c.degree, why), *c.why == 0);
        if (*c.why) {
            EXPECT_EQ(why.substr(0, std::strlen(c.why)), c.why);
        } else {
            EXPECT_EQ(why, "");
        }
    }
    ORDERTABLE = saved;
}
