// The command line of the programs: the option reader and the readers of numbers, order tables and cuts.
#include "options/unoption.h"

#include <cctype>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

// Where a diagnostic cuts an echoed value: a 100 KB argument is not worth a 100 KB line.
static constexpr size_t SHOWMAX = 60;

// The cut counts bytes of the input, before escaping, so the text between the quotes can be longer
// than 60 characters. Bytes from 0x80 up pass through unchanged.
std::string SHOWVALUE(const std::string &TEXT)
{
    std::string t = "'";
    const size_t n = std::min(TEXT.size(), SHOWMAX);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = (unsigned char)TEXT[i];
        if (c == '\n') {
            t += "\\n";
        } else if (c == '\t') {
            t += "\\t";
        } else if (c == '\'' || c == '\\') {
            t += '\\';
            t += (char)c;
        } else if (c < 0x20 || c == 0x7f) {
            // The unsigned char above keeps the value within two hex digits, so four characters
            // and the terminator fit the buffer.
            char e[8];
            std::snprintf(e, sizeof e, "\\x%02x", c);
            t += e;
        } else {
            t += (char)c;
        }
    }
    t += "'";
    if (TEXT.size() > SHOWMAX) t += "... (" + std::to_string(TEXT.size()) + " characters)";
    return t;
}

bool READCMDLINE(int ARGC, char **ARGV, const std::vector<TOPTION> &TABLE, TCMDLINE &C, std::string &WHY)
{
    // C starts empty on each call. After a failure it still holds what was read before the bad
    // argument, so callers go by the return value.
    C = TCMDLINE();
    for (int k = 1; k < ARGC; ++k) {
        std::string a = ARGV[k];
        if (a == "-h" || a == "--help" || a == "--version") {
            // ARGC counts the program name too, so 2 means this argument stands alone. The test is
            // reached only for an argument not already taken as a value: in "--degree --help",
            // with an option that takes a value, "--help" is that value.
            if (ARGC != 2) {
                WHY = SHOWVALUE(a) + " takes no other arguments";
                return false;
            }
            (a == "--version" ? C.VERSION : C.HELP) = true;
            return true;
        }
        // A lone "-" is not an operand: it goes on to the table lookup like any other option name.
        if (a.empty() || a[0] != '-') {
            C.OPERANDS.push_back(a);
            continue;
        }
        std::string value;
        const size_t eq = a.find('=');
        // Only names with two dashes are split, and at the first '=', so "--name=a=b" gives the
        // value "a=b". "--name=" counts as a value given, an empty one.
        const bool glued = a.rfind("--", 0) == 0 && eq != std::string::npos;
        if (glued) {
            value = a.substr(eq + 1);
            a.resize(eq);
        }
        const TOPTION *o = nullptr;
        for (const TOPTION &t : TABLE)
            if (a == t.NAME) o = &t;
        if (!o) {
            WHY = "unknown argument " + SHOWVALUE(ARGV[k]);
            return false;
        }
        // The name was cut at '=' above, so "--name 1 --name=2" is caught as a repeat as well.
        for (const TOPTGIVEN &g : C.GIVEN)
            if (g.NAME == a) {
                WHY = a + " given twice";
                return false;
            }
        if (!o->VALUE && glued) {
            WHY = a + " takes no value";
            return false;
        }
        if (o->VALUE && !glued) {
            if (k + 1 >= ARGC) {
                WHY = a + " needs a value";
                return false;
            }
            // The next argument is taken whatever it begins with, so a negative number reaches the
            // number readers, which then judge its range. The increment keeps the loop from
            // reading it again as an option.
            value = ARGV[++k];
        }
        C.GIVEN.push_back({a, value});
    }
    return true;
}

const std::string *OPTVALUE(const TCMDLINE &C, const char *NAME)
{
    // The result points into C.GIVEN and holds only while that vector is neither changed nor
    // destroyed.
    for (const TOPTGIVEN &g : C.GIVEN)
        if (g.NAME == NAME) return &g.VALUE;
    return nullptr;
}

bool OPTGIVEN(const TCMDLINE &C, const char *NAME)
{
    return OPTVALUE(C, NAME) != nullptr;
}

