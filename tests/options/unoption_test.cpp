// The option reader and the number reader, alone and as the three programs use them.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "options/unoption.h"
#include "store/unallcon.h"
#include "testsupport.h"

namespace {

// The flag beside a name says whether the option takes a value. The cases below rely on both
// kinds: --degree with nothing after it is a fault, and so is --parts=1.
const std::vector<TOPTION> TABLE = {{"--degree", true}, {"--out", true}, {"--parts", false}};

// What one call of READCMDLINE leaves behind: its result, the parsed line and the reason for a
// refusal.
struct TREAD {
    bool OK;
    TCMDLINE C;
    std::string WHY;
};

// Takes the arguments by value because argv needs writable characters that stay in place during
// the call. "prog" fills the place of the program name, so the cases list only real arguments.
TREAD READ(std::vector<std::string> args)
{
    args.insert(args.begin(), "prog");
    std::vector<char *> argv;
    // The pointers are taken after the insert, which may move the strings, and through a
    // reference, so that they point into args and not into a loop copy. No null pointer ends the
    // array; its length goes by the count alone.
    for (std::string &a : args) argv.push_back(a.data());
    TREAD r;
    r.OK = READCMDLINE((int)argv.size(), argv.data(), TABLE, r.C, r.WHY);
    return r;
}

// Flattens a parsed line so that one string comparison checks it all. Options come first in the
// order read, then operands in brackets, which keep an empty operand visible: {"", "--parts"}
// becomes "--parts=;[]".
std::string GIVENTEXT(const TCMDLINE &C)
{
    std::string t;
    for (const TOPTGIVEN &g : C.GIVEN) t += g.NAME + "=" + g.VALUE + ";";
    for (const std::string &o : C.OPERANDS) t += "[" + o + "]";
    return t;
}

} // namespace

TEST(READCMDLINE, BothFormsFlagsOperandsAndTheirFaults)
{
    // The accepted cases fix the finer rules. The text is split at the first '=' only, so
    // --out=o=p has the value "o=p"; an empty value after '=' counts as given; and an option that
    // needs a value takes the next argument even when it begins with a dash, as in --degree -3.
    const struct {
        std::vector<std::string> args;
        bool ok;
        std::string got;  // the options and operands read, or the reason
    } cases[] = {
        {{}, true, ""},
        {{"--degree", "6", "--out", "o"}, true, "--degree=6;--out=o;"},
        {{"--degree=6", "--out=o=p"}, true, "--degree=6;--out=o=p;"},
        {{"--degree=", "--parts", "dir"}, true, "--degree=;--parts=;[dir]"},
        {{"--degree", "-3"}, true, "--degree=-3;"},
        {{"", "--parts"}, true, "--parts=;[]"},
        {{"a", "b"}, true, "[a][b]"},
        {{"--degree"}, false, "--degree needs a value"},
        {{"--parts=1"}, false, "--parts takes no value"},
        {{"--degree", "1", "--degree=2"}, false, "--degree given twice"},
        {{"--parts", "--parts"}, false, "--parts given twice"},
        {{"--frob"}, false, "unknown argument '--frob'"},
        {{"--frob=1"}, false, "unknown argument '--frob=1'"},
        {{"-x"}, false, "unknown argument '-x'"},
        {{"--Degree", "1"}, false, "unknown argument '--Degree'"},
        {{"--out\nx"}, false, "unknown argument '--out\\nx'"},
        {{"-h", "x"}, false, "'-h' takes no other arguments"},
        {{"--parts", "--version"}, false, "'--version' takes no other arguments"},
    };
    for (const auto &c : cases) {
        const TREAD r = READ(c.args);
        EXPECT_EQ(r.OK, c.ok) << c.got;
        // Chosen by the result actually returned, so a wrong verdict also prints the options or
        // the reason that came with it.
        EXPECT_EQ(r.OK ? GIVENTEXT(r.C) : r.WHY, c.got);
    }
    EXPECT_TRUE(READ({"-h"}).C.HELP);
    EXPECT_TRUE(READ({"--help"}).C.HELP);
    EXPECT_TRUE(READ({"--version"}).C.VERSION);
    const TREAD r = READ({"--degree", "4"});
    // An assertion, since the next line dereferences the pointer. A null pointer means the option
    // was not given, as --out shows below.
    ASSERT_NE(OPTVALUE(r.C, "--degree"), nullptr);
    EXPECT_EQ(*OPTVALUE(r.C, "--degree"), "4");
    EXPECT_EQ(OPTVALUE(r.C, "--out"), nullptr);
    EXPECT_FALSE(OPTGIVEN(r.C, "--parts"));
}

