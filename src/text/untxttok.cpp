// The general series reader's tokens: a cursor over a file's text that knows its line, and the
// syntax of the numbers it takes.
#include "text/untxttok.h"

// Each byte outside 32..126 becomes one '?'; a 41-character token shows its first 40 and the dots.
std::string SHOWN(std::string_view t)
{
    std::string s;
    for (char c : t.substr(0, 40)) s += (c >= 32 && c < 127) ? c : '?';
    if (t.size() > 40) s += "...";
    return "\"" + s + "\"";
}

// Whether t[from..to) is digits, one at least.
static bool ALLDIGITS(std::string_view t, size_t from, size_t to)
{
    // An empty range fails, so a lone sign or an exponent without digits is refused.
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i)
        if (t[i] < '0' || t[i] > '9') return false;
    return true;
}

bool READINT(std::string_view t, long long LO, long long HI, long long &V)
{
    size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
    if (!ALLDIGITS(t, i, t.size())) return false;
    long long v = 0;
    for (size_t k = i; k < t.size(); ++k) {
        v = v * 10 + (t[k] - '0');
        // Tested after each digit, so v is at most 10^12 before the next step and cannot overflow,
        // however long the token.
        if (v > 1000000000000LL) return false;
    }
    // V is set even when out of range: "200" for -128..127 leaves 200 and returns false.
    V = t[0] == '-' ? -v : v;
    return V >= LO && V <= HI;
}

bool DECIMALSYNTAX(std::string_view t)
{
    size_t i = 0, n = t.size();
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    size_t d0 = i;
    while (i < n && t[i] >= '0' && t[i] <= '9') ++i;
    size_t digits = i - d0;
    if (i < n && t[i] == '.') {
        ++i;
        size_t f0 = i;
        while (i < n && t[i] >= '0' && t[i] <= '9') ++i;
        digits += i - f0;
    }
    // Digits on both sides count together: "5." and ".5" pass, "." does not.
    if (digits == 0) return false;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
        if (!ALLDIGITS(t, i, n)) return false;
        i = n;
    }
    return i == n;
}

bool NONZEROMANTISSA(std::string_view t)
{
    for (char c : t) {
        // The exponent's digits must not count: "0.00e5" is a true zero.
        if (c == 'e' || c == 'E') return false;
        if (c >= '1' && c <= '9') return true;
    }
    return false;
}
