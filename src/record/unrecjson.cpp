// The run record as JSON: written as plain text, read with nlohmann-json where it is installed.
#include "record/unrecjson.h"

#include <algorithm>
#include <cfenv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <set>
#include <stdexcept>

#if DISTURB_HAVE_NLOHMANN
#include <nlohmann/json.hpp>
#endif

#include "options/unoption.h"
#include "text/unsername.h"

#if DISTURB_HAVE_NLOHMANN
// Turns a run record into JSON text and back. The writer puts the text together by hand, so it
// needs no library, and passes its strings through one quoting routine. The reader lets the
// library parse the text, then copies it member by member into the record, checking type, range
// and agreement between members as it goes; the first mismatch throws, and the entry point turns
// that into false with a reason. Writer and reader share the key names, so a key changed on one
// side must change on the other. This constant tells whether the build can read.
const bool RUNRECREADS = true;
#else
const bool RUNRECREADS = false;
#endif

namespace {

// S as a JSON string: quotes, backslashes and control characters escaped, bytes that do not form
// UTF-8 replaced by U+FFFD, so that the record stays valid JSON whatever an argument holds.
std::string JSONQUOTE(const std::string &S)
{
    std::string t = "\"";
    const auto *p = (const unsigned char *)S.data();
    const size_t n = S.size();
    // Each branch moves i on by the bytes it has used, one or a whole sequence.
    for (size_t i = 0; i < n;) {
        const unsigned c = p[i];
        if (c == '"' || c == '\\') {
            t += '\\';
            t += (char)c;
            ++i;
        } else if (c < 0x20 || c == 0x7f) {
            char e[8];
            std::snprintf(e, sizeof e, "\\u%04x", c);
            t += e;
            ++i;
        } else if (c < 0x80) {
            t += (char)c;
            ++i;
        } else {
            // The length of a well-formed sequence starting here, 0 when there is none.
            size_t len = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
            // A sequence cut off by the end of the string counts as malformed, which also keeps
            // the reads of p[i + k] inside it.
            if (len > 0 && i + len <= n) {
                // Setting len to 0 ends this loop as well as marking the sequence bad.
                for (size_t k = 1; k < len; ++k)
                    if ((p[i + k] & 0xc0) != 0x80) len = 0;
                // Overlong forms, surrogates and code points above U+10FFFF.
                if (len == 3 && ((c == 0xe0 && p[i + 1] < 0xa0) || (c == 0xed && p[i + 1] >= 0xa0))) len = 0;
                // The second byte settles it: after f0 a value below 90 is overlong, after f4 one
                // from 90 up lies beyond U+10FFFF.
                if (len == 4 && ((c == 0xf0 && p[i + 1] < 0x90) || (c == 0xf4 && p[i + 1] >= 0x90))) len = 0;
            } else {
                len = 0;
            }
            if (len == 0) {
                // Replaces one byte and tries again at the next, so good text after a bad byte is
                // kept: e2 82 41 becomes two replacement characters and then "A".
                t += "\\ufffd";
                ++i;
            } else {
                t.append((const char *)p + i, len);
                i += len;
            }
        }
    }
    return t + "\"";
}

} // namespace

// Numbers are written bare and strings through JSONQUOTE. The layout is fixed, so equal records
// give equal text.
std::string RUNRECTEXT(const TRUNREC &R)
{
    std::string t = "{\n";
    t += "  \"program\": " + JSONQUOTE(R.PROGRAM) + ",\n";
    t += "  \"version\": " + JSONQUOTE(R.VERSION) + ",\n";
    t += "  \"arguments\": [";
    for (size_t i = 0; i < R.ARGUMENTS.size(); ++i) t += (i ? ", " : "") + JSONQUOTE(R.ARGUMENTS[i]);
    t += "],\n";
    t += "  \"options\": {\n";
    t += "    \"degree\": " + std::to_string(R.DEGREE) + ",\n";
    t += "    \"orders\": " + JSONQUOTE(R.ORDERS) + ",\n";
    t += "    \"order_of_degree\": [";
    for (size_t i = 0; i < R.ORDEROFDEGREE.size(); ++i) t += (i ? ", " : "") + std::to_string(R.ORDEROFDEGREE[i]);
    t += "],\n";
    t += "    \"cut\": " + JSONQUOTE(R.CUT) + ",\n";
    t += "    \"threads\": " + std::to_string(R.THREADS) + "\n";
    t += "  },\n";
    t += "  \"start\": " + JSONQUOTE(R.START) + ",\n";
    t += "  \"end\": " + JSONQUOTE(R.END) + ",\n";
    t += "  \"host\": { \"long_double_digits\": " + std::to_string(R.LDDIGITS) +
         ", \"long_double_max_exponent\": " + std::to_string(R.LDMAXEXP) + " },\n";
    t += "  \"files\": [";
    for (size_t i = 0; i < R.FILES.size(); ++i) {
        const TRUNFILE &F = R.FILES[i];
        // The separator goes before each entry, so no comma trails the last one, which JSON would
        // refuse.
        t += i ? ",\n" : "\n";
        t += "    { \"name\": " + JSONQUOTE(F.NAME) + ", \"kind\": " + JSONQUOTE(F.KIND) +
             ", \"degree\": " + std::to_string(F.DEGREE) + ", \"order\": " + std::to_string(F.ORDER) +
             ", \"terms\": " + std::to_string(F.TERMS) + ",\n      \"sha256\": " + JSONQUOTE(F.SHA256) +
             ",\n      \"sha256_body\": " + JSONQUOTE(F.SHA256BODY) + " }";
    }
    // An empty list closes on its own line as [].
    t += R.FILES.empty() ? "]\n" : "\n  ]\n";
    return t + "}\n";
}

