// Series text files: names, head lines, the exact term line, the round trip, and the reader's errors.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <cstring>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "store/unallcon.h"
#include "store/unallvar.h"
#include "algebra/seriestest.h"
#include "hostilefiles.h"
#include "testsupport.h"
#include "text/unforstr.h"
#include "text/unrowtxt.h"

namespace {

struct SeriesFileTest : ::testing::Test {
    SCRATCHDIR dir;
    void SetUp() override
    {
        FRESHSTORE();
        FIXCLOCK();
    }
    void TearDown() override { RESTORECLOCK(); }
};

// TEXT as a regular expression that matches itself.
std::string REGEXQUOTE(const std::string &text)
{
    std::string r;
    for (char c : text) {
        if (std::strchr("\\^$.|?*+()[]{}", c)) r += '\\';
        r += c;
    }
    return r;
}

const char HEAD3[] = "                             e   s   e'  s'  a   a'   l   g   h   l'  g'  h' f\r\n";

} // namespace

TEST(STRFORMUL, PrefixesTestedInOrder)
{
    const struct { int n; const char *prefix, *text; } cases[] = {
        {5, "pec", "(1/r')*(r/r')^05"},
        {5, "pol", "P_(05)(cos(H))"},
        {5, "puf", "(1/r')*(r/r')^05*P_(05)(cos(H))"},
        {0, "pec", "(1/r')*(r/r')^00"},
        {27, "pol", "P_(27)(cos(H))"},
        {100, "puf", "(1/r')*(r/r')^100*P_(100)(cos(H))"},
        {1, "xpolpec", "(1/r')*(r/r')^01"},  // "pec" anywhere wins over "pol"
        {1, "pufpol", "P_(01)(cos(H))"},
    };
    for (const auto &c : cases) EXPECT_EQ(STRFORMUL((uint8_t)c.n, c.prefix), c.text) << c.prefix << c.n;
    EXPECT_EQ(TXTFILENAME(0, "pec"), "pec00.txt");
    EXPECT_EQ(TXTFILENAME(27, "pol"), "pol27.txt");
    EXPECT_EQ(TXTFILENAME(100, "puf"), "puf100.txt");
}

TEST_F(SeriesFileTest, WorkedExampleByteForByte)
{
    const TROWVAR t = TERM(-0.0234375L, {2, 0, 0, 0, 2, -3}, {2, 0, 0, -1, 0, 0}, 'C');
    for (int32_t k = 1; k <= 1234; ++k) ROWTRE[k] = t;
    WRTTXTONE(5, "pec", 1234, ROWTRE);
    std::string text = READALL("pec05.txt");
    const std::string head = std::string("    21.12.2024  01h58m07s    expression (1/r')*(r/r')^05\r\n") +
                             "                 1234   8    number of terms and maximum power\r\n" + HEAD3;
    const std::string line = "  -2.3437500000000000e-02    2   0   0   0   2  -3    2   0   0  -1   0   0  C\r\n";
    ASSERT_EQ(text.size(), head.size() + 1234 * line.size());
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.substr(head.size(), line.size()), line);
    EXPECT_EQ(text.substr(text.size() - line.size()), line);
    EXPECT_EQ(line.size(), 80u);  // 78 characters and CR LF
}

TEST_F(SeriesFileTest, CountLineShowsTheOrderOfTheDegree)
{
    MAXSUM = 2;  // the order is computed afresh, not taken from MAXSUM
    const struct { int n; const char *order; } cases[] = {{0, "  10"}, {2, "  10"}, {3, "   8"}, {13, "   4"}};
    for (const auto &c : cases) {
        WRTTXTONE((uint8_t)c.n, "pol", 0, ROWTRE);
        std::string text = READALL(TXTFILENAME((uint8_t)c.n, "pol"));
        EXPECT_EQ(text.substr(text.find("\r\n") + 2, 25), std::string("                    0") + c.order) << c.n;
    }
}

