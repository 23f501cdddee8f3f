// The term record and the series buffer, with 1-based indexing checked where a series is indexed.
#pragma once
#include <cstdint>
#include <limits>
#include "store/unallcon.h"
#include "runtime/unfaults.h"

// Amplitudes are taken apart and written bit for bit as the x87 80-bit extended format: a 64-bit
// mantissa with its explicit integer bit, a 15-bit exponent, padded to 16 bytes on x86-64. Any other
// long double (IEEE quad, or plain double) would compile and quietly give other bits.
static_assert(std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384 &&
                  std::numeric_limits<long double>::min_exponent == -16381 && sizeof(long double) >= 10,
              "disturb needs long double in the x87 80-bit extended format (64-bit mantissa)");
#if defined(__x86_64__)
static_assert(sizeof(long double) == 16, "disturb expects the x87 80-bit long double padded to 16 bytes on x86-64");
#endif

// Powers of e, s, e', s', a, a', indices 1..NUMSEL.
struct TDIMSEL {
    int8_t V[NUMSEL];
    int8_t &operator[](int i) { return V[i - 1]; }
    int8_t operator[](int i) const { return V[i - 1]; }
};

// Multipliers of l, g, h, l', g', h', indices 1..MAXARG.
struct TDIMARG {
    int8_t V[MAXARG];
    int8_t &operator[](int i) { return V[i - 1]; }
    int8_t operator[](int i) const { return V[i - 1]; }
};

// One term: AMP e^MEC[1] s^MEC[2] e'^MEC[3] s'^MEC[4] a^MEC[5] a'^MEC[6] times cos or sin of
// MAR[1] l + MAR[2] g + MAR[3] h + MAR[4] l' + MAR[5] g' + MAR[6] h'. FCS is 'C' or 'S'; NPA and NPB
// tag the pair of bodies. The amplitude comes first, so that the bytes after it hold the rest: a term
// fills 32 bytes instead of the 48 the written order would take, and every series moves a third less.
struct TROWVAR {
    long double AMP;
    uint8_t NPA;
    uint8_t NPB;
    TDIMSEL MEC;
    TDIMARG MAR;
    char FCS;
};
#if defined(__x86_64__)
static_assert(sizeof(TROWVAR) == 32, "a term fills 32 bytes");
#endif


// A buffer of CAP terms on the heap, entries 1..CAP; every index is checked against the capacity it
// has at that moment. It grows only through ROWROOM, which may move it: a reference to an entry is
// good until the next ROWROOM on the same buffer.
struct TROWPTR {
    TROWVAR *P = nullptr;
    int32_t CAP = 0;
    TROWVAR &operator[](TIDX i) const
    {
        if (__builtin_expect(i.K < 1 || i.K > CAP, 0)) FAULTINDEX(i.K, CAP, i.L);
        return P[i.K - 1];
    }
};

// Grows R to hold at least entries 1..N, keeping entries 1..CAP and filling the new ones with RECNUL;
// at least doubles, so that a series built a term at a time is copied O(1) times a term. A failed
// allocation is a fault.
void ROWGROW(TROWPTR &R, long long N, TSRCLOC l = TSRCLOC::current());
inline void ROWROOM(TROWPTR &R, long long N, TSRCLOC l = TSRCLOC::current())
{
    if (__builtin_expect(N > R.CAP, 0)) ROWGROW(R, N, l);
}
