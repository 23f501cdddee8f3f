// The checker's geometry against closed forms, and the built disturb-check on small files whose
// function is known: the Bessel series of 1/r', right, altered and malformed.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "check/uncheck.h"
#include "checkpoint.h"
#include "check/unmodes.h"
#include "store/unallvar.h"
#include "testsupport.h"
#include "text/unrowtxt.h"


TEST(SERIESAT, TermsWithNegativePowersAndSines)
{
    // Each term against its value written out; tolerance 1e-18 relative, the rounding of a few
    // products and of the angle tables.
    FRESHSTORE();
    TCHKPOINT P = POINT({0.03L, 0.2L, 0.05L, 0.1L, 0.5L, 2.0L}, {0.3L, 1.0L, 2.0L, 4.0L, 0.5L, 1.5L});
    const auto &L = P.ARG;
    ROWONE[1] = TERM(2.5L, {1, 0, 2, 0, 1, -3}, {1, 0, 0, -2, 0, 0}, 'S');
    ROWONE[2] = TERM(-0.75L, {0, 2, 0, 1, 0, -1}, {0, 1, -1, 0, 3, 0}, 'C');
    ROWONE[3] = TERM(1.0L, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 'C');
    long double want[] = {2.5L * 0.03L * 0.05L * 0.05L * 0.5L / 8 * std::sin(L[1] - 2 * L[4]),
                          -0.75L * 0.04L * 0.1L / 2 * std::cos(L[2] - L[3] + 3 * L[5]), 1.0L};
    long double total = 0;
    for (int m = 1; m <= 3; ++m) {
        total += want[m - 1];
        long double got = SERIESAT(m, ROWONE, P);
        EXPECT_NEAR((double)got, (double)total, (double)(1e-18L * (1 + std::fabs(total)))) << m << " terms";
    }
}

// ---- The built program on hand-made files ----

// 1/r' = (1/a') (1 + 2 sum over k of J_k(k e') cos k l'), with
// J_k(k e') = sum over m of (-1)^m (k/2)^(2m+k) e'^(2m+k) / (m! (m+k)!), cut at total power 10.
static int32_t BESSELRECR(TROWPTR &R)
{
    int32_t M = 0;
    R[++M] = TERM(1.0L, {0, 0, 0, 0, 0, -1}, {0, 0, 0, 0, 0, 0});
    for (int k = 1; k <= 10; ++k)
        for (int m = 0; 2 * m + k <= 10; ++m) {
            long double c = 2 * ((m % 2) ? -1.0L : 1.0L) * std::pow(k / 2.0L, (long double)(2 * m + k));
            for (int i = 2; i <= m; ++i) c /= i;
            for (int i = 2; i <= m + k; ++i) c /= i;
            R[++M] = TERM(c, {0, 0, 2 * m + k, 0, 0, -1}, {0, 0, 0, k, 0, 0});
        }
    return M;
}

static std::string CHECKEXE()
{
    return DISTURB_CHECK_EXE;
}

static int RUNCHECK(const std::string &args, std::string &out, std::string &err)
{
    return RUNCOMMAND("'" + CHECKEXE() + "' " + args, out, err);
}

// The kinds of damage done to the Bessel file before it is checked.
enum TDAMAGE { NONE, AMPLITUDE, SIGN, TRUNCATED };

TEST(DisturbCheck, BesselSeriesPassesAndEveryDamageFails)
{
    // An amplitude off by one part in 1000 in e'^3 cos l', the sign of e'^5 cos l' turned, the series
    // cut at power 6 instead of 10: each error stands far above the tolerance of degree 0 at eps 0.01
    // (1e-16), which the right series meets with its rounding alone.
    const struct { const char *name; TDAMAGE damage; const char *args; int status; } cases[] = {
        {"right", NONE, "--points 50", 0},
        {"right, order measured", NONE, "--points 50 --order", 0},
        {"right, large eps", NONE, "--points 50 --eps 0.2", 0},
        {"amplitude altered", AMPLITUDE, "--points 50", 1},
        {"sign turned", SIGN, "--points 50", 1},
        {"cut at power 6", TRUNCATED, "--points 50", 1},
        {"cut at power 6, order measured at a large eps", TRUNCATED, "--points 50 --order --eps 0.3", 1},
    };
    for (auto c : cases) {
        FRESHSTORE();
        SCRATCHDIR dir;
        int32_t M = BESSELRECR(ROWONE);
        for (int32_t k = 1; k <= M; ++k) {
            TROWVAR &T = ROWONE[k];
            if (c.damage == AMPLITUDE && T.MEC[3] == 3 && T.MAR[4] == 1) T.AMP *= 1.001L;
            if (c.damage == SIGN && T.MEC[3] == 5 && T.MAR[4] == 1) T.AMP = -T.AMP;
        }
        if (c.damage == TRUNCATED) {
            int32_t kept = 0;
            for (int32_t k = 1; k <= M; ++k)
                if (ROWONE[k].MEC[3] <= 6) ROWONE[++kept] = ROWONE[k];
            M = kept;
        }
        WRTTXTONE(0, "pec", M, ROWONE);
        std::string out, err;
        int rc = RUNCHECK(std::string(c.args) + " '" + dir.PATH + "'", out, err);
        EXPECT_EQ(rc, c.status) << c.name << "\n" << out << err;
        EXPECT_NE(out.find("pec00.txt"), std::string::npos) << c.name;
        EXPECT_NE(out.find(c.status == 0 ? "all checks pass" : "FAIL"), std::string::npos) << c.name << "\n" << out;
    }
}