TEST_F(SeriesFileTest, EmptySeriesIsThreeHeadLinesAndReadsBackWithoutTouchingTheBuffer)
{
    WRTTXTONE(0, "puf", 0, ROWTRE);
    std::string text = READALL("puf00.txt");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    ROWONE[1] = TERM(7.0L, {1}, {1});
    MECONE = 1;
    REATXTONE(0, "puf", MECONE, ROWONE);
    EXPECT_EQ(MECONE, 0);
    EXPECT_EQ(ROWONE[1].AMP, 7.0L);
}

TEST_F(SeriesFileTest, RoundTripKeepsKeysExactlyAndAmplitudesTo17Digits)
{
    std::mt19937_64 rng(12345);
    std::uniform_int_distribution<int> byte(-128, 127);
    std::uniform_real_distribution<double> mant(-10.0, 10.0);
    std::uniform_int_distribution<int> expo(-40, 40);
    const int32_t n = 3000;
    for (int32_t k = 1; k <= n; ++k) {
        TROWVAR t = TERM(std::ldexp((long double)mant(rng), expo(rng)), {}, {}, (k % 3) ? 'C' : 'S');
        for (int i = 0; i < 6; ++i) {
            t.MEC.V[i] = (int8_t)byte(rng);
            t.MAR.V[i] = (int8_t)byte(rng);
        }
        if (k % 7 == 0) t.MAR.V[k % 6] = -128;  // fills its field: must still read back
        t.NPA = 3;
        t.NPB = 4;
        ROWTRE[k] = t;
    }
    ROWTRE[1].AMP = 1e-200L;  // three-digit exponent, written whole
    ROWTRE[2].AMP = -0.0L;
    WRTTXTONE(9, "pol", n, ROWTRE);
    REATXTONE(9, "pol", MECONE, ROWONE);
    ASSERT_EQ(MECONE, n);
    for (int32_t k = 1; k <= n; ++k) {
        const TROWVAR &a = ROWTRE[k], &b = ROWONE[k];
        EXPECT_EQ(std::memcmp(a.MEC.V, b.MEC.V, 6), 0) << k;
        EXPECT_EQ(std::memcmp(a.MAR.V, b.MAR.V, 6), 0) << k;
        EXPECT_EQ(a.FCS, b.FCS) << k;
        EXPECT_EQ(b.NPA, 0) << k;
        EXPECT_EQ(b.NPB, 0) << k;
        // The reader converts the 17 written digits correctly rounded.
        EXPECT_EQ(b.AMP, std::strtold(FLOATWITHPOWER(a.AMP, 26).c_str(), nullptr)) << k;
        EXPECT_LE(std::fabs(b.AMP - a.AMP), std::fabs(a.AMP) * 1e-16L) << k;
    }
}

TEST_F(SeriesFileTest, NumbersThatFillTheirFieldKeepABlankBeforeThem)
{
    ROWTRE[1] = TERM(1.0L, {-5, 10, -99, 127, -100, -128}, {-128, -128, 0, 0, 0, 1}, 'S');
    WRTTXTONE(1, "pec", 1, ROWTRE);
    std::string text = READALL("pec01.txt");
    std::string line = text.substr(text.rfind("\r\n", text.size() - 3) + 2);
    EXPECT_EQ(line, "   1.0000000000000000e+00   -5  10 -99 127 -100 -128 -128 -128   0   0   0   1  S\r\n");
}

TEST_F(SeriesFileTest, ReaderTakesLineFeedsAndLooseBlanks)
{
    WRITEALL("pol02.txt", "anything\n 2 junk\n\n  1.5e0 0 0 0 0 0 0\t1 0 0 0 0 0  S\n-.25E+1 1 2 3 4 5 6 1 2 3 4 5 6 xC \t\n");
    REATXTONE(2, "pol", MECONE, ROWONE);
    ASSERT_EQ(MECONE, 2);
    EXPECT_EQ(ROWONE[1].AMP, 1.5L);
    EXPECT_EQ(ROWONE[1].MAR[1], 1);
    EXPECT_EQ(ROWONE[1].FCS, 'S');
    EXPECT_EQ(ROWONE[2].AMP, -2.5L);
    EXPECT_EQ(ROWONE[2].MEC[6], 6);
    EXPECT_EQ(ROWONE[2].FCS, 'C');
}