TEST(READWHOLE, DecimalDigitsOnlyWithinTheRange)
{
    // Both ends of the range belong to it: in 0..99, 99 passes and 100 does not. Leading zeros do
    // not change the base, so "007" is 7. The last cases lie on the limits of long long and one
    // step beyond, where the reader must refuse and not clamp.
    const struct {
        const char *text;
        long long lo, hi;
        bool ok;
        long long v;
    } cases[] = {
        {"0", 0, 99, true, 0},       {"-0", 0, 99, true, 0},        {"+7", 0, 99, true, 7},
        {"007", 0, 99, true, 7},     {"99", 0, 99, true, 99},       {"100", 0, 99, false, 0},
        {"-1", 0, 99, false, 0},     {"-5", -9, 9, true, -5},       {"0x10", 0, 99, false, 0},
        {"1e1", 0, 99, false, 0},    {" 1", 0, 99, false, 0},       {"1 ", 0, 99, false, 0},
        {"", 0, 99, false, 0},       {"-", 0, 99, false, 0},        {"+", 0, 99, false, 0},
        {"1.0", 0, 99, false, 0},    {"٣", 0, 99, false, 0},
        {"99999999999999999999999", 0, LLONG_MAX, false, 0},
        {"9223372036854775807", 0, LLONG_MAX, true, LLONG_MAX},
        {"9223372036854775808", 0, LLONG_MAX, false, 0},
        {"-9223372036854775808", LLONG_MIN, 0, true, LLONG_MIN},
        {"-9223372036854775809", LLONG_MIN, 0, false, 0},
    };
    for (const auto &c : cases) {
        // No case expects 12345, so finding it afterwards proves that a refused text leaves the
        // caller's variable alone.
        long long v = 12345;
        std::string why;
        EXPECT_EQ(READWHOLE(c.text, c.lo, c.hi, v, why), c.ok) << c.text << ": " << why;
        EXPECT_EQ(v, c.ok ? c.v : 12345) << c.text;
        if (!c.ok) {
            EXPECT_NE(why.find("is not a whole number in"), std::string::npos) << why;
        }
    }
    long long v;
    std::string why;
    // The optional last argument replaces "a whole number" in the reason; the range is still added
    // after it.
    EXPECT_FALSE(READWHOLE("0x4", 1, 1024, v, why, "a thread count"));
    EXPECT_EQ(why, "'0x4' is not a thread count in 1..1024");

    // The unsigned reader must refuse "-1" and not wrap it to the largest value, while "-0" is
    // still zero. 18446744073709551616 is 2^64, one more than fits.
    const struct { const char *text; bool ok; uint64_t v; } seeds[] = {
        {"0", true, 0}, {"-0", true, 0}, {"18446744073709551615", true, UINT64_MAX},
        {"18446744073709551616", false, 0}, {"-1", false, 0}, {"0x1", false, 0},
    };
    for (const auto &c : seeds) {
        uint64_t u = 7;
        EXPECT_EQ(READWHOLEU64(c.text, u, why), c.ok) << c.text;
        EXPECT_EQ(u, c.ok ? c.v : 7u) << c.text;
    }
}

TEST(READDECIMAL, DecimalOnlyToTheNearestExtendedValue)
{
    // In the 80-bit extended format this is about 3.6e-4951, so the text 3.7e-4951 below has it as
    // its nearest value and must not be refused as an underflow.
    const long double SMALLEST = std::numeric_limits<long double>::denorm_min();
    // A nonzero number that would become zero is refused, but a written zero passes with any sign
    // or exponent: 1e-99999 fails and -0.0e-7 is 0.
    const struct {
        const char *text;
        bool ok;
        long double v;
        const char *why;
    } cases[] = {
        {"0.1", true, 0.1L, ""},
        {"1e-9", true, 1e-9L, ""},
        {"-2.5E+3", true, -2500.0L, ""},
        {".5", true, 0.5L, ""},
        {"5.", true, 5.0L, ""},
        {"-0", true, 0.0L, ""},
        {"-0.0e-7", true, 0.0L, ""},
        {"1e-4950", true, 1e-4950L, ""},
        {"3.7e-4951", true, SMALLEST, ""},
        {"1e-99999", false, 0, "rounds to zero"},
        {"1e99999", false, 0, "out of range"},
        {"0x0.8", false, 0, "not a decimal number"},
        {"0X1P-3", false, 0, "not a decimal number"},
        {"inf", false, 0, "not a decimal number"},
        {"nan", false, 0, "not a decimal number"},
        {"", false, 0, "not a decimal number"},
        {".", false, 0, "not a decimal number"},
        {"1e", false, 0, "not a decimal number"},
        {"1e+", false, 0, "not a decimal number"},
        {"e5", false, 0, "not a decimal number"},
        {" 1", false, 0, "not a decimal number"},
        {"1,5", false, 0, "not a decimal number"},
        {"--1", false, 0, "not a decimal number"},
    };
    for (const auto &c : cases) {
        long double v = 7;
        std::string why;
        EXPECT_EQ(READDECIMAL(c.text, v, why), c.ok) << c.text << ": " << why;
        if (c.ok) {
            EXPECT_EQ(v, c.v) << c.text;
            // -0 compares equal to 0, so the line above cannot tell them apart; only the sign bit
            // can.
            EXPECT_FALSE(std::signbit(v) && v == 0) << c.text << ": -0 is zero";
        } else {
            EXPECT_EQ(v, 7) << c.text;
            EXPECT_NE(why.find(c.why), std::string::npos) << c.text << ": " << why;
        }
    }
}

