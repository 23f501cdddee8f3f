// A series file's name, path, head lines and count line: the writer's rules, the one place every
// reader takes them from.
#include "text/unsername.h"

#include <climits>
#include <cstdio>

#include "text/unforstr.h"
#include "text/untxttok.h"

// Spells the names, paths and head lines of series files and takes names and count lines apart
// again. One function spells the file name; the path builder puts the folder before it, and the
// name check accepts a name only when spelling its degree anew gives the same text. The folder is
// shared state read at every call, so a change affects only paths built afterwards.
std::string TXTFILENAME(uint8_t N, const std::string &S)
{
    return S + BYTETOFIXSTR(N, 2) + ".txt";
}

std::string RUNFOLDER;

std::string TXTFILEPATH(uint8_t N, const std::string &S)
{
    return RUNFOLDER.empty() ? TXTFILENAME(N, S) : RUNFOLDER + "/" + TXTFILENAME(N, S);
}

std::string STRFORMUL(uint8_t N, const std::string &S)
{
    std::string NN = BYTETOFIXSTR(N, 2);
    // The prefix is searched for anywhere in S, not only at its start. Degree 5 of pec gives
    // (1/r')*(r/r')^05.
    if (S.find("pec") != std::string::npos) return "(1/r')*(r/r')^" + NN;
    if (S.find("pol") != std::string::npos) return "P_(" + NN + ")(cos(H))";
    if (S.find("puf") != std::string::npos) return "(1/r')*(r/r')^" + NN + "*P_(" + NN + ")(cos(H))";
    return "";
}

std::string TXTEXPRESSION(uint8_t N, const std::string &S)
{
    return "    expression " + STRFORMUL(N, S);
}

bool HEADLINES(uint8_t N, const std::string &S, const std::string &STAMP, int32_t M, int ORDER, std::string &HEAD)
{
    static const char TITLELINE[] =
        "                             e   s   e'  s'  a   a'   l   g   h   l'  g'  h' f";
    char count[64];
    // Eleven blanks, then the count in 10 characters; a count that needs more is no count line.
    const int len = std::snprintf(count, sizeof count, "%21ld", (long)M);
    if (len > 21) return false;
    // Four is a least width: an ORDER above 9999 is written whole and shifts the legend.
    std::snprintf(count + len, sizeof count - (size_t)len, "%4d", ORDER);
    HEAD = "  " + STAMP + TXTEXPRESSION(N, S) + "\r\n" + count + "    number of terms and maximum power\r\n" + TITLELINE + "\r\n";
    return true;
}

bool BOOSERIESNAME(const std::string &NAME, std::string &KIND, int &DEGREE)
{
    const size_t len = NAME.size();
    // The lengths of two and three digit degrees; this also keeps the compare's start inside NAME
    // and d at 999 at most.
    if (len < 9 || len > 10 || NAME.compare(len - 4, 4, ".txt") != 0) return false;
    const std::string k = NAME.substr(0, 3);
    if (k != "pec" && k != "pol" && k != "puf") return false;
    int d = 0;
    for (size_t i = 3; i < len - 4; ++i) {
        if (NAME[i] < '0' || NAME[i] > '9') return false;
        d = d * 10 + (NAME[i] - '0');
    }
    // Only the writer's spelling of that degree: no leading zero beyond two digits, no degree past a byte.
    if (d > 255 || TXTFILENAME((uint8_t)d, k) != NAME) return false;
    KIND = k;
    DEGREE = d;
    return true;
}

bool COUNTFIELDS(std::string_view TEXT, std::string_view &COUNT, std::string_view &ORDER)
{
    const size_t e1 = TEXT.find('\n');
    if (e1 == std::string_view::npos) return false;
    std::string_view line = TEXT.substr(e1 + 1);
    line = line.substr(0, line.find('\n'));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Each call cuts its field off the front of line, so the order of the two calls decides which
    // is the count. Both results are views into TEXT, which must outlive them.
    const auto field = [&line]() {
        size_t b = 0;
        while (b < line.size() && (line[b] == ' ' || line[b] == '\t')) ++b;
        size_t e = b;
        while (e < line.size() && line[e] != ' ' && line[e] != '\t') ++e;
        const std::string_view f = line.substr(b, e - b);
        line.remove_prefix(e);
        return f;
    };
    COUNT = field();
    ORDER = field();
    return true;
}

bool COUNTLINE(std::string_view TEXT, long long &TERMS, long long &ORDER)
{
    std::string_view count, order;
    long long t = 0, o = 0;
    if (!COUNTFIELDS(TEXT, count, order) || !READINT(count, LLONG_MIN, LLONG_MAX, t) ||
        !READINT(order, LLONG_MIN, LLONG_MAX, o))
        return false;
    // Set only once both fields have parsed, so a failure leaves the caller's values alone.
    TERMS = t;
    ORDER = o;
    return true;
}
