// The command line of the programs: one option reader and the readers of numbers, order tables and
// cuts, so that every program takes its options and numbers by the same rules.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "store/unrowpow.h"

// The most threads a program or the module may be asked for (--threads, threads=).
inline constexpr int THREADLIMIT = 1024;

// One option a program takes: its name ("--degree") and whether it takes a value.
struct TOPTION {
    const char *NAME;
    bool VALUE;
};

// One option as given: its name and its value ("" for an option without one).
struct TOPTGIVEN {
    std::string NAME, VALUE;
};

// What a command line gave.
struct TCMDLINE {
    bool HELP = false, VERSION = false;  // -h or --help, --version, each alone on the line
    std::vector<TOPTGIVEN> GIVEN;        // in the order given, each name at most once
    std::vector<std::string> OPERANDS;   // the arguments that are no option (a folder)
};

// Reads argv[1..] against TABLE. An option is "--name value" or "--name=value"; one without a value
// is "--name" alone. -h is --help; --help and --version take the line alone. False, with WHY, for an
// unknown option, an option given twice, a value missing or given to an option that takes none.
// An argument that does not begin with '-' is an operand (the empty one too).
bool READCMDLINE(int ARGC, char **ARGV, const std::vector<TOPTION> &TABLE, TCMDLINE &C, std::string &WHY);

// The value of option NAME, or nullptr when it was not given.
const std::string *OPTVALUE(const TCMDLINE &C, const char *NAME);
// True when option NAME was given.
bool OPTGIVEN(const TCMDLINE &C, const char *NAME);

// TEXT as a diagnostic echoes it: in single quotes, a quote, backslash or control character escaped
// (a newline as \n), and cut after 60 characters with "..." and the full length.
std::string SHOWVALUE(const std::string &TEXT);

// Reads a whole number in LO..HI: decimal digits with an optional sign, nothing else (no blanks, no
// hexadecimal); "-0" is zero. False, with WHY ("'x' is not NOUN in LO..HI"), for anything else.
bool READWHOLE(const std::string &TEXT, long long LO, long long HI, long long &V, std::string &WHY,
               const std::string &NOUN = "a whole number");
// The same for the whole range of an unsigned 64-bit number (a seed).
bool READWHOLEU64(const std::string &TEXT, uint64_t &V, std::string &WHY);

// Reads a decimal number to the nearest extended value: an optional sign, digits with an optional
// point, an optional exponent e or E with digits; no hexadecimal, no inf or nan, no blanks. "-0" is
// zero. False, with WHY, for anything else, for a number out of range, and for a number that is not
// zero but rounds to zero.
bool READDECIMAL(const std::string &TEXT, long double &V, std::string &WHY);

// Reads an order table: "N:D" items, D increasing, then a last item "N" for the rest; a single "N" is
// one order for every degree. Orders 0..MAXORDER, never rising with the degree. False, with the reason
// in WHY, for anything else.
bool PARSEORDERS(const std::string &TEXT, std::vector<TORDERITEM> &T, std::string &WHY);
// The table as PARSEORDERS reads it, shortest form ("10:2,8:6,6:12,4", "6").
std::string ORDERSTEXT(const std::vector<TORDERITEM> &T);
// Reads an amplitude cut: a decimal number >= 0, finite, to the nearest extended value (so "1e-9" gives
// DEFAULTAMPLIM exactly). False, with the reason in WHY, for anything else.
bool PARSECUT(const std::string &TEXT, long double &CUT, std::string &WHY);