TEST_F(SeriesFileTest, MalformedFilesStopTheRunNamingFileAndLine)
{
    const std::string head = "stamp\r\n", title = "title\r\n";
    const std::string good = "  1.0e+00   0   0   0   0   0   0    1   0   0   0   0   0  C\r\n";
    const struct { std::string text, message; } cases[] = {
        {head + "    2  10\r\n" + title + good, "pol07.txt line 5: the file ends after 1 of its 2 terms"},
        {head + "   -1  10\r\n" + title, "pol07.txt line 2: negative term count"},
        {head + "    1  10\r\n" + title + good.substr(0, good.size() - 2) + " 7\r\n",
         "pol07.txt line 4: more after the type letter of term 1: \"7\""},
        {head + "   1x  10\r\n" + title + good, "pol07.txt line 2: the term count \"1x\" is not a whole number"},
        {head + "\r\n" + title, "pol07.txt line 2: no term count"},
        {head + "   2147483648 10\r\n" + title, "line 2: term count 2147483648 exceeds the range of a series count"},
        {head + "1\r\n" + title + "  1.5x   0   0   0   0   0   0    1   0   0   0   0   0  C\r\n",
         "pol07.txt line 4: amplitude \"1.5x\" is not a decimal number"},
        {head + "1\r\n" + title + "  1e99999 0 0 0 0 0 0 1 0 0 0 0 0  C\r\n", "line 4: amplitude \"1e99999\" is out of range"},
        {head + "1\r\n" + title + "  nan 0 0 0 0 0 0 1 0 0 0 0 0  C\r\n", "amplitude \"nan\" is not a decimal number"},
        {head + "1\r\n" + title + "  0x1p3 0 0 0 0 0 0 1 0 0 0 0 0  C\r\n", "amplitude \"0x1p3\" is not a decimal number"},
        {head + "1\r\n" + title + "  1.0   0   0  12a  0   0   0    1   0   0   0   0   0  C\r\n",
         "line 4: power \"12a\" is not a whole number in -128..127"},
        {head + "1\r\n" + title + "  1.0   0   0   0   0   0   0    1   0 128   0   0   0  C\r\n",
         "line 4: multiplier \"128\" is not a whole number in -128..127"},
        {head + "1\r\n" + title + "  1.0   0   0   0   0   0   0    1   0   0   0   0   0\r\n",
         "line 4: the term line ends before its type letter"},
        {head + "1\r\n" + title + "  1.0   0   0   0   0   0   0    1   0   0   0   0   0  X\r\n",
         "line 4: type \"X\" is neither C nor S"},
        {head + "1\r\n", "pol07.txt line 3: the file ends in its head lines"},
        {"", "pol07.txt line 1: the file ends before its count line"},
    };
    for (const auto &c : cases) {
        WRITEALL("pol07.txt", c.text);
        EXPECT_EXIT(REATXTONE(7, "pol", MECONE, ROWONE), ::testing::ExitedWithCode(1),
                    "^disturb: REATXTONE: .*" + REGEXQUOTE(c.message))
            << c.message;
    }
}

TEST_F(SeriesFileTest, MissingFileAndUnwritableNameStopTheRun)
{
    EXPECT_EXIT(REATXTONE(3, "pec", MECONE, ROWONE), ::testing::ExitedWithCode(1),
                "^disturb: REATXTONE: pec03.txt: cannot open the file: No such file or directory");
    ASSERT_EQ(mkdir("puf04.txt", 0700), 0);
    EXPECT_EXIT(WRTTXTONE(4, "puf", 0, ROWTRE), ::testing::ExitedWithCode(1),
                "^disturb: WRTTXTONE: puf04.txt: cannot create the file: Is a directory");
}

