// Collecting a run folder: a small hand-made run to its families, the whole default run (every term
// collected, and the same function in the classical angles), and every kind of bad input stopped
// with one line naming the file and line, exit status 2.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <regex>

#include "collect/uncolrun.h"
#include "options/unoption.h"
#include "collectsupport.h"

namespace {

// The families as (key, {n: A_n}) in their order.
std::vector<std::pair<TFAMKEY, TFAMILY>> LISTOF(const TCOLRUN &R)
{
    // Copied into a vector in the container's own order, so that two runs can be compared position
    // by position.
    return {R.FAMILIES.begin(), R.FAMILIES.end()};
}

// Two keys count as the same when neither sorts before the other, which is the equality that
// lookup by TFAMORDER uses. A field the order ignored would be ignored here too.
bool SAMEKEY(const TFAMKEY &A, const TFAMKEY &B)
{
    return !TFAMORDER()(A, B) && !TFAMORDER()(B, A);
}

} // namespace

TEST(COLLECTRUN, HandMadeRunGivesItsFamiliesInOrder)
{
    TEMPFOLDER F;
    WRITEHANDRUN(F.PATH, HANDRUN());
    TCOLRUN R;
    COLLECTRUN(F.PATH, R);
    EXPECT_EQ(R.DEGREE, 2);
    EXPECT_EQ(ORDERSTEXT(R.ORDERS), "10");
    EXPECT_EQ(R.TERMS, 7);
    EXPECT_EQ(R.SHIFTED, 2);  // the two s^2 cos 2g terms
    // An assertion that stops the test, because the loop below indexes the files 0 to 2.
    ASSERT_EQ(R.FILES.size(), 3u);
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(R.FILES[n].N, n);
        EXPECT_EQ(R.FILES[n].ORDER, 10);
        EXPECT_EQ(R.FILES[n].STAMP, "21.12.2024  01h58m07s");
    }
    EXPECT_EQ(R.FILES[1].TERMS, 3);
    // The seven terms appear here as seven degree entries in five families: one of degree 0, three
    // of degree 1 (1, -0.5, -0.25) and three of degree 2 (0.125, 0.75, -2). These amplitudes are
    // exact in binary, so the maps can be compared with == and need no tolerance.
    const std::vector<std::pair<TFAMKEY, TFAMILY>> want = {
        {KEY({0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}), {{0, 1.0L}, {2, 0.125L}}},
        {KEY({0, 0, 0, 0}, {1, -1, 0, 0, 0, 0}), {{1, 1.0L}}},
        {KEY({0, 0, 0, 0}, {2, -2, 0, 0, 0, 0}), {{2, 0.75L}}},
        {KEY({1, 0, 0, 0}, {1, 0, 0, -1, 0, 0}), {{1, -0.5L}}},
        {KEY({0, 2, 0, 0}, {0, 0, 0, 2, 0, -2}), {{1, -0.25L}, {2, -2.0L}}},
    };
    std::vector<std::pair<TFAMKEY, TFAMILY>> got = LISTOF(R);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_TRUE(SAMEKEY(got[i].first, want[i].first)) << "family " << i;
        EXPECT_EQ(got[i].second, want[i].second) << "family " << i;
    }

    // In sigma: s^2 = 4 sigma^2 - 4 sigma^4 within the order 10.
    TCOLRUN G;
    SIGMARUN(R, G);
    EXPECT_TRUE(G.SIGMA);
    auto s2 = G.FAMILIES.find(KEY({0, 2, 0, 0}, {0, 0, 0, 2, 0, -2}));
    auto s4 = G.FAMILIES.find(KEY({0, 4, 0, 0}, {0, 0, 0, 2, 0, -2}));
    ASSERT_NE(s2, G.FAMILIES.end());
    ASSERT_NE(s4, G.FAMILIES.end());
    // The s^2 family {1: -0.25, 2: -2} is multiplied by 4 for sigma^2, giving -1 and -8, and by -4
    // for sigma^4, giving 1 and 8.
    EXPECT_EQ(s2->second, (TFAMILY{{1, -1.0L}, {2, -8.0L}}));
    EXPECT_EQ(s4->second, (TFAMILY{{1, 1.0L}, {2, 8.0L}}));
    // Five families become six: only the s^2 family splits in two, while the four without a power
    // of s keep their keys.
    EXPECT_EQ(G.FAMILIES.size(), 6u);
}