TEST(SHOWVALUE, QuotedEscapedAndCut)
{
    EXPECT_EQ(SHOWVALUE("plain"), "'plain'");
    EXPECT_EQ(SHOWVALUE(""), "''");
    EXPECT_EQ(SHOWVALUE("two\nlines"), "'two\\nlines'");
    // Quotes and backslashes inside the value are escaped too, so the closing quote stays
    // unambiguous; a control character without a short form appears in hexadecimal.
    EXPECT_EQ(SHOWVALUE("it's \\ \t\x1b"), "'it\\'s \\\\ \\t\\x1b'");
    const std::string big(100000, 'x');
    // The cut keeps the first 60 characters; the dots and the full length stand outside the
    // quotes, so they cannot be taken for part of the value.
    EXPECT_EQ(SHOWVALUE(big), "'" + std::string(60, 'x') + "'... (100000 characters)");
}

// The three programs read their options by the same rules and end bad ones with status 2.
TEST(PROGRAMOPTIONS, TheThreeProgramsShareTheRules)
{
    const struct { const char *exe, *name, *number; } programs[] = {
        {DISTURB_EXE, "disturb", "--threads"},
        {DISTURB_CHECK_EXE, "disturb-check", "--threads"},
        {DISTURB_COLLECT_EXE, "disturb-collect", "--max-power"},
    };
    // NAME and NUMBER stand for the program's name and its numeric option. The out and err texts
    // are beginnings of what is printed, except that an empty one demands an empty stream. The
    // shell expands the $(...) parts, which yield a value with a line break and one of 100000
    // digits.
    const struct { std::string args; int status; std::string out, err; } cases[] = {
        {"--version", 0, "NAME 1.0.0\n", ""},
        {"-h", 0, "usage: NAME", ""},
        {"--help", 0, "usage: NAME", ""},
        {"--version x", 2, "", "NAME: '--version' takes no other arguments"},
        {"-h --version", 2, "", "NAME: '-h' takes no other arguments"},
        {"--frobnicate", 2, "", "NAME: unknown argument '--frobnicate'"},
        {"NUMBER 0x2 dir", 2, "", "NAME: NUMBER: '0x2' is not a"},
        {"NUMBER=0x2 dir", 2, "", "NAME: NUMBER: '0x2' is not a"},
        {"NUMBER 2e0 dir", 2, "", "NAME: NUMBER: '2e0' is not a"},
        {"NUMBER \"$(printf '2\\n3')\" dir", 2, "", "NAME: NUMBER: '2\\n3' is not a"},
        {"NUMBER 1 NUMBER=1 dir", 2, "", "NAME: NUMBER given twice"},
        {"NUMBER", 2, "", "NAME: NUMBER needs a value"},
        {"NUMBER \"$(head -c 100000 /dev/zero | tr '\\0' 7)\" dir", 2, "",
         "NAME: NUMBER: '777777777777777777777777777777777777777777777777777777777777'... (100000 characters) is not a"},
    };
    // Replaces until no placeholder is left, which ends only because the inserted names do not
    // contain the placeholders themselves.
    auto subst = [](std::string t, const char *name, const char *number) {
        for (size_t at; (at = t.find("NAME")) != std::string::npos;) t.replace(at, 4, name);
        for (size_t at; (at = t.find("NUMBER")) != std::string::npos;) t.replace(at, 6, number);
        return t;
    };
    for (const auto &p : programs)
        for (const auto &c : cases) {
            SCRATCHDIR dir;
            const std::string args = subst(c.args, p.name, p.number);
            std::string out, err;
            // The quotes keep a path with spaces whole; the arguments stay bare so that the shell
            // splits and expands them.
            EXPECT_EQ(RUNCOMMAND(std::string("'") + p.exe + "' " + args, out, err), c.status) << p.name << " " << args;
            const std::string wantout = subst(c.out, p.name, p.number), wanterr = subst(c.err, p.name, p.number);
            EXPECT_EQ(out.substr(0, wantout.size()), wantout) << p.name << " " << args;
            if (wantout.empty()) {
                EXPECT_EQ(out, "") << p.name << " " << args;
            }
            EXPECT_EQ(err.substr(0, wanterr.size()), wanterr) << p.name << " " << args << "\n" << err;
            if (wanterr.empty()) {
                EXPECT_EQ(err, "") << p.name << " " << args;
            }
            // The diagnostic is one line, whatever the value holds.
            const size_t eol = err.find('\n');
            // With no line break at all, eol is npos and the check fails as well. The bound of 400
            // holds for the 100000-digit value only because the message cuts it.
            if (!err.empty()) {
                EXPECT_LT(eol, 400u) << p.name << " " << args;
            }
        }
}