TEST(DisturbCheck, BadArgumentsAndBadFilesGiveStatusTwo)
{
    FRESHSTORE();
    SCRATCHDIR dir;
    WRTTXTONE(0, "pec", BESSELRECR(ROWONE), ROWONE);
    std::string good = READALL("pec00.txt");
    std::filesystem::create_directory("empty");
    std::filesystem::create_directory("badamp");
    std::filesystem::create_directory("short");
    // An amplitude that is no number, and a count above the lines that follow.
    std::string bad = good;
    bad.replace(bad.find("1.0000000000000000e+00"), 22, "1.00000000000000x0e+00");
    WRITEALL("badamp/pec00.txt", bad);
    std::string cut = good;
    cut.replace(cut.find("   31  10"), 9, "   40  10");
    WRITEALL("short/pol03.txt", cut);
    // A count line without the order after the count.
    std::filesystem::create_directory("noorder");
    std::string noorder = good;
    noorder.replace(noorder.find("   31  10"), 9, "   31    ");
    WRITEALL("noorder/pec00.txt", noorder);
    const struct { const char *args; const char *says; } cases[] = {
        {"", "no folder"},
        {"--frobnicate .", "unknown argument"},
        {"--eps", "--eps needs a value"},
        {"--eps abc .", "--eps"},
        {"--eps 0 .", "--eps"},
        {"--eps 0.7 .", "--eps"},
        {"--alpha 1.5 .", "--alpha"},
        {"--alpha 0.9 --eps 0.1 .", "r beyond r'"},
        {"--points 0 .", "--points"},
        {"--points -3 .", "--points"},
        {"--seed x .", "--seed"},
        {". empty", "one folder"},
        {"no-such-folder", "cannot read the folder"},
        {"empty", "no series files"},
        {"badamp", "disturb-check: REATXTONE: badamp/pec00.txt line 4: amplitude"},
        {"short", "ends after"},
        {"noorder", "noorder/pec00.txt line 2: no order after the count"},
        {"--threads 0 .", "--threads"},
        {"--orders 4:2,10 .", "--orders"},
        {"--cut -1 .", "--cut"},
    };
    for (auto c : cases) {
        std::string out, err;
        int rc = RUNCHECK(c.args, out, err);
        EXPECT_EQ(rc, 2) << "'" << c.args << "'\n" << out << err;
        EXPECT_EQ(err.rfind("disturb-check: ", 0), 0u) << "'" << c.args << "': " << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << "'" << c.args << "': " << err;
    }
}

