// A series file's name, path, head lines and count line: the writer's rules, the one place every
// reader takes them from.
#include "text/unsername.h"

#include <cstdio>

#include "text/unforstr.h"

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
    std::snprintf(count + len, sizeof count - (size_t)len, "%4d", ORDER);
    HEAD = "  " + STAMP + TXTEXPRESSION(N, S) + "\r\n" + count + "    number of terms and maximum power\r\n" + TITLELINE + "\r\n";
    return true;
}

bool BOOSERIESNAME(const std::string &NAME, std::string &KIND, int &DEGREE)
{
    const size_t len = NAME.size();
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

bool COUNTLINE(std::string_view TEXT, long long &TERMS, long long &ORDER)
{
    const size_t e1 = TEXT.find('\n');
    if (e1 == std::string_view::npos || e1 + 1 >= TEXT.size()) return false;
    const size_t e2 = TEXT.find('\n', e1 + 1);
    std::string line(TEXT.substr(e1 + 1, e2 == std::string_view::npos ? std::string_view::npos : e2 - e1 - 1));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    long long t = 0, o = 0;
    if (std::sscanf(line.c_str(), " %lld %lld", &t, &o) != 2) return false;
    TERMS = t;
    ORDER = o;
    return true;
}