namespace {

// A sign and decimal digits: the magnitude, false when there are none or it passes 2^64 - 1.
bool SIGNEDDIGITS(const std::string &T, bool &NEG, unsigned long long &MAG, bool &BIG)
{
    size_t p = 0;
    NEG = false;
    if (p < T.size() && (T[p] == '-' || T[p] == '+')) NEG = T[p++] == '-';
    if (p == T.size()) return false;
    MAG = 0;
    BIG = false;
    for (; p < T.size(); ++p) {
        if (T[p] < '0' || T[p] > '9') return false;
        const unsigned d = (unsigned)(T[p] - '0');
        // Tests before multiplying, so MAG never wraps: at 1844674407370955161 a next digit 5
        // still fits and gives 2^64 - 1, while 6 sets BIG. Overflow is told by BIG, not by the
        // return value, and the loop goes on so that a later non-digit still returns false. Once
        // BIG is set, MAG means nothing.
        if (MAG > (~0ull - d) / 10) BIG = true;
        else MAG = MAG * 10 + d;
    }
    return true;
}

} // namespace

bool READWHOLE(const std::string &TEXT, long long LO, long long HI, long long &V, std::string &WHY,
               const std::string &NOUN)
{
    bool neg = false, big = false;
    unsigned long long mag = 0;
    const bool digits = SIGNEDDIGITS(TEXT, neg, mag, big);
    // 128 bits hold the negative of any 64-bit magnitude, so the least long long, of magnitude
    // 2^63, is compared with LO and HI without overflow.
    const __int128 v = neg ? -(__int128)mag : (__int128)mag;
    if (!digits || big || v < LO || v > HI) {
        WHY = SHOWVALUE(TEXT) + " is not " + NOUN + " in " + std::to_string(LO) + ".." + std::to_string(HI);
        return false;
    }
    V = (long long)v;
    return true;
}

bool READWHOLEU64(const std::string &TEXT, uint64_t &V, std::string &WHY)
{
    bool neg = false, big = false;
    unsigned long long mag = 0;
    // A minus sign is accepted only before zero: "-0" reads as 0, "-5" is refused.
    if (!SIGNEDDIGITS(TEXT, neg, mag, big) || big || (neg && mag != 0)) {
        WHY = SHOWVALUE(TEXT) + " is not a whole number in 0.." + std::to_string(UINT64_MAX);
        return false;
    }
    V = mag;
    return true;
}

