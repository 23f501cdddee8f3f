// The closed forms against a Legendre run: a complete run agrees at every coefficient, and every
// alteration of the collected run (a coefficient off, a family or a degree missing, a family that no
// form gives, a run with a cut) is found.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "collect/uncolrun.h"
#include "laplace/unlapver.h"
#include "runtime/unthreads.h"
#include "testsupport.h"

namespace {

struct TMPDIR {
    std::string PATH;
    TMPDIR()
    {
        std::string t = (std::filesystem::temp_directory_path() / "disturb-laplace-test-XXXXXX").string();
        if (mkdtemp(t.data()) == nullptr) std::abort();
        PATH = t;
    }
    ~TMPDIR()
    {
        std::error_code ec;
        std::filesystem::remove_all(PATH, ec);
    }
};

// A run of the built disturb in a folder of its own: degree 16, order 4, with the cut given.
std::string RUN(const TMPDIR &D, const std::string &cut)
{
    std::string out, err;
    const std::string dir = D.PATH + "/run";
    const int rc = RUNCOMMAND(std::string("'") + DISTURBEXE() + "' --degree 16 --orders 4 --cut " + cut + " --out '" +
                                  dir + "'",
                              out, err);
    EXPECT_EQ(rc, 0) << err;
    return dir;
}

const TCOLRUN &COLLECTED()
{
    static TMPDIR D;
    static TCOLRUN G = [] {
        TCOLRUN S, g;
        COLLECTRUN(RUN(D, "0"), S);
        SIGMARUN(S, g);
        return g;
    }();
    return G;
}

long long FAILED(const TCOLRUN &R)
{
    std::vector<std::string> fails;
    long long n = 0;
    for (const TVERPOWER &P : VERIFYRUN(R, fails)) n += P.FAILED;
    return n;
}

TEST(VERIFYRUN, ACompleteRunAgreesEverywhere)
{
    std::vector<std::string> fails;
    const std::vector<TVERPOWER> res = VERIFYRUN(COLLECTED(), fails);
    ASSERT_EQ(res.size(), 5u);
    long long families = 0;
    for (const TVERPOWER &P : res) {
        EXPECT_EQ(P.FAILED, 0) << "power " << P.POWER;
        EXPECT_LE(P.MAXREL, VERTOL(P.POWER)) << "power " << P.POWER;
        EXPECT_GT(P.COEFS, 0) << "power " << P.POWER;
        families += P.FAMILIES;
    }
    EXPECT_TRUE(fails.empty());
    // Every family of the run was compared, none more (a form's family absent from the run is counted too).
    EXPECT_EQ(families, (long long)COLLECTED().FAMILIES.size());
}

// An alteration of the collected run that the comparison must find.
struct TALTER {
    const char *WHAT;
    void (*DO)(TCOLRUN &R);
};

TFAMKEY KEYOF(std::initializer_list<int> pow, std::initializer_list<int> arg)
{
    TFAMKEY K{};
    int i = 0;
    for (int p : pow) K.POW[i++] = (int8_t)p;
    i = 0;
    for (int a : arg) K.ARG[i++] = (int16_t)a;
    K.FCS = 'C';
    return K;
}

// The first family of power P (in the collector's order) with at least three degrees.
TFAMILY &PICK(TCOLRUN &R, int P)
{
    for (auto &[k, f] : R.FAMILIES)
        if (FAMPOWER(k) == P && f.size() >= 3) return f;
    std::abort();
}

// Its largest coefficient.
long double &LARGEST(TFAMILY &F)
{
    auto best = F.begin();
    for (auto it = F.begin(); it != F.end(); ++it)
        if (std::fabs(it->second) > std::fabs(best->second)) best = it;
    return best->second;
}

const TALTER ALTERATIONS[] = {
    {"a coefficient of power 2 off by 1e-12 of its size", [](TCOLRUN &R) { LARGEST(PICK(R, 2)) *= 1 + 1e-12L; }},
    {"a coefficient of power 4 off by 1e-10 of its size", [](TCOLRUN &R) { LARGEST(PICK(R, 4)) *= 1 + 1e-10L; }},
    {"a family missing", [](TCOLRUN &R) { R.FAMILIES.erase(KEYOF({0, 1, 0, 1}, {1, -1, 0, 0, 1, -1})); }},
    {"a degree of a family missing", [](TCOLRUN &R) {
         TFAMILY &f = PICK(R, 1);
         f.erase(f.begin());
     }},
    {"a family no form gives", [](TCOLRUN &R) { R.FAMILIES[KEYOF({1, 0, 0, 0}, {3, -1, 0, -1, 0, 0})][4] = 1e-6L; }},
    {"a sine family", [](TCOLRUN &R) {
         TFAMKEY k = KEYOF({1, 0, 0, 0}, {3, -2, 0, -1, 0, 0});
         k.FCS = 'S';
         R.FAMILIES[k][3] = 0.5L;
     }},
    {"the sign of a family of order 0", [](TCOLRUN &R) {
         for (auto &[d, a] : PICK(R, 0)) a = -a;
     }},
    {"a coefficient at a degree beyond the run's order", [](TCOLRUN &R) {
         R.FAMILIES[KEYOF({4, 0, 2, 0}, {0, 0, 0, 0, 0, 0})][8] = 1e-30L;
     }},
};

TEST(VERIFYRUN, EveryAlterationIsFound)
{
    ASSERT_EQ(FAILED(COLLECTED()), 0);
    for (const TALTER &a : ALTERATIONS) {
        TCOLRUN R = COLLECTED();
        a.DO(R);
        EXPECT_GT(FAILED(R), 0) << a.WHAT;
    }
}

TEST(VERIFYRUN, TheReportIsTheSameOnEveryNumberOfThreads)
{
    // A run whose every family of power 2 is off: far more failures than are shown.
    TCOLRUN R = COLLECTED();
    for (auto &[k, f] : R.FAMILIES)
        if (FAMPOWER(k) == 2)
            for (auto &[d, a] : f) a *= 1 + 1e-9L;
    const int keep = THREADCOUNT;
    std::vector<std::string> one, four;
    THREADCOUNT = 1;
    const std::vector<TVERPOWER> r1 = VERIFYRUN(R, one);
    THREADCOUNT = 4;
    const std::vector<TVERPOWER> r4 = VERIFYRUN(R, four);
    THREADCOUNT = keep;
    EXPECT_EQ(one, four);
    EXPECT_EQ(one.size(), 20u);
    ASSERT_EQ(r1.size(), r4.size());
    for (size_t p = 0; p < r1.size(); ++p) {
        EXPECT_EQ(r1[p].FAILED, r4[p].FAILED);
        EXPECT_EQ(r1[p].MAXREL, r4[p].MAXREL);
        EXPECT_EQ(r1[p].WORST, r4[p].WORST);
    }
    EXPECT_GT(r1[2].FAILED, 100);
}

TEST(VERIFYAGAINST, ARunWithACutMissesRealTerms)
{
    TMPDIR D;
    std::string text;
    // (Cuts of 1e-4 and less remove nothing above the tolerance from a run this short.)
    EXPECT_FALSE(VERIFYAGAINST(RUN(D, "1e-2"), text));
    EXPECT_NE(text.find("some coefficients DIFFER"), std::string::npos) << text;
    TMPDIR E;
    EXPECT_TRUE(VERIFYAGAINST(RUN(E, "0"), text)) << text;
    EXPECT_NE(text.find("every coefficient agrees"), std::string::npos) << text;
}

TEST(VERIFYTAYLOR, TheLaplaceSeriesExactly)
{
    // b_(1/2)^(0) = 2 (1 + alpha^2/4 + 9 alpha^4/64 + ...), b_(3/2)^(1) = 3 alpha (1 + 15/8 alpha^2 + ...).
    const auto T = LAPLACETAYLOR(1, 3, 5);
    EXPECT_EQ(T[0][0][0], 2);
    EXPECT_EQ(T[0][0][1], 0);
    EXPECT_EQ(T[0][0][2], mpq_class(1, 2));
    EXPECT_EQ(T[0][0][4], mpq_class(9, 32));
    EXPECT_EQ(T[1][1][1], 3);
    EXPECT_EQ(T[1][1][3], mpq_class(45, 8));
    EXPECT_EQ(T[1][3][2], 0);
}

} // namespace