TEST_F(SeriesFileTest, RoundTripAtTheBordersOfEachGrowthStep)
{
    // The buffer read into starts at the first capacity and doubles; a file of exactly the capacity, one
    // term more, and the same at the next steps all come back whole, in order.
    std::mt19937_64 g(5);
    for (int32_t n : {ROWFIRSTCAP - 1, ROWFIRSTCAP, ROWFIRSTCAP + 1, 2 * ROWFIRSTCAP, 2 * ROWFIRSTCAP + 1,
                      4 * ROWFIRSTCAP + 1, 24 * ROWFIRSTCAP}) {
        SCOPED_TRACE(n);
        ROWROOM(ROWTRE, n);
        for (int32_t k = 1; k <= n; ++k)
            ROWTRE[k] = TERM((long double)(k % 1000) / 8, {k % 100, k / 100 % 100, k / 10000 % 100}, {1, (int)(g() % 7) - 3},
                             k % 3 ? 'C' : 'S');
        WRTTXTONE(9, "pec", n, ROWTRE);
        TROWPTR fresh;
        ROWROOM(fresh, ROWFIRSTCAP);
        int32_t m = -1;
        REATXTONE(9, "pec", m, fresh);
        ASSERT_EQ(m, n);
        EXPECT_GE(fresh.CAP, n);
        EXPECT_LE(fresh.CAP, 2 * (long long)n + ROWFIRSTCAP) << "grown by doubling, not beyond";
        for (int32_t k = 1; k <= n; ++k) {
            const TROWVAR &a = fresh[k], &b = ROWTRE[k];
            ASSERT_TRUE(a.AMP == b.AMP && std::memcmp(a.MEC.V, b.MEC.V, 6) == 0 && std::memcmp(a.MAR.V, b.MAR.V, 6) == 0 &&
                        a.FCS == b.FCS)
                << "term " << k;
        }
        std::free(fresh.P);
    }
}

TEST_F(SeriesFileTest, ACountLineThatClaimsTooMuchAllocatesOnlyForTheTermsThere)
{
    // Two billion claimed, three there: the short-file diagnostic, with the address space held to a few
    // megabytes more than now, so that an allocation for the claim would fail first.
    WRITEALL("pol07.txt", std::string("  x\r\n") + "           2000000000  10    number of terms and maximum power\r\n" +
                              HEAD3 + "   1.0   0   0   0   0   0   0    1   0   0   0   0   0  C\r\n" +
                              "   2.0   0   0   0   0   0   0    2   0   0   0   0   0  C\r\n" +
                              "   3.0   0   0   0   0   0   0    3   0   0   0   0   0  C\r\n");
    EXPECT_EXIT(
        {
            rlimit rl{};
            getrlimit(RLIMIT_AS, &rl);
            std::FILE *f = std::fopen("/proc/self/statm", "r");
            unsigned long pages = 0;
            if (f == nullptr || std::fscanf(f, "%lu", &pages) != 1) std::_Exit(3);
            std::fclose(f);
            const rlim_t lim = (rlim_t)pages * (rlim_t)sysconf(_SC_PAGESIZE) + ((rlim_t)64 << 20);
            rl.rlim_cur = lim;
            if (setrlimit(RLIMIT_AS, &rl) != 0) std::_Exit(3);
            REATXTONE(7, "pol", MECONE, ROWONE);
        },
        ::testing::ExitedWithCode(1), "line 7: the file ends after 3 of its 2000000000 terms");
}