#if DISTURB_HAVE_NLOHMANN
namespace {

using TJSON = nlohmann::json;

// The member KEY of O, of the kind CHECK accepts; throws a message naming the key otherwise.
const TJSON &MEMBER(const TJSON &O, const char *KEY, bool (TJSON::*CHECK)() const noexcept, const char *WHAT)
{
    // The reference returned points into O, so it must not outlive the parsed document.
    const auto it = O.find(KEY);
    if (it == O.end()) throw std::runtime_error(std::string("no \"") + KEY + "\"");
    if (!((*it).*CHECK)()) throw std::runtime_error(std::string("\"") + KEY + "\" is not " + WHAT);
    return *it;
}

std::string TEXTOF(const TJSON &O, const char *KEY)
{
    return MEMBER(O, KEY, &TJSON::is_string, "a string").get<std::string>();
}

// The whole number KEY of O within LO..HI; a value written with a fraction, even 3.0, is refused
// by type. HI must not be negative, for the cast below, and must leave room for HI + 1.
long long WHOLEOF(const TJSON &O, const char *KEY, long long LO, long long HI)
{
    const TJSON &v = MEMBER(O, KEY, &TJSON::is_number_integer, "a whole number");
    // An unsigned value too large for long long would turn negative if converted, so it is
    // compared first and replaced by HI + 1. With HI = 999, 18446744073709551615 becomes 1000 and
    // fails the range check, and the message then names 1000.
    const long long x = v.is_number_unsigned() && v.get<unsigned long long>() > (unsigned long long)HI
                            ? HI + 1
                            : v.get<long long>();
    if (x < LO || x > HI)
        throw std::runtime_error(std::string("\"") + KEY + "\" is " + std::to_string(x) + ", not in " +
                                 std::to_string(LO) + ".." + std::to_string(HI));
    return x;
}

// Upper-case digits are refused, so that equal digests are also equal as strings.
bool BOOHEX64(const std::string &S)
{
    return S.size() == 64 && std::all_of(S.begin(), S.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Fills R as it reads, so after a throw R holds a mixture of new and earlier members and must not
// be used.
void FROMJSON(const TJSON &J, TRUNREC &R)
{
    if (!J.is_object()) throw std::runtime_error("not a JSON object");
    R.PROGRAM = TEXTOF(J, "program");
    if (R.PROGRAM != "disturb") throw std::runtime_error("\"program\" is not \"disturb\"");
    R.VERSION = TEXTOF(J, "version");
    R.ARGUMENTS.clear();
    for (const TJSON &a : MEMBER(J, "arguments", &TJSON::is_array, "an array")) {
        if (!a.is_string()) throw std::runtime_error("\"arguments\" holds a value that is not a string");
        R.ARGUMENTS.push_back(a.get<std::string>());
    }
    const TJSON &O = MEMBER(J, "options", &TJSON::is_object, "an object");
    R.DEGREE = (int)WHOLEOF(O, "degree", 0, MAXDEGREE);
    R.ORDERS = TEXTOF(O, "orders");
    std::vector<TORDERITEM> table;
    std::string why;
    // The text is kept in R; the table parsed from it serves to check order_of_degree below.
    if (!PARSEORDERS(R.ORDERS, table, why)) throw std::runtime_error("\"orders\" \"" + R.ORDERS + "\": " + why);
    R.ORDEROFDEGREE.clear();
    for (const TJSON &a : MEMBER(O, "order_of_degree", &TJSON::is_array, "an array")) {
        if (!a.is_number_integer()) throw std::runtime_error("\"order_of_degree\" holds a value that is not whole");
        R.ORDEROFDEGREE.push_back(a.get<int>());
    }
    // Must come before the loop below, which indexes the list up to DEGREE: degree 3 needs exactly
    // four orders.
    if ((int)R.ORDEROFDEGREE.size() != R.DEGREE + 1)
        throw std::runtime_error("\"order_of_degree\" has " + std::to_string(R.ORDEROFDEGREE.size()) +
                                 " orders for degrees 0.." + std::to_string(R.DEGREE));
    // The record states the orders twice, as the option's text and degree by degree, and both must
    // agree.
    for (int n = 0; n <= R.DEGREE; ++n)
        if (R.ORDEROFDEGREE[n] != ORDEROF(table, (uint8_t)n))
            throw std::runtime_error("\"order_of_degree\" gives degree " + std::to_string(n) + " the order " +
                                     std::to_string(R.ORDEROFDEGREE[n]) + ", \"orders\" " +
                                     std::to_string(ORDEROF(table, (uint8_t)n)));
    R.CUT = TEXTOF(O, "cut");
    long double cut;
    // Parsed as a check alone: the number is dropped and the record keeps the text.
    if (!PARSECUT(R.CUT, cut, why)) throw std::runtime_error("\"cut\" \"" + R.CUT + "\": " + why);
    R.THREADS = (int)WHOLEOF(O, "threads", 1, THREADLIMIT);
    R.START = TEXTOF(J, "start");
    R.END = TEXTOF(J, "end");
    const TJSON &H = MEMBER(J, "host", &TJSON::is_object, "an object");
    R.LDDIGITS = (int)WHOLEOF(H, "long_double_digits", 1, 1 << 20);
    R.LDMAXEXP = (int)WHOLEOF(H, "long_double_max_exponent", 1, 1 << 30);
    R.FILES.clear();
    std::set<std::string> names;
    for (const TJSON &f : MEMBER(J, "files", &TJSON::is_array, "an array")) {
        if (!f.is_object()) throw std::runtime_error("\"files\" holds a value that is not an object");
        TRUNFILE F;
        F.NAME = TEXTOF(f, "name");
        std::string kind;
        int degree = 0;
        // Takes kind and degree from the name, to be compared with the members of the entry:
        // pec03.txt listed with degree 4 is refused.
        if (!BOOSERIESNAME(F.NAME, kind, degree))
            throw std::runtime_error("\"files\" names \"" + F.NAME + "\", not a series file");
        // insert reports false for a name already in the set, so a file cannot have two entries.
        if (!names.insert(F.NAME).second) throw std::runtime_error("\"files\" lists " + F.NAME + " twice");
        F.KIND = TEXTOF(f, "kind");
        F.DEGREE = (int)WHOLEOF(f, "degree", 0, 999);
        if (F.KIND != kind || F.DEGREE != degree)
            throw std::runtime_error("\"files\": the kind or degree of " + F.NAME + " is not that of its name");
        F.ORDER = (int)WHOLEOF(f, "order", 0, MAXORDER);
        F.TERMS = WHOLEOF(f, "terms", 0, INT32_MAX);
        F.SHA256 = TEXTOF(f, "sha256");
        F.SHA256BODY = TEXTOF(f, "sha256_body");
        if (!BOOHEX64(F.SHA256) || !BOOHEX64(F.SHA256BODY))
            throw std::runtime_error("\"files\": a digest of " + F.NAME + " is not 64 lower-case hex digits");
        R.FILES.push_back(F);
    }
}

} // namespace
#endif

bool PARSERUNREC(const std::string &TEXT, TRUNREC &REC, std::string &WHY)
{
#if DISTURB_HAVE_NLOHMANN
    // The parser takes a NUL byte for the end of its input, so whatever followed it would go
    // unread. The position reported counts from 1.
    if (TEXT.find('\0') != std::string::npos) {
        WHY = "it holds a NUL byte at byte " + std::to_string(TEXT.find('\0') + 1);
        return false;
    }
    // Floating-point traps off while the text is read: a number out of range ("terms": 1e400) is a
    // bad record, refused as such, not a trap. They come back however the parse ends.
    struct TTRAPSOFF {
        // Initialised before the constructor's body runs, so it holds the traps as they were
        // before they are switched off.
        int SAVED = fegetexcept();
        TTRAPSOFF() { fedisableexcept(FE_ALL_EXCEPT); }
        ~TTRAPSOFF()
        {
            // Flags raised during the parse are cleared first; on some floating-point units a flag
            // still set would trap as soon as its trap is enabled again.
            std::feclearexcept(FE_ALL_EXCEPT);
            feenableexcept(SAVED);
        }
    } traps;
    try {
        // Syntax errors from the library and mismatches from FROMJSON both derive from
        // std::exception, so one handler serves both.
        FROMJSON(nlohmann::json::parse(TEXT), REC);
        return true;
    } catch (const std::exception &e) {
        WHY = e.what();
        return false;
    }
#else
    (void)TEXT;
    (void)REC;
    WHY = "this build reads no run records (nlohmann-json was not found when it was configured)";
    return false;
#endif
}
