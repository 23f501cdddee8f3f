// Fixed-width texts: numbers with leading zeros and the amplitude in scientific notation.
#include "text/unforstr.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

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

namespace {

// 10^k for k = 0..38, the powers that fit in 128 bits.
constexpr int POW10MAX = 38;
struct POW10TABLE {
    unsigned __int128 V[POW10MAX + 1];
    constexpr POW10TABLE() : V{}
    {
        unsigned __int128 p = 1;
        for (int k = 0; k <= POW10MAX; ++k, p *= 10) V[k] = p;
    }
};
constexpr POW10TABLE POW10;

constexpr char DIGITPAIRS[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Eight decimal digits of W < 10^8 at D, leading zeros kept.
inline void PUT8DIGITS(char *D, uint32_t W)
{
    uint32_t hi = W / 10000, lo = W % 10000;
    std::memcpy(D, DIGITPAIRS + 2 * (hi / 100), 2);
    std::memcpy(D + 2, DIGITPAIRS + 2 * (hi % 100), 2);
    std::memcpy(D + 4, DIGITPAIRS + 2 * (lo / 100), 2);
    std::memcpy(D + 6, DIGITPAIRS + 2 * (lo % 100), 2);
}

} // namespace

// PUTSCI(D, E, 16) with integer arithmetic only, for the 80-bit format: v = m · 2^-s with m the 64-bit
// mantissa, N = m · 10^k / 2^s worked out exactly in three 64-bit limbs, then rounded to nearest, ties
// to even, on the exact remainder. Returns 0 (D untouched) outside the range where 10^k fits in 128 bits
// and v has no integer scale (about 1e-22 <= |v| < 1e17), and for zero, subnormal, non-finite and
// malformed encodings; PUTSCI prints those.
static int PUTSCI16FAST(char *D, long double E)
{
    if constexpr (std::numeric_limits<long double>::digits != 64 || sizeof(long double) < 10) {
        return 0;
    } else {
        unsigned char bytes[sizeof(long double)];
        std::memcpy(bytes, &E, sizeof E);
        uint64_t m;
        uint16_t se;
        std::memcpy(&m, bytes, 8);
        std::memcpy(&se, bytes + 8, 2);
        const int ex = se & 0x7fff;
        // The explicit integer bit must agree with the exponent; anything else is left to printf.
        if (ex == 0 || ex == 0x7fff || (m >> 63) == 0) return 0;
        const int e2 = ex - 16383;  // 2^e2 <= v < 2^(e2 + 1)
        const int s = 63 - e2;      // v = m / 2^s
        if (s < 1 || s > 191) return 0;
        // floor(e2 · log10 2), exact for |e2| < 2620: the decimal exponent or one less, never more.
        int E10 = (e2 * 78913) >> 18;
        int k = 16 - E10;
        uint64_t N;
        for (;;) {
            if (k < 0 || k > POW10MAX) return 0;
            // P = m · 10^k < 2^192. Since 10^E10 > v / 10, N = P / 2^s < 2 · 10^17 fits one limb.
            const unsigned __int128 p10 = POW10.V[k];
            const unsigned __int128 lo = (unsigned __int128)m * (uint64_t)p10;
            const unsigned __int128 hi = (unsigned __int128)m * (uint64_t)(p10 >> 64);
            const unsigned __int128 mid = (lo >> 64) + (uint64_t)hi;
            const uint64_t L[4] = {(uint64_t)lo, (uint64_t)mid, (uint64_t)(hi >> 64) + (uint64_t)(mid >> 64), 0};
            const int w = s >> 6, b = s & 63;
            N = b == 0 ? L[w] : (L[w] >> b) | (L[w + 1] << (64 - b));
            if (N >= 100000000000000000ull) {  // 18 digits: the estimate was one low
                --k;
                ++E10;
                continue;
            }
            if (N < 10000000000000000ull) return 0;  // cannot happen with the estimate from below
            // The remainder P mod 2^s against one half: bit s - 1, and whether any bit below it is set.
            const int hw = (s - 1) >> 6, hb = (s - 1) & 63;
            const bool half = (L[hw] >> hb) & 1;
            bool below = (L[hw] & ((uint64_t(1) << hb) - 1)) != 0;
            for (int i = 0; i < hw; ++i) below |= L[i] != 0;
            if (half && (below || (N & 1))) ++N;
            if (N == 100000000000000000ull) {  // 9.99...95 and up carries into the next power of ten
                N = 10000000000000000ull;
                ++E10;
            }
            break;
        }
        // Only the sign bit decides: minus zero never gets here, and PUTSCI's E < 0 agrees for the rest.
        D[0] = (se >> 15) ? '-' : ' ';
        const uint64_t rest = N % 10000000000000000ull;
        D[1] = char('0' + N / 10000000000000000ull);
        D[2] = '.';
        PUT8DIGITS(D + 3, uint32_t(rest / 100000000));
        PUT8DIGITS(D + 11, uint32_t(rest % 100000000));
        D[19] = 'e';
        D[20] = E10 < 0 ? '-' : '+';
        const int a = E10 < 0 ? -E10 : E10;  // below 100 throughout the range
        std::memcpy(D + 21, DIGITPAIRS + 2 * a, 2);
        D[23] = '\0';  // as snprintf leaves it
        return 23;
    }
}

int PUTAMP26(char *D, long double E)
{
    D[0] = ' ';
    int n = PUTSCI16FAST(D + 1, E);
    if (n == 0) n = PUTSCI(D + 1, E, 16);
    return 1 + n;
}
