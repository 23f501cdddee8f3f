// Fixed-width texts: numbers with leading zeros and the amplitude in scientific notation.
#include "text/unforstr.h"

#include <cmath>
#include <cstdio>
#include <cstring>

static std::string FIXSTR(unsigned W, uint8_t N)
{
    std::string s = std::to_string(W);
    if (s.size() < N) s.insert(0, N - s.size(), '0');
    return s;
}

std::string BYTETOFIXSTR(uint8_t W, uint8_t N)
{
    return FIXSTR(W, N);
}

std::string WORDTOFIXSTR(uint16_t W, uint8_t N)
{
    return FIXSTR(W, N);
}

// Sign position, then the digits of |E|. Minus zero is not negative and gets the blank.
static int PUTSCI(char *D, long double E, int DEC)
{
    D[0] = E < 0 ? '-' : ' ';
    // glibc prints the exact binary value rounded to nearest, ties to even, with a two-digit exponent
    // at least.
    int n = std::snprintf(D + 1, 64, "%.*Le", DEC, std::fabs(E));
    return n + 1;
}

std::string FLOATWITHPOWER(long double E, uint8_t N)
{
    int P = N < 25 ? N : 25;
    int DEC = P - 9 > 0 ? P - 9 : 0;
    char buf[128];
    int n = PUTSCI(buf, E, DEC);
    std::string s(buf, n);
    // N - P blanks: N - 2 characters in all with a two-digit exponent, one more for each further digit.
    if (N > P) s.insert(0, N - P, ' ');
    return s;
}

int PUTAMP26(char *D, long double E)
{
    D[0] = ' ';
    return 1 + PUTSCI(D + 1, E, 16);
}
