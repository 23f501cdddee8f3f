// The shape of a folder and its files: the clock stamp, the head lines, the key faults, mixed runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/unshape.h"
#include "testsupport.h"

// Feeds the checker's folder routines small inputs whose verdict is known and compares what they
// answer. READHEAD is given short files written to disk and fills a TCHKFILE, while the other
// routines get terms or file records built in memory. KEYFAULT and CUTFAULT answer with one text
// that is empty when the input is sound, and MIXEDRUNS answers with a list holding one text per
// fault. The tests look for fragments of those texts, so rewording a message breaks them.
TEST(READHEAD, OrderOfTheCountLineAndTheStamp)
{
    SCRATCHDIR dir;
    const struct { const char *text; bool ok; int order; long long stamp; } cases[] = {
        {"    21.12.2024  01h58m07s    expression x\r\n                 1234   8    number\r\n", true, 8, 20241221015807LL},
        {"anything\r\n       0   0    number\r\n", false, -1, 0},
        {"    21.12.2024  01h58m07s\r\n                 1234\r\n", false, -1, 0},
        {"    21.12.2024  01h58m07s\r\n", false, -1, 0},
    };
    for (auto c : cases) {
        WRITEALL("pec04.txt", c.text);
        TCHKFILE f;
        f.PATH = "pec04.txt";
        std::string why;
        EXPECT_EQ(READHEAD(f, why), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(f.ORDER, c.order);
            EXPECT_EQ(f.STAMP, c.stamp);
        } else {
            EXPECT_NE(why.find("pec04.txt"), std::string::npos) << why;
        }
    }
}

TEST(KEYFAULT, EachFaultOfTheKeysIsNamed)
{
    // Sound for degree 3 and order 8: the first four powers add up to 1 + 0 + 2 + 0 = 3, the last
    // two are 3 and -4, and the first multiplier is positive. Each faulty row below departs from
    // this pattern in one respect, so the message can only come from that rule.
    const TROWVAR good = TERM(0.5L, {1, 0, 2, 0, 3, -4}, {1, -1, 0, 2, 0, 0});
    const struct { const char *what; const char *prefix; TROWVAR t; const char *says; } cases[] = {
        {"sound", "pec", good, ""},
        {"sound in pol", "pol", TERM(0.5L, {1, 0, 2, 0, 0, 0}, {0, 0, 1, 0, 0, 0}, 'S'), ""},
        {"type X", "pec", TERM(0.5L, {1, 0, 2, 0, 3, -4}, {1, 0, 0, 0, 0, 0}, 'X'), "not C or S"},
        {"negative power", "pec", TERM(0.5L, {1, -1, 2, 0, 3, -4}, {1, 0, 0, 0, 0, 0}), "negative power"},
        {"above the order", "pec", TERM(0.5L, {5, 1, 2, 1, 3, -4}, {1, 0, 0, 0, 0, 0}), "total power 9 above the order 8"},
        {"power of a", "pec", TERM(0.5L, {1, 0, 2, 0, 2, -4}, {1, 0, 0, 0, 0, 0}), "powers of a and a' 2 and -4, not 3 and -4"},
        {"a in pol", "pol", TERM(0.5L, {1, 0, 2, 0, 3, -4}, {1, 0, 0, 0, 0, 0}), "not 0 and 0"},
        {"non-canonical", "puf", TERM(0.5L, {1, 0, 2, 0, 3, -4}, {0, -1, 0, 2, 0, 0}), "canonical"},
    };
    for (auto c : cases) {
        const std::string got = KEYFAULT(c.prefix, 3, 8, &c.t, 1);
        // An empty fragment is found in every text, so the sound rows need a comparison for
        // equality.
        if (*c.says == 0) {
            EXPECT_EQ(got, "") << c.what;
        } else {
            EXPECT_NE(got.find(c.says), std::string::npos) << c.what << ": " << got;
        }
    }
    // The same key twice, though the amplitudes differ; a sine and a cosine of one argument are two keys.
    std::vector<TROWVAR> v = {good, good};
    v[1].AMP = -2;
    EXPECT_NE(KEYFAULT("pec", 3, 8, v.data(), 2).find("term 2 (line 5): its key occurs twice"), std::string::npos);
    v[1].FCS = 'S';
    EXPECT_EQ(KEYFAULT("pec", 3, 8, v.data(), 2), "");
}

