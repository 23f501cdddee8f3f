// The general series reader's tokens: a cursor over a file's text that knows its line, and the
// syntax of the numbers it takes.
#pragma once
#include <string>
#include <string_view>

#include "runtime/unfaults.h"

// A cursor over the file contents that knows its line.
struct TXTCURSOR {
    const char *P, *E;
    const std::string &NAME;
    long LINE = 1;

    [[noreturn]] void BAD(const std::string &what) const
    {
        FAULTFILE("REATXTONE", NAME, LINE, what);
    }
    // A line feed, or a carriage return right before one.
    bool ATLINEEND() const { return P < E && (*P == '\n' || (*P == '\r' && P + 1 < E && P[1] == '\n')); }
    void SKIPLINE()
    {
        while (P < E && *P != '\n') ++P;
        if (P < E) {
            ++P;
            ++LINE;
        }
    }
    void SKIPSPACE(bool lineends)
    {
        for (;;) {
            if (P < E && (*P == ' ' || *P == '\t')) {
                ++P;
            } else if (lineends && ATLINEEND()) {
                if (*P == '\r') ++P;
                ++P;
                ++LINE;
            } else {
                return;
            }
        }
    }
    std::string_view TOKEN()
    {
        const char *b = P;
        while (P < E && *P != ' ' && *P != '\t' && !ATLINEEND()) ++P;
        return std::string_view(b, (size_t)(P - b));
    }
};


// The token as it may be shown in a diagnostic: printable, and not too long, in quotes.
std::string SHOWN(std::string_view t);

// [+-]digits, at most 10^12 in size, with the value in LO..HI, into V.
bool READINT(std::string_view t, long long LO, long long HI, long long &V);

// A decimal number: [+-] digits [. digits] [e|E [+-] digits], with a digit before or after the point.
bool DECIMALSYNTAX(std::string_view t);

// Whether the digits before the exponent of a decimal number are not all zero.
bool NONZEROMANTISSA(std::string_view t);