TEST_F(SeriesFileTest, TermLinesReadByTheirColumnsGiveWhatStrtoldGives)
{
    // Amplitudes with all 17 digits, exponents from -40 to 40 (inside and outside the reach of the
    // exact column path), both signs, and integers at the ends of their fields; every line read back
    // must equal strtold of its amplitude token, bit for bit, and the integers exactly.
    std::mt19937_64 g(17);
    std::vector<std::string> lines;
    std::string text = std::string("  x\r\n") + "                 3000  10    number of terms and maximum power\r\n" + HEAD3;
    const int ints[] = {-99, -1, 0, 1, 9, 10, 99, 127, -64, 63};
    for (int k = 0; k < 3000; ++k) {
        char amp[40];
        const int e = (int)(g() % 81) - 40;
        std::snprintf(amp, sizeof amp, "%c%llu.%016llue%c%02d", g() % 2 ? '-' : ' ', (unsigned long long)(g() % 9 + 1),
                      (unsigned long long)(g() % 10000000000000000ull), e < 0 ? '-' : '+', e < 0 ? -e : e);
        std::string line = std::string("  ") + amp + " ";
        for (int i = 0; i < 12; ++i) {
            char f[8];
            std::snprintf(f, sizeof f, "%4d", ints[g() % 10]);
            line += f;
            if (i == 5) line += " ";
        }
        line += g() % 2 ? "  C" : "  S";
        if (line.size() != 78) FAIL() << "not a writer's line: " << line;
        lines.push_back(line);
        text += line + (k % 5 == 0 ? "\n" : "\r\n");
    }
    REATXTTEXT(text.data(), text.size(), "t.txt", MECONE, ROWONE);
    ASSERT_EQ(MECONE, 3000);
    for (int k = 0; k < 3000; ++k) {
        const std::string &l = lines[k];
        const long double want = std::strtold(l.substr(2, 23).c_str(), nullptr);
        ASSERT_TRUE(SAMEBITS(ROWONE[k + 1].AMP, want)) << l;
        for (int i = 0; i < 12; ++i) {
            const int v = std::stoi(l.substr(i < 6 ? 26 + 4 * i : 51 + 4 * (i - 6), 4));
            ASSERT_EQ(i < 6 ? ROWONE[k + 1].MEC.V[i] : ROWONE[k + 1].MAR.V[i - 6], v) << l;
        }
        ASSERT_EQ(ROWONE[k + 1].FCS, l[77]);
    }
}

namespace {

// A long series with every kind of line the writer makes: full 17-digit amplitudes over a wide range
// of exponents, both signs, zero, and powers and multipliers down to -128 (the wider lines).
std::vector<TROWVAR> LONGSERIES(int32_t n, uint64_t seed)
{
    std::mt19937_64 g(seed);
    std::vector<TROWVAR> v;
    for (int32_t k = 1; k <= n; ++k) {
        TROWVAR t = RECNUL;
        t.AMP = (long double)(int64_t)(g() >> 1) * std::ldexp(1.0L, (int)(g() % 160) - 200) * (g() % 2 ? 1 : -1);
        if (k % 1000 == 0) t.AMP = 0;
        for (int i = 0; i < 6; ++i) {
            t.MEC.V[i] = (int8_t)(k % 997 == 0 ? -128 + i : (int)(g() % 41) - 20);
            t.MAR.V[i] = (int8_t)(g() % 256 - 128);
        }
        t.FCS = g() % 2 ? 'C' : 'S';
        v.push_back(t);
    }
    return v;
}

} // namespace

TEST_F(SeriesFileTest, ChunkedWriterAndReaderGiveTheSameBytesAndTermsForEveryThreadCount)
{
    const std::vector<TROWVAR> terms = LONGSERIES(100000, 3);
    LOADSERIES(MECTRE, ROWTRE, terms);
    std::string serial;
    for (int threads : {1, 2, 3, 8, 15}) {
        SCOPED_TRACE(threads);
        TXTTHREADS = threads;
        WRTTXTONE(4, "puf", MECTRE, ROWTRE);
        const std::string bytes = READALL("puf04.txt");
        if (threads == 1) serial = bytes;
        ASSERT_EQ(bytes, serial);
        // Read back with every count, also from the serial file with line feeds alone in places.
        for (int readers : {1, 2, 8}) {
            TXTTHREADS = readers;
            MECONE = 0;
            REATXTONE(4, "puf", MECONE, ROWONE);
            ASSERT_EQ(MECONE, (int32_t)terms.size());
            const std::vector<TROWVAR> back = SERIESOF(MECONE, ROWONE);
            for (size_t k = 0; k < terms.size(); ++k) {
                TROWVAR want = terms[k];
                want.AMP = std::strtold(FLOATWITHPOWER(terms[k].AMP, 26).c_str(), nullptr);
                ASSERT_TRUE(SAMETERM(back[k], want)) << "term " << k + 1 << " read with " << readers;
            }
        }
    }
    TXTTHREADS = 1;
}