TEST(DisturbCheck, PlotWithoutGnuplotSaysSoAndStillChecks)
{
    FRESHSTORE();
    SCRATCHDIR dir;
    WRTTXTONE(0, "pec", BESSELRECR(ROWONE), ROWONE);
    std::string out, err;
    int rc = RUNCOMMAND("PATH=/nonexistent '" + CHECKEXE() + "' --points 20 --plot e.png .", out, err);
    EXPECT_EQ(rc, 2) << out << err;
    EXPECT_NE(err.find("gnuplot"), std::string::npos) << err;
    EXPECT_NE(out.find("all checks pass"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists("e.png"));
}

TEST(DisturbCheck, AFailedCheckGivesOneEvenWhenThePlotFails)
{
    // The failure of the check outranks the plot's: status 1, and the plot's line on stderr.
    FRESHSTORE();
    SCRATCHDIR dir;
    int32_t M = BESSELRECR(ROWONE);
    ROWONE[5].AMP *= 1.001L;
    WRTTXTONE(0, "pec", M, ROWONE);
    std::string out, err;
    int rc = RUNCOMMAND("PATH=/nonexistent '" + CHECKEXE() + "' --points 20 --plot e.png .", out, err);
    EXPECT_EQ(rc, 1) << out << err;
    EXPECT_NE(err.find("gnuplot"), std::string::npos) << err;
    EXPECT_NE(out.find("some checks FAIL"), std::string::npos) << out;
}

TEST(DisturbCheck, HelpGivesTheConvergenceModesEpsAsTheCodeUsesThem)
{
    std::string out, err;
    ASSERT_EQ(RUNCHECK("--help", out, err), 0) << err;
    EXPECT_NE(out.find("0.2 for 8 to 10, 0.1 for 6 and 7, 0.04 below"), std::string::npos) << out;
    EXPECT_NE(out.find("--convergence"), std::string::npos) << out;
    EXPECT_NE(out.find("--orders LIST"), std::string::npos) << out;
    EXPECT_EQ(ORDEREPS(10), 0.2L);
    EXPECT_EQ(ORDEREPS(8), 0.2L);
    EXPECT_EQ(ORDEREPS(6), 0.1L);
    EXPECT_EQ(ORDEREPS(4), 0.04L);
    EXPECT_EQ(ORDEREPS(12), 0.3L);
}

TEST(DisturbCheck, PlotWithGnuplotWritesAPicture)
{
    std::string out, err;
    if (RUNCOMMAND("command -v gnuplot", out, err) != 0) GTEST_SKIP() << "gnuplot is not on PATH";
    FRESHSTORE();
    SCRATCHDIR dir;
    // The Bessel series is also puf00: (1/r') P_0.
    WRTTXTONE(0, "puf", BESSELRECR(ROWONE), ROWONE);
    int rc = RUNCHECK("--points 20 --plot \"e'; x.png\" .", out, err);
    EXPECT_EQ(rc, 0) << out << err;
    std::string png = READALL("e'; x.png");
    EXPECT_EQ(png.substr(0, 4), "\x89PNG") << err;
}

// A plot that cannot be written whole gives status 2, and a partial picture is removed; a device
// given as the picture is left alone. gnuplot is stood in for by a script that writes what it is
// told: it exits 0 even on a full disk, as the real one does.
TEST(DisturbCheck, APlotNotWrittenWholeGivesTwoAndLeavesNoPartialPicture)
{
    FRESHSTORE();
    SCRATCHDIR dir;
    WRTTXTONE(0, "puf", BESSELRECR(ROWONE), ROWONE);
    std::filesystem::create_directory("bin");
    const std::string whole = "printf '\\211PNG\\r\\n\\032\\n'; printf 'picture'; printf '\\000\\000\\000\\000IEND\\256B`\\202'";
    const struct {
        const char *WHAT, *GNUPLOT, *OUT;
        int STATUS;
        const char *SAYS;
    } cases[] = {
        {"a whole picture", "", "e.png", 0, ""},
        {"onto a full device", "", "/dev/full", 2, "cannot write the picture: No space left on device"},
        {"a truncated picture", "printf '\\211PNG\\r\\n\\032\\n'; printf 'pic'", "e.png", 2, "picture is incomplete"},
        {"gnuplot fails after a part", "printf '\\211PNG\\r\\n\\032\\n'; exit 1", "e.png", 2, "gnuplot failed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.WHAT);
        std::filesystem::remove("e.png");
        WRITEALL("bin/gnuplot", std::string("#!/bin/sh\n") + (*c.GNUPLOT ? c.GNUPLOT : whole.c_str()) + "\n");
        std::filesystem::permissions("bin/gnuplot", std::filesystem::perms::owner_all);
        std::string out, err;
        const int rc = RUNCOMMAND("PATH='" + dir.PATH + "/bin':/usr/bin:/bin '" + CHECKEXE() + "' --points 20 --plot " +
                                      c.OUT + " .",
                                  out, err);
        EXPECT_EQ(rc, c.STATUS) << out << err;
        EXPECT_NE(err.find(c.SAYS), std::string::npos) << err;
        if (c.STATUS == 0) {
            EXPECT_EQ(READALL(c.OUT).substr(0, 4), "\x89PNG");
            EXPECT_NE(out.find(std::string("plot: ") + c.OUT), std::string::npos) << out;
        } else {
            EXPECT_EQ(out.find("plot: "), std::string::npos) << out;
            if (std::string(c.OUT) == "e.png") {
                EXPECT_FALSE(std::filesystem::exists("e.png"));
            } else {
                EXPECT_TRUE(std::filesystem::exists(c.OUT));
            }
        }
    }
}