TEST(MIXEDRUNS, FilesOlderThanPec00AndGapsAreNamed)
{
    // Builds a record without touching the disk; only the prefix, degree, name and stamp are set.
    auto file = [](const char *p, int n, long long stamp) {
        TCHKFILE f;
        f.PREFIX = p;
        f.N = n;
        char name[16];
        std::snprintf(name, sizeof name, "%s%02d.txt", p, n);
        f.NAME = name;
        f.STAMP = stamp;
        return f;
    };
    // The last two digits are the seconds, here 10, so adding 1 or 2 or taking 1 away stays a
    // valid time.
    const long long T0 = 20261222072510LL;
    // Sound although puf stops at degree 0 while pec and pol reach 1: a gap is a missing degree
    // below one that is present. Stamps later than that of pec00 are accepted.
    std::vector<TCHKFILE> one = {file("pec", 0, T0), file("pec", 1, T0), file("pol", 0, T0 + 1), file("pol", 1, T0 + 1),
                                 file("puf", 0, T0 + 2)};
    EXPECT_TRUE(MIXEDRUNS(one).empty());
    std::vector<TCHKFILE> older = one;
    // Degree 2 continues pec without a gap, so the early stamp is the one fault and the list has
    // size 1.
    older.push_back(file("pec", 2, T0 - 1));
    std::vector<std::string> m = MIXEDRUNS(older);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_NE(m[0].find("pec02.txt is stamped before pec00.txt"), std::string::npos) << m[0];
    std::vector<TCHKFILE> gap = one;
    gap.push_back(file("pol", 3, T0 + 1));
    m = MIXEDRUNS(gap);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_NE(m[0].find("pol02.txt is missing below pol03.txt"), std::string::npos) << m[0];
    // No pec00: nothing to compare the stamps with, but pec01 alone is a gap.
    std::vector<TCHKFILE> nopec = {file("pec", 1, T0)};
    m = MIXEDRUNS(nopec);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_NE(m[0].find("pec00.txt is missing"), std::string::npos) << m[0];
}

TEST(CUTFAULT, AnAmplitudeAtOrBelowTheCutInAProductsFileIsNamed)
{
    // The comparison uses the modulus, hence one negative amplitude. The cuts in the table below
    // are written as the same long double literals, which makes the "at the cut" rows exact
    // equalities; a double literal could round to another value and miss them.
    const std::vector<TROWVAR> T = {TERM(0.5L, {0, 0, 0, 0, 0, -1}, {0, 0, 0, 0, 0, 0}),
                                    TERM(-1e-9L, {0, 0, 2, 0, 0, -1}, {0, 0, 0, 2, 0, 0}),
                                    TERM(2e-12L, {0, 0, 4, 0, 0, -1}, {0, 0, 0, 4, 0, 0})};
    const struct { const char *S; int n; long double CUT; const char *says; } cases[] = {
        // A product's file: -1e-9 at the cut 1e-9 and 2e-12 below it; the cut the run used was smaller.
        {"puf", 0, 1e-9L, "2 amplitudes at or below the cut 1e-09 (the first -1.000e-09, term 2)"},
        {"pec", 3, 1e-9L, "the run used a smaller cut (give the run's cut with --cut)"},
        {"pol", 1, 2e-12L, "1 amplitude at or below the cut 2e-12 (the first 2.000e-12, term 3)"},
        // Below every amplitude: sound.
        {"pec", 3, 1e-13L, ""},
        // pec00 and pol00 come from no product: their small amplitudes are their own.
        {"pec", 0, 1e-9L, ""},
        {"pol", 0, 1e-9L, ""},
    };
    for (auto c : cases) {
        const std::string f = CUTFAULT(c.S, c.n, T.data(), (int32_t)T.size(), c.CUT);
        if (*c.says == 0)
            EXPECT_EQ(f, "") << c.S << c.n;
        else
            EXPECT_NE(f.find(c.says), std::string::npos) << c.S << c.n << ": " << f;
    }
}