TEST_F(SeriesFileTest, ChunkedReaderReportsTheFirstFaultyLineInFileOrder)
{
    LOADSERIES(MECTRE, ROWTRE, LONGSERIES(60000, 4));
    WRTTXTONE(6, "pec", MECTRE, ROWTRE);
    std::string text = READALL("pec06.txt");
    // Find the start of the line of term K (line K + 3).
    auto lineof = [&text](int32_t K) {
        size_t p = 0;
        for (int32_t l = 1; l < K + 3; ++l) p = text.find('\n', p) + 1;
        return p;
    };
    struct {
        const char *what;
        std::function<void(std::string &)> change;
        const char *message;
    } cases[] = {
        {"two bad powers", [&](std::string &t) { t[lineof(50000) + 30] = 'x'; t[lineof(45000) + 30] = 'y'; },
         "pec06.txt line 45003: power"},
        {"a blank line in the middle is read past",
         [&](std::string &t) { t.insert(lineof(30000), "\r\n"); t[lineof(55000) + 78] = 'Q'; }, "pec06.txt line 55004"},
        {"fewer lines than the count", [&](std::string &t) { t.erase(lineof(59990)); }, "the file ends after 59989 of its 60000 terms"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string t = text;
        c.change(t);
        WRITEALL("pec06.txt", t);
        std::string serial;
        for (int threads : {1, 8}) {
            TXTTHREADS = threads;
            EXPECT_EXIT(REATXTONE(6, "pec", MECONE, ROWONE), ::testing::ExitedWithCode(1), REGEXQUOTE(c.message))
                << threads;
        }
        TXTTHREADS = 1;
    }
    // A count below the lines there: the line after the last counted one is refused, wherever the
    // chunks are cut, before anything is read from the lines after it.
    std::string t = text;
    t.replace(t.find("     60000"), 10, "     40000");
    t[lineof(50000) + 30] = 'x';
    WRITEALL("pec06.txt", t);
    for (int threads : {1, 8}) {
        TXTTHREADS = threads;
        EXPECT_EXIT(REATXTONE(6, "pec", MECONE, ROWONE), ::testing::ExitedWithCode(1),
                    REGEXQUOTE("pec06.txt line 40004: more after the last of its 40000 terms"))
            << threads;
    }
    TXTTHREADS = 1;
}

TEST_F(SeriesFileTest, ChunkedWriterNamesTheFirstAmplitudeThatIsNotFinite)
{
    LOADSERIES(MECTRE, ROWTRE, LONGSERIES(60000, 5));
    ROWTRE[52000].AMP = std::numeric_limits<long double>::quiet_NaN();
    ROWTRE[41000].AMP = std::numeric_limits<long double>::infinity();
    TXTTHREADS = 8;
    EXPECT_EXIT(WRTTXTONE(6, "pec", MECTRE, ROWTRE), ::testing::ExitedWithCode(1),
                "pec06.txt: term 41000 has an amplitude that is not a finite number");
    TXTTHREADS = 1;
    EXPECT_FALSE(std::filesystem::exists("pec06.txt")) << "nothing written before the fault";
}

namespace {

// The writer's layout, checked character by character: the rule the column reader applies with its
// masks and tables. A field: blanks, an optional minus, at least one digit to its end, -128..127.
bool PLAINFIELD(const char *F, int &V)
{
    int i = 0;
    while (i < 4 && F[i] == ' ') ++i;
    const bool neg = i < 4 && F[i] == '-';
    i += neg;
    if (i >= 4) return false;
    int v = 0;
    for (; i < 4; ++i) {
        if (F[i] < '0' || F[i] > '9') return false;
        v = v * 10 + (F[i] - '0');
    }
    V = neg ? -v : v;
    return V >= -128 && V <= 127;
}

bool PLAINLINE(const std::string &L, int *FIELDS)
{
    if (L.size() < 79 || L[0] != ' ' || L[1] != ' ' || (L[2] != ' ' && L[2] != '-') || L[4] != '.' || L[21] != 'e' ||
        (L[22] != '+' && L[22] != '-') || L[25] != ' ' || L[50] != ' ' || L[75] != ' ' || L[76] != ' ' ||
        (L[77] != 'C' && L[77] != 'S'))
        return false;
    if (L[78] != '\n' && !(L[78] == '\r' && L.size() >= 80 && L[79] == '\n')) return false;
    for (int i : {3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 23, 24})
        if (L[(size_t)i] < '0' || L[(size_t)i] > '9') return false;
    const int k = (L[22] == '-' ? -1 : 1) * ((L[23] - '0') * 10 + (L[24] - '0')) - 16;
    if (k < -27 || k > 27) return false;
    for (int i = 0; i < 12; ++i)
        if (!PLAINFIELD(L.data() + (i < 6 ? 26 + 4 * i : 51 + 4 * (i - 6)), FIELDS[i])) return false;
    return true;
}

} // namespace

TEST(COLUMNTERM, TakesTheLinesThePlainRuleTakesWithTheirFields)
{
    // Every 4-character field over characters next to the ones that count (digits and their ASCII
    // neighbours, blank, minus, plus, a tab, a byte above 127) in the first and the last field of
    // each group; then every column of a line changed to each of those characters. The reader takes
    // a line exactly when the plain rule does, with the same fields and the amplitude strtold gives.
    const std::string base = std::string("   1.2345678901234567e-05 ") + "   1  -2   0  12 -12 127" + " " +
                             "-128   3   0   0  99   1" + "  S";
    ASSERT_EQ(base.size(), 78u);
    const char alphabet[] = {' ', '-', '+', '/', '0', '1', '2', '7', '8', '9', ':', '\t', '\xB0'};
    std::vector<std::string> lines;
    for (size_t at : {26u, 46u, 51u, 63u, 71u})
        for (char a : alphabet)
            for (char b : alphabet)
                for (char c : alphabet)
                    for (char d : alphabet) {
                        std::string l = base;
                        l[at] = a, l[at + 1] = b, l[at + 2] = c, l[at + 3] = d;
                        lines.push_back(l);
                    }
    for (size_t at = 0; at < base.size(); ++at)
        for (char a : alphabet) {
            std::string l = base;
            l[at] = a;
            lines.push_back(l);
        }
    for (const char *e : {"e+11", "e+12", "e-27", "e-28", "e+00"}) lines.push_back(base.substr(0, 21) + e + base.substr(25));
    int taken = 0;
    for (const std::string &l : lines) {
        for (const char *end : {"\n", "\r\n", "\r", "x"}) {
            const std::string line = l + end;
            int want[12];
            const bool plain = PLAINLINE(line, want);
            TROWVAR X = RECNUL;
            size_t len = 0;
            // The line alone, with no byte after it, so that a read past its end is seen (ASan).
            const std::unique_ptr<char[]> alone(new char[line.size()]);
            std::memcpy(alone.get(), line.data(), line.size());
            ASSERT_EQ(COLUMNTERM(alone.get(), line.size(), X, len), plain) << "[" << line << "]";
            if (!plain) continue;
            ++taken;
            ASSERT_EQ(len, std::strlen(end) == 1 ? 79u : 80u);
            for (int i = 0; i < 12; ++i) ASSERT_EQ(i < 6 ? X.MEC.V[i] : X.MAR.V[i - 6], want[i]) << line << " field " << i;
            ASSERT_TRUE(SAMEBITS(X.AMP, std::strtold(line.substr(2, 23).c_str(), nullptr))) << line;
            ASSERT_EQ(X.FCS, line[77]);
        }
    }
    EXPECT_GT(taken, 1000) << "the table reaches the lines the reader takes";
}

TEST_F(SeriesFileTest, LinesInTheWritersLayoutWithAFieldOutOfRangeAreRefused)
{
    // The writer's own line with one field changed keeps its 79/80 columns, so the column reader sees it
    // first: it must hand the line to the general reader, which names the field, and never store it.
    // Term 1 of a one-term file, and a term deep in a file read in chunks on several threads.
    const struct {
        const char *what;
        size_t column;
        const char *put;
        const char *message;
    } cases[] = {
        {"type letter", 77, "X", "type \"X\" is neither C nor S"},
        {"type letter, lower case", 77, "c", "type \"c\" is neither C nor S"},
        {"power above the byte", 30, " 200", "power \"200\" is not a whole number in -128..127"},
        {"first power below the byte", 26, "-129", "power \"-129\" is not a whole number in -128..127"},
        {"first multiplier below the byte", 51, "-200", "multiplier \"-200\" is not a whole number in -128..127"},
        {"multiplier above the byte", 71, " 128", "multiplier \"128\" is not a whole number in -128..127"},
    };
    const struct { int32_t terms, bad; int threads; } files[] = {{1, 1, 1}, {4 * TXTCHUNKTERMS, 3 * TXTCHUNKTERMS + 5, 4}};
    for (const auto &f : files) {
        ROWROOM(ROWTRE, f.terms);
        for (int32_t k = 1; k <= f.terms; ++k) ROWTRE[k] = TERM(0.5L + k, {1, 0, 2, 0, 1, -2}, {k % 9, 0, 1}, 'S');
        WRTTXTONE(7, "pol", f.terms, ROWTRE);
        const std::string text = READALL("pol07.txt");
        const size_t line = text.find("\r\n", text.find(HEAD3)) + 2 + (size_t)(f.bad - 1) * 80;
        ASSERT_EQ(text.substr(line + 78, 2), "\r\n") << "a line of the writer's 80 bytes";
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", file of " + std::to_string(f.terms) + " terms");
            std::string t = text;
            t.replace(line + c.column, std::strlen(c.put), c.put);
            WRITEALL("pol07.txt", t);
            TXTTHREADS = f.threads;
            EXPECT_EXIT(REATXTONE(7, "pol", MECONE, ROWONE), ::testing::ExitedWithCode(1),
                        "^disturb: REATXTONE: pol07.txt line " + std::to_string(f.bad + 3) + ": " + REGEXQUOTE(c.message));
            TXTTHREADS = 1;
        }
    }
}

// The table of hostile files shared with the two tools: what the reader refuses it refuses at once,
// naming the file (a FIFO does not block it, a link to /dev/zero does not grow it); the rest, keys
// that only the tools judge, it takes.
TEST_F(SeriesFileTest, HostileFilesAreRefusedOrLeftToTheTools)
{
    ASSERT_FALSE(HOSTILERUN().empty());
    int i = 0;
    for (const THOSTILE &c : HOSTILEFILES()) {
        SCOPED_TRACE(c.WHAT);
        const std::string dir = "hostile" + std::to_string(i++);
        HOSTILECOPY(dir, c);
        if (*c.READER != '\0') {
            EXPECT_EXIT(REATXTFILE(dir + "/puf05.txt", MECONE, ROWONE), ::testing::ExitedWithCode(1),
                        "^disturb: REATXTONE: " + REGEXQUOTE(dir + "/puf05.txt") + ".*" + REGEXQUOTE(c.READER));
        } else {
            int32_t m = 0;
            REATXTFILE(dir + "/puf05.txt", m, ROWONE);
            EXPECT_GT(m, 0);
        }
    }
}