// Line 2 read by the one count-line rule: a run whose files end their lines in LF alone gives the
// same families and orders as with CR LF.
TEST(COLLECTRUN, LfLineEndsGiveTheSameFamilies)
{
    TEMPFOLDER F, L;
    WRITEHANDRUN(F.PATH, HANDRUN());
    WRITEHANDRUN(L.PATH, HANDRUN());
    for (const auto &e : std::filesystem::directory_iterator(L.PATH)) {
        std::string t = READALL(e.path().string()), out;
        // Dropping the CR characters leaves the same lines ended by LF alone; no other byte
        // changes.
        for (char c : t)
            if (c != '\r') out += c;
        WRITEALL(e.path().string(), out);
    }
    TCOLRUN R, S;
    COLLECTRUN(F.PATH, R);
    COLLECTRUN(L.PATH, S);
    EXPECT_EQ(ORDERSTEXT(S.ORDERS), ORDERSTEXT(R.ORDERS));
    EXPECT_EQ(S.TERMS, R.TERMS);
    const auto a = LISTOF(R), b = LISTOF(S);
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_TRUE(SAMEKEY(a[i].first, b[i].first)) << "family " << i;
        EXPECT_EQ(a[i].second, b[i].second) << "family " << i;
    }
}

TEST(TFAMORDER, TotalPowerThenArgumentThenPowersThenType)
{
    // Keys 4 and 5 show that the argument is compared before the powers: both have total power 1,
    // and (0, 1, -1, ...) precedes (1, 0, 0, -1, ...) although its power vector is the smaller.
    // Keys 6 to 9 share power 2 and the zero argument, so there the powers decide, the larger
    // leading power first. Key 10 has the powers of key 7 but comes last because of its argument.
    const TFAMKEY inorder[] = {
        KEY({0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}),  KEY({0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 'S'),
        KEY({0, 0, 0, 0}, {1, -1, 0, 0, 0, 0}), KEY({0, 0, 0, 0}, {2, -2, 0, 0, 0, 0}),
        KEY({0, 0, 1, 0}, {0, 1, -1, 0, 0, 0}), KEY({1, 0, 0, 0}, {1, 0, 0, -1, 0, 0}),
        KEY({2, 0, 0, 0}, {0, 0, 0, 0, 0, 0}),  KEY({1, 0, 1, 0}, {0, 0, 0, 0, 0, 0}),
        KEY({0, 0, 2, 0}, {0, 0, 0, 0, 0, 0}),  KEY({0, 0, 0, 2}, {0, 0, 0, 0, 0, 0}),
        KEY({1, 0, 1, 0}, {0, 0, 1, -1, 0, 0}),
    };
    // Neighbours are compared in both directions, so a pair the order treats as equal fails the
    // first check and an order that is not strict fails the second.
    for (size_t i = 0; i + 1 < std::size(inorder); ++i) {
        EXPECT_TRUE(TFAMORDER()(inorder[i], inorder[i + 1])) << "key " << i << " before key " << i + 1;
        EXPECT_FALSE(TFAMORDER()(inorder[i + 1], inorder[i])) << "key " << i + 1 << " after key " << i;
    }
}

TEST(ADDFAMILY, SameFamilyAndDegreeAdds)
{
    TCOLRUN R;
    // Zeroed, so that the three calls share one set of powers and one argument; the type must
    // still be set, as zero is not 'C'. Degree 3 is added twice, 0.5 + 0.5 = 1, and degree 5 once,
    // which gives two entries in a single family.
    TCLATERM X{};
    X.AMP = 0.5L;
    X.FCS = 'C';
    X.N = 3;
    ADDFAMILY(R, X);
    ADDFAMILY(R, X);
    X.N = 5;
    ADDFAMILY(R, X);
    ASSERT_EQ(R.FAMILIES.size(), 1u);
    EXPECT_EQ(R.FAMILIES.begin()->second, (TFAMILY{{3, 1.0L}, {5, 0.5L}}));
}

// The default run: every term lands in a family of its own degree (no two terms of a file share a
// family, the change of angles being one to one), and the families are the same function as the puf
// files: at random points, each degree summed over its families in the classical angles equals the
// file summed in l, g, h, l', g', h'. Tolerance: 1e-15 of the sum of the terms' magnitudes.
TEST(COLLECTRUN, DefaultRunIsCollectedWhole)
{
    const std::string &dir = DEFAULTRUN();
    ASSERT_FALSE(dir.empty()) << "the default run failed";
    TCOLRUN R;
    COLLECTRUN(dir, R);
    EXPECT_EQ(R.DEGREE, 27);
    // Read as order 10 up to degree 2, order 8 up to degree 6, order 6 up to degree 12, and order
    // 4 from there to the last degree.
    EXPECT_EQ(ORDERSTEXT(R.ORDERS), "10:2,8:6,6:12,4");
    EXPECT_EQ(R.TERMS, 154309);
    EXPECT_EQ(R.SHIFTED, 68169);
    ASSERT_EQ(R.FILES.size(), 28u);
    long long entries = 0;
    std::vector<long long> perdegree(28, 0);
    for (const auto &[K, F] : R.FAMILIES)
        for (const auto &[n, a] : F) {
            ++entries;
            ++perdegree[n];
            // The collected run is still in s here, so a family's total power is that of its terms
            // and has to stay within the order of the file they came from.
            EXPECT_LE(FAMPOWER(K), R.FILES[n].ORDER);
        }
    // Two terms of one file falling into the same family would be summed into one entry, and the
    // count would drop below the number of terms. The comparison by degree that follows also
    // catches a surplus in one degree hiding a loss in another.
    EXPECT_EQ(entries, 154309);
    for (int n = 0; n <= 27; ++n) EXPECT_EQ(perdegree[n], R.FILES[n].TERMS) << "degree " << n;

    // The fixed seed makes the points repeat from run to run, so a failure can be reproduced.
    std::mt19937_64 rng(27);
    std::uniform_real_distribution<double> ang(0, 6.283185307179586), small(0.01, 0.1);
    const long double Q = std::acos(0.0L);
    for (int p = 0; p < 3; ++p) {
        long double sel[4] = {small(rng), small(rng), small(rng), small(rng)};
        long double l = ang(rng), g = ang(rng), h = ang(rng), l1 = ang(rng), g1 = ang(rng), h1 = ang(rng);
        long double old[6] = {l, g, h, l1, g1, h1};
        // In the order of ARG: the two mean longitudes, the two perihelion longitudes and the two
        // nodes, the primed one first in each pair. The nodes carry the quarter turn Q: for s^2
        // cos 2g the argument is 2(g + h) - 2(h + Q) = 2g - pi, so the collected amplitude has the
        // opposite sign to the term's.
        long double cla[6] = {l1 + g1 + h1, l + g + h, g1 + h1, g + h, h1 + Q, h + Q};
        std::vector<long double> fam(28, 0), famabs(28, 0);
        for (const auto &[K, F] : R.FAMILIES) {
            long double mono = 1, arg = 0;
            for (int i = 0; i < 4; ++i) mono *= std::pow(sel[i], (long double)K.POW[i]);
            for (int i = 0; i < 6; ++i) arg += K.ARG[i] * cla[i];
            // The powers of a and a' are left out here and in the file's sum below: they are the
            // same for every term of a degree, so they cannot affect the comparison within it.
            long double t = mono * (K.FCS == 'S' ? std::sin(arg) : std::cos(arg));
            for (const auto &[n, a] : F) {
                fam[n] += a * t;
                famabs[n] += std::fabs(a * t);
            }
        }
        for (int n = 0; n <= 27; ++n) {
            // Each read replaces the count MECONE and the rows in ROWONE, so a degree has to be
            // summed before the next file is read. The rows and their MEC and MAR fields are used
            // from index 1, while sel and old start at 0.
            REATXTFILE(dir + "/" + TXTFILENAME((uint8_t)n, "puf"), MECONE, ROWONE);
            long double v = 0;
            for (int32_t k = 1; k <= MECONE; ++k) {
                const TROWVAR &T = ROWONE[k];
                long double mono = T.AMP, arg = 0;
                for (int i = 1; i <= 4; ++i) mono *= std::pow(sel[i - 1], (long double)T.MEC[i]);
                for (int i = 1; i <= 6; ++i) arg += T.MAR[i] * old[i - 1];
                v += mono * (T.FCS == 'S' ? std::sin(arg) : std::cos(arg));
            }
            // The tolerance follows the sum of magnitudes and not the value itself, because terms
            // of opposite sign cancel and can leave a sum much smaller than the rounding of its
            // parts would suggest.
            EXPECT_NEAR((double)fam[n], (double)v, (double)(1e-15L * famabs[n])) << "point " << p << ", degree " << n;
        }
    }
}

namespace {

// A bad run folder: the hand-made run changed by EDIT, and the diagnostic expected.
struct TBADCASE {
    const char *NAME;
    // Called with the folder's path after the intact run has been written there.
    std::function<void(const std::string &)> EDIT;
    // A regular expression searched for in the standard error output, hence the escaped brackets.
    // The leading ^ allows nothing before the message, and a closing \n$ allows nothing after its
    // one line; patterns without that ending check only how the message begins.
    const char *MESSAGE;
};

void REPLACEIN(const std::string &path, const std::string &from, const std::string &to)
{
    std::string t = READALL(path);
    size_t at = t.find(from);
    // If the text to replace is absent the edit would do nothing and the case would test an intact
    // run, so the program stops at once. Only the first occurrence is replaced.
    if (at == std::string::npos) std::abort();
    t.replace(at, from.size(), to);
    WRITEALL(path, t);
}

// The line K (from 1) of a file replaced.
void REPLACELINE(const std::string &path, int K, const std::string &to)
{
    std::string t = READALL(path), out;
    size_t p = 0;
    for (int k = 1; p < t.size(); ++k) {
        // Every line, the last included, must end in CR LF: the search steps from one line end to
        // the next and relies on finding it.
        size_t q = t.find("\r\n", p);
        out += (k == K ? to : t.substr(p, q - p)) + "\r\n";
        p = q + 2;
    }
    WRITEALL(path, out);
}

// Each edit does one kind of damage and keeps the rest of the folder consistent, so that the
// expected message is the one reported and not that of another check.
const TBADCASE BADCASES[] = {
    {"an empty folder",
     [](const std::string &d) {
         // Only the puf files go; the pec and pol files stay in the folder.
         for (int n = 0; n <= 2; ++n) std::filesystem::remove(d + "/" + TXTFILENAME((uint8_t)n, "puf"));
     },
     "^disturb-collect: no puf files \\(puf00.txt, puf01.txt, ...\\) in '.*'\n$"},
    {"a gap in the degrees", [](const std::string &d) { std::filesystem::remove(d + "/puf01.txt"); },
     "^disturb-collect: puf01.txt is missing in '.*': the degrees must run from 00 without a gap, and puf02.txt is "
     "there\n$"},
    {"no puf00", [](const std::string &d) { std::filesystem::remove(d + "/puf00.txt"); },
     "^disturb-collect: puf00.txt is missing"},
    {"a three-digit degree", [](const std::string &d) { WRITEALL(d + "/puf100.txt", ""); },
     "^disturb-collect: puf100.txt in '.*': not a name the run writes"},
    {"a file of another run, written later",
     [](const std::string &d) { REPLACEIN(d + "/puf01.txt", "21.12.2024  01h58m07s", "03.01.2025  00h00m00s"); },
     "^disturb-collect: puf02.txt line 1: written 21.12.2024  01h58m07s, before puf01.txt \\(03.01.2025  00h00m00s\\): "
     "the files are of different runs\n$"},
    {"a puf file of another run, with a lower order",
     [](const std::string &d) { REPLACEIN(d + "/puf01.txt", "         3  10    number", "         3   8    number"); },
     "^disturb-collect: puf01.txt line 2: order 8, not the order 10 of pec01.txt: the files are of different runs\n$"},
    {"a degree of another run, with a lower order",
     [](const std::string &d) {
         // All three files of degree 1 are lowered together, so they still agree with one another.
         // What remains wrong is the step from order 8 at degree 1 up to order 10 at degree 2: the
         // order may fall as the degree grows, as in the default run, but not rise.
         REPLACEIN(d + "/pec01.txt", "         0  10    number", "         0   8    number");
         REPLACEIN(d + "/pol01.txt", "         0  10    number", "         0   8    number");
         REPLACEIN(d + "/puf01.txt", "         3  10    number", "         3   8    number");
     },
     "^disturb-collect: puf02.txt line 2: order 10 above the order 8 of puf01.txt: the files are of different runs\n$"},
    {"a pol file of another run",
     [](const std::string &d) { REPLACEIN(d + "/pol02.txt", "         0  10    number", "         0   6    number"); },
     "^disturb-collect: pol02.txt line 2: order 6, not the order 10 of pec02.txt: the files are of different runs\n$"},
    {"no order after the count",
     [](const std::string &d) { REPLACEIN(d + "/pol02.txt", "         0  10    number", "         0"); },
     "^disturb-collect: pol02.txt line 2: no order 0..[0-9]+ after the count\n$"},
    {"a pol file missing", [](const std::string &d) { std::filesystem::remove(d + "/pol01.txt"); },
     "^disturb-collect: pol01.txt is missing in '.*': the puf files are read beside the pec and pol files of their run\n$"},
    {"a key given twice",
     [](const std::string &d) {
         std::string t = READALL(d + "/puf01.txt");
         const size_t l4 = t.find("\r\n", t.find("\r\n", t.find("\r\n") + 2) + 2) + 2;
         const std::string first = t.substr(l4, t.find("\r\n", l4) + 2 - l4);
         t.insert(l4, first);
         WRITEALL(d + "/puf01.txt", t);
         REPLACEIN(d + "/puf01.txt", "         3  10    number", "         4  10    number");
     },
     "^disturb-collect: puf01.txt: term 2 \\(line 5\\): its key occurs twice\n$"},
    {"a file of another degree",
     [](const std::string &d) { std::filesystem::copy_file(d + "/puf02.txt", d + "/puf01.txt",
                                                           std::filesystem::copy_options::overwrite_existing); },
     "^disturb-collect: puf01.txt line 1: not the head line of a degree-1 puf file"},
    {"powers of a, a' of another degree",
     [](const std::string &d) { REPLACEIN(d + "/puf01.txt", "   0   0   0   0   1  -2    1", "   0   0   0   0   2  -3    1"); },
     "^disturb-collect: puf01.txt line 4: the powers of a, a' are 2, -3, not 1, -2 of degree 1\n$"},
    {"a malformed amplitude",
     [](const std::string &d) { REPLACEIN(d + "/puf01.txt", "-5.0000000000000000e-01", "-5.0000000000000000x-01"); },
     "^disturb-collect: puf01.txt line 5: amplitude \"-5.0000000000000000x-01\" is not a decimal number\n$"},
    {"fewer terms than the count",
     [](const std::string &d) { REPLACEIN(d + "/puf02.txt", "         3  10    number", "         4  10    number"); },
     "^disturb-collect: puf02.txt line 7: the file ends after 3 of its 4 terms\n$"},
    {"a line more than the count",
     [](const std::string &d) { REPLACEIN(d + "/puf02.txt", "         3  10    number", "         2  10    number"); },
     "^disturb-collect: puf02.txt line 6: more after the last of its 2 terms \\(the file must end there\\)\n$"},
    {"a term beyond the order",
     [](const std::string &d) { REPLACEIN(d + "/puf01.txt", "   1   0   0   0   1  -2", "  11   0   0   0   1  -2"); },
     "^disturb-collect: puf01.txt line 5: total power 11 beyond the file's order 10\n$"},
    {"a term that breaks d'Alembert",
     [](const std::string &d) {
         std::string t = READALL(d + "/puf01.txt");
         std::string l4 = t.substr(t.find("\r\n", t.find("\r\n", t.find("\r\n") + 2) + 2) + 2, 78);
         // The first 51 characters, up to the multipliers, are kept. With multipliers 1, 1, 2 of
         // l, g, h, the longitudes get 1, 1 - 1 = 0 and 2 - 1 = 1, which sum to 2, the multiplier
         // of h; the primed -1, -1, 0 sum likewise to 0. The total is 2.
         REPLACELINE(d + "/puf01.txt", 4, l4.substr(0, 51) + "   1   1   2  -1  -1   0  C");
     },
     "^disturb-collect: puf01.txt line 4: the classical multipliers sum to 2, not 0 \\(d'Alembert\\)\n$"},
    {"a term with an odd node sum",
     [](const std::string &d) {
         std::string t = READALL(d + "/puf01.txt");
         std::string l4 = t.substr(t.find("\r\n", t.find("\r\n", t.find("\r\n") + 2) + 2) + 2, 78);
         // Here the multipliers of h and h' cancel, 1 - 1 = 0, so the d'Alembert sum holds and
         // only the node check can object: 1 - 2 = -1 for one node and -1 + 1 = 0 for the other.
         // An odd sum would shift the argument by an odd number of quarter turns and swap sine and
         // cosine, where an even one changes at most the sign.
         REPLACELINE(d + "/puf01.txt", 4, l4.substr(0, 51) + "   1   2   1  -1  -1  -1  C");
     },
     "^disturb-collect: puf01.txt line 4: the node multipliers sum to -1, an odd number\n$"},
};

} // namespace

TEST(COLLECTRUN, BadInputStopsWithOneLineAndStatusTwo)
{
    for (const TBADCASE &c : BADCASES) {
        // A new folder for each case, so that no edit carries over into the next.
        TEMPFOLDER F;
        WRITEHANDRUN(F.PATH, HANDRUN());
        c.EDIT(F.PATH);
        TCOLRUN R;
        // The call runs in a child process, so its exit does not end the test program. Both the
        // exit status and the message must match.
        EXPECT_EXIT(COLLECTRUN(F.PATH, R), testing::ExitedWithCode(EXITBADARGS), c.MESSAGE) << c.NAME;
    }
    TCOLRUN R;
    // The pattern stops after the colon because the reason that follows is left open.
    EXPECT_EXIT(COLLECTRUN("/nonexistent/folder", R), testing::ExitedWithCode(EXITBADARGS),
                "^disturb-collect: cannot read the folder '/nonexistent/folder': ");
}