bool READDECIMAL(const std::string &TEXT, long double &V, std::string &WHY)
{
    // [sign] digits [. digits] [e [sign] digits], with a digit before or after the point.
    size_t p = 0;
    const size_t n = TEXT.size();
    if (p < n && (TEXT[p] == '-' || TEXT[p] == '+')) ++p;
    size_t mant = 0;
    bool nonzero = false;
    // Moves p over a run of digits and returns its length. Only mantissa digits can set nonzero,
    // so "0e5" stays a true zero in the underflow test below.
    auto digitsat = [&](bool mantissa) {
        size_t k = 0;
        while (p < n && TEXT[p] >= '0' && TEXT[p] <= '9') {
            if (mantissa && TEXT[p] != '0') nonzero = true;
            ++p, ++k;
        }
        return k;
    };
    mant += digitsat(true);
    if (p < n && TEXT[p] == '.') {
        ++p;
        mant += digitsat(true);
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "." does not.
    bool good = mant > 0;
    if (good && p < n && (TEXT[p] == 'e' || TEXT[p] == 'E')) {
        ++p;
        if (p < n && (TEXT[p] == '-' || TEXT[p] == '+')) ++p;
        good = digitsat(false) > 0;
    }
    // The whole text must be used up. "0x10" stops at the x and is refused here, before strtold
    // could read it as hexadecimal.
    if (!good || p != n) {
        WHY = SHOWVALUE(TEXT) + " is not a decimal number";
        return false;
    }
    // Converted with the traps held: a number out of range is a bad value, not a fault.
    std::fenv_t env;
    std::feholdexcept(&env);
    const long double v = std::strtold(TEXT.c_str(), nullptr);
    // Restores the caller's environment and drops the flags the conversion raised.
    std::fesetenv(&env);
    if (!std::isfinite(v)) {
        WHY = SHOWVALUE(TEXT) + " is out of range";
        return false;
    }
    if (v == 0 && nonzero) {
        WHY = SHOWVALUE(TEXT) + " is out of range: it is not zero but rounds to zero";
        return false;
    }
    // Negative zero compares equal to 0, so this stores a plain zero without the sign.
    V = v == 0 ? 0.0L : v;
    return true;
}

namespace {

// A decimal number of at most three digits at P, no sign; -1 when there is none.
int READSMALL(const std::string &S, size_t &P)
{
    // The loop takes up to four digits, so that a fourth shows the number is too long; v stays at
    // most 9999. Leading zeros count as digits: "0100" gives -1.
    size_t start = P;
    int v = 0;
    while (P < S.size() && std::isdigit((unsigned char)S[P]) && P - start < 4) v = v * 10 + (S[P++] - '0');
    if (P == start || P - start > 3) return -1;
    return v;
}

} // namespace

bool PARSEORDERS(const std::string &TEXT, std::vector<TORDERITEM> &T, std::string &WHY)
{
    // Items collect here and reach T only on success, so a failed call leaves the caller's table
    // as it was.
    std::vector<TORDERITEM> out;
    size_t p = 0;
    // These starting values let the first item have degree 0 and any order up to MAXORDER.
    int lastupto = -1, lastorder = MAXORDER + 1;
    for (;;) {
        const size_t itemstart = p;
        const int order = READSMALL(TEXT, p);
        if (order < 0) {
            // With no further comma, find gives npos and substr stops at the end of the text.
            WHY = SHOWVALUE(TEXT.substr(itemstart, TEXT.find(',', itemstart) - itemstart)) + " is not an order";
            return false;
        }
        if (order > MAXORDER) {
            WHY = "order " + std::to_string(order) + " is above " + std::to_string(MAXORDER);
            return false;
        }
        if (order > lastorder) {
            WHY = "order " + std::to_string(order) + " rises above the order " + std::to_string(lastorder) +
                  " of lower degrees (every degree is built from the ones before)";
            return false;
        }
        lastorder = order;
        // An order that ends the text covers the rest, stored with 255 as its last degree:
        // "10:2,8:6,4" gives {10, 2}, {8, 6}, {4, 255}.
        if (p == TEXT.size()) {
            out.push_back({(int8_t)order, 255});
            break;
        }
        if (TEXT[p] == ',') {
            WHY = "item " + SHOWVALUE(TEXT.substr(itemstart, p - itemstart)) + " needs ':D' (only the last item covers the rest)";
            return false;
        }
        if (TEXT[p] != ':') {
            WHY = SHOWVALUE(TEXT.substr(itemstart)) + " is not of the form N:D";
            return false;
        }
        ++p;
        const int upto = READSMALL(TEXT, p);
        if (upto < 0 || (p < TEXT.size() && TEXT[p] != ',')) {
            WHY = SHOWVALUE(TEXT.substr(itemstart, TEXT.find(',', itemstart) - itemstart)) + " is not of the form N:D";
            return false;
        }
        if (upto > MAXDEGREE) {
            WHY = "degree " + std::to_string(upto) + " is above " + std::to_string(MAXDEGREE);
            return false;
        }
        if (upto <= lastupto) {
            WHY = "degree " + std::to_string(upto) + " does not increase on " + std::to_string(lastupto);
            return false;
        }
        lastupto = upto;
        out.push_back({(int8_t)order, (uint8_t)upto});
        if (p == TEXT.size()) {
            WHY = "the last item must be an order without ':D', for the remaining degrees";
            return false;
        }
        // Steps over the comma. With nothing after it, the next pass finds no digits and reports
        // that as not an order.
        ++p;
    }
    T = out;
    return true;
}

std::string ORDERSTEXT(const std::vector<TORDERITEM> &T)
{
    std::string s;
    for (size_t i = 0; i < T.size(); ++i) {
        if (i) s += ",";
        s += std::to_string(T[i].ORDER);
        // The last item's UPTO is left out, since its position alone marks it as the rest.
        if (i + 1 < T.size()) s += ":" + std::to_string(T[i].UPTO);
    }
    return s;
}

bool PARSECUT(const std::string &TEXT, long double &CUT, std::string &WHY)
{
    // Read into a local, so CUT changes only once the sign has been checked too.
    long double v;
    if (!READDECIMAL(TEXT, v, WHY)) return false;
    if (v < 0) {
        WHY = "the cut " + SHOWVALUE(TEXT) + " is negative";
        return false;
    }
    CUT = v;
    return true;
}