TEST(PROGRAMOPTIONS, TheToolsSayAnEmptyFolderNameIsEmpty)
{
    for (const char *exe : {DISTURB_CHECK_EXE, DISTURB_COLLECT_EXE}) {
        std::string out, err;
        // The shell passes '' on as one empty argument; without the quotes there would be no
        // argument at all.
        EXPECT_EQ(RUNCOMMAND(std::string("'") + exe + "' ''", out, err), 2) << exe;
        EXPECT_NE(err.find("the folder name is empty"), std::string::npos) << exe << ": " << err;
    }
}

TEST(PARSEORDERS, ReadsGoodTablesAndNamesWhatIsWrong)
{
    // Items are N:D with a bare N last. The degrees D must strictly increase, so 10:2,8:2,4 fails
    // at the second 2, while the orders N may stay equal, as in 4:99,4, but not rise. The limits
    // 30 and 99 are themselves allowed.
    const struct {
        const char *text;
        bool ok;
        const char *back;  // ORDERSTEXT of the table read, or a piece of the reason
    } cases[] = {
        {"10:2,8:6,6:12,4", true, "10:2,8:6,6:12,4"},
        {"6", true, "6"},
        {"0", true, "0"},
        {"30", true, "30"},
        {"12:2,10:6,8", true, "12:2,10:6,8"},
        {"4:99,4", true, "4:99,4"},
        {"10:6,8:2", false, "does not increase"},
        {"10:2,8:2,4", false, "degree 2 does not increase on 2"},
        {"4:2,10", false, "rises"},
        {"8:2,x", false, "'x' is not an order"},
        {"31", false, "above 30"},
        {"10:2", false, "last item"},
        {"10,8", false, "needs ':D'"},
        {"", false, "not an order"},
        {"10:100,4", false, "above 99"},
        {"10:2,,4", false, "not an order"},
        {"-1", false, "not an order"},
        {"10:2x,4", false, "N:D"},
    };
    for (const auto &c : cases) {
        std::vector<TORDERITEM> t;
        std::string why;
        const bool ok = PARSEORDERS(c.text, t, why);
        EXPECT_EQ(ok, c.ok) << c.text << ": " << why;
        // If the verdict is not the expected one, the check above has already failed, and back
        // holds the other kind of text, so neither branch compares it.
        if (ok && c.ok) {
            EXPECT_EQ(ORDERSTEXT(t), c.back);
        } else if (!ok && !c.ok) {
            EXPECT_NE(why.find(c.back), std::string::npos) << c.text << ": " << why;
        }
    }
}

TEST(PARSECUT, TakesDecimalsAtOrAboveZero)
{
    // The spellings are those of READDECIMAL, with negative numbers refused as well. 0e-99999 is a
    // true zero and passes; 1e-99999 is not zero and fails.
    const struct { const char *text; bool ok; long double v; } cases[] = {
        {"1e-9", true, DEFAULTAMPLIM}, {"0", true, 0.0L}, {"1e-12", true, 1e-12L}, {"0.5", true, 0.5L},
        {"-1", false, 0}, {"nan", false, 0}, {"inf", false, 0}, {"1e99999", false, 0}, {"", false, 0},
        {"0x1p-3", false, 0}, {"1e-9 ", false, 0}, {"-0", true, 0.0L}, {"e", false, 0},
        {"1e-99999", false, 0}, {".5", true, 0.5L}, {"5.", true, 5.0L}, {".", false, 0}, {"1e", false, 0},
        {"+1e-9", true, DEFAULTAMPLIM}, {"0e-99999", true, 0.0L},
    };
    for (const auto &c : cases) {
        // Starts below zero, a value no case expects, so a success that forgets to store its
        // result is caught.
        long double v = -7;
        std::string why;
        EXPECT_EQ(PARSECUT(c.text, v, why), c.ok) << c.text << ": " << why;
        if (c.ok) {
            EXPECT_EQ(v, c.v) << c.text;
            EXPECT_FALSE(std::signbit(v)) << c.text << ": a cut of -0 is the cut 0";
        }
    }
}
