// An index over the term keys of ROWTRE, so that accumulating a product term costs O(1) instead of a
// scan of the whole series.
//
// It lives only inside one series product: MULTFORROW builds it from ROWTRE[1..MECTRE] on entry and
// drops it before the amplitude cut. While it lives, the product's accumulation is the only writer of
// ROWTRE and nothing reads its terms, only the count MECTRE: amplitudes are summed in the index, and
// the new terms kept there, until it is dropped and writes them into ROWTRE. Outside a product
// THENEXTTERM falls back to the linear scan. So no reset, move, cut, file read or direct store can
// ever meet a stale index.
//
// It gives exactly what the scan gives: each key maps to the first position holding it when the
// index was built (later positions of a duplicate key are never reached, as with the scan), each
// amplitude receives the same additions in the same order, and a new key is appended at MECTRE + 1.
#pragma once
#include <cstdint>
#include <cstring>

#include "store/unallvar.h"
#include "store/unalltyp.h"

// A term key in two words: A holds MEC[1..6] in its bytes 0..5, NPA and NPB in bytes 6 and 7; B holds
// MAR[1..6] in bytes 0..5 and FCS in byte 6. Byte 7 of B is zero. Two terms are like terms exactly
// when both words agree.
struct TKEYWORDS {
    uint64_t A, B;
};

// Six bytes as the low bytes of a word, read in two loads: copied into part of a word in memory,
// they would be read back whole before the copy could be forwarded, a stall every term.
inline uint64_t SIXBYTES(const int8_t *V)
{
    uint32_t lo;
    uint16_t hi;
    std::memcpy(&lo, V, 4);
    std::memcpy(&hi, V + 4, 2);
    return lo | (uint64_t)hi << 32;
}

inline TKEYWORDS KEYWORDS(const TROWVAR &X)
{
    return TKEYWORDS{SIXBYTES(X.MEC.V) | (uint64_t)X.NPA << 48 | (uint64_t)X.NPB << 56,
                     SIXBYTES(X.MAR.V) | (uint64_t)(uint8_t)X.FCS << 48};
}

// X becomes the term with key K and amplitude AMP; field by field, with no term built on the way.
inline void TERMOFKEY(TROWVAR &X, const TKEYWORDS &K, long double AMP)
{
    X.NPA = (uint8_t)(K.A >> 48);
    X.NPB = (uint8_t)(K.A >> 56);
    X.AMP = AMP;
    std::memcpy(X.MEC.V, &K.A, 6);
    std::memcpy(X.MAR.V, &K.B, 6);
    X.FCS = (char)(uint8_t)(K.B >> 48);
}

// Builds the index from ROWTRE[1..MECTRE], with room for about EXPECTED new terms before it grows;
// amplitudes held split (KEYSPLIT) when SPLIT.
void KEYINDEXBUILD(int32_t EXPECTED = 0, bool SPLIT = false);
// Drops the index, writing the amplitudes summed in it back into ROWTRE; THENEXTTERM scans again.
void KEYINDEXDROP();
// True between KEYINDEXBUILD and KEYINDEXDROP.
bool KEYINDEXLIVE();
// Accumulates the term (K, AMP) into ROWTRE through the index (the index must be live).
void KEYINDEXACCUMULATE(const TKEYWORDS &K, long double AMP);

// The table behind the index. While the index lives, the amplitude of an indexed term is summed in
// its slot, which its key probes anyway, and written back to ROWTRE when the index is dropped: the
// same additions in the same order as on ROWTRE itself, with one memory access a term instead of two.
//
// The amplitude is held in one of two forms, fixed for the life of the index: the extended value
// itself (EXT); or, with KEYSPLIT, split into two doubles whose sum is that value exactly, HI the
// value rounded to double and LO the rest (at most 11 bits). Two doubles load
// and store in a fraction of the time of an extended value, and the sum is still formed and rounded
// in extended precision, so every addition gives the same bits. The split is exact only while all
// values stay well inside the range of doubles; the index is built split only for a product known
// to stay there (KEYSPLITSAFE).
// An amplitude held whole, or split as described above.
union TAMP {
    long double EXT;
    struct {
        double HI, LO;
    } SPLIT;
};

template <bool SPLIT>
inline long double AMPVALUE(const TAMP &A)
{
    if constexpr (SPLIT)
        return (long double)A.SPLIT.HI + A.SPLIT.LO;
    else
        return A.EXT;
}

template <bool SPLIT>
inline void SETAMP(TAMP &A, long double V)
{
    if constexpr (SPLIT) {
        // HI stored, then read back for the rest: the compiler would otherwise assemble both doubles
        // on the stack and copy them over as one, a store the FPU cannot forward.
        A.SPLIT.HI = (double)V;
        asm("" : "+m"(A.SPLIT.HI));
        A.SPLIT.LO = (double)(V - A.SPLIT.HI);
    } else {
        A.EXT = V;
    }
}

struct TKEYSLOT {
    uint64_t A, B;
    // One form for the life of the index.
    TAMP AMP;
};
// Marks a slot in use: byte 7 of a key's B word, which no key byte uses.
inline constexpr uint64_t KEYINUSE = 1ull << 56;
extern TKEYSLOT *KEYSLOTS;
extern uint32_t KEYMASK;
extern bool KEYSPLIT;
// Slots in use, and the slot of each position of ROWTRE (-1 for a position whose key stands earlier
// too).
extern uint32_t KEYUSED;
extern int32_t *KEYSLOTOF;
// The last position KEYSLOTOF has room for, and its growth.
extern int32_t KEYSLOTCAP;
void KEYSLOTOFGROW();

// True when the split form stays exact through a product of at most CONTRIBUTIONS terms of magnitude
// at most MAXAMP into ROWTRE as it stands: every amplitude in ROWTRE finite and zero or within
// 2^-800..2^900, MAXAMP at most 2^900, and so no sum able to reach 2^964. A contribution passes the
// product floor, far above 2^-800, so every addend is a multiple of 2^-863, and so is every sum:
// a non-zero sum, its double and its rest are then all normal doubles.
bool KEYSPLITSAFE(long double MAXAMP, int64_t CONTRIBUTIONS);

// The hash of a key (B with KEYINUSE); its slot is (HASH >> 32) & KEYMASK for the table's size then.
inline uint64_t KEYHASH(uint64_t A, uint64_t B)
{
    // A product's two terms share A, so its multiple is formed once for both.
    return ((A * 0x9E3779B97F4A7C15ull) ^ B) * 0xD6E8FEB86659FD93ull;
}

// The slot holding the key, or the free slot where it belongs (linear probing).
inline uint32_t KEYFINDSLOT(uint64_t A, uint64_t B, uint64_t HASH)
{
    uint32_t i = (uint32_t)(HASH >> 32) & KEYMASK;
    for (;;) {
        const TKEYSLOT &s = KEYSLOTS[i];
        if (s.B == 0 || (s.A == A && s.B == B)) return i;
        i = (i + 1) & KEYMASK;
    }
}

inline uint32_t KEYFINDSLOT(uint64_t A, uint64_t B)
{
    return KEYFINDSLOT(A, B, KEYHASH(A, B));
}

// Doubles the table when it is more than half full; moves keys and amplitudes, adds nothing.
void KEYINDEXGROW();

// A new key into free slot I: appended to ROWTRE, written there (which grows as it needs) when the
// index is dropped.
template <bool SPLIT>
inline void KEYINDEXAPPEND(uint32_t I, uint64_t A, uint64_t B, long double AMP)
{
    MECTRE = ADD32(MECTRE, 1);
    if (__builtin_expect(MECTRE > KEYSLOTCAP, 0)) KEYSLOTOFGROW();
    TKEYSLOT &s = KEYSLOTS[I];
    s.A = A;
    s.B = B;
    SETAMP<SPLIT>(s.AMP, AMP);
    KEYSLOTOF[MECTRE] = (int32_t)I;
    if (++KEYUSED * 2 > KEYMASK + 1) KEYINDEXGROW();
}

// Adds the contribution (A, B with KEYINUSE, AMP) into its slot, or appends it; SPLIT as KEYSPLIT.
template <bool SPLIT>
inline void KEYINDEXAPPLY(uint64_t A, uint64_t B, uint64_t HASH, long double AMP)
{
    uint32_t i = KEYFINDSLOT(A, B, HASH);
    TKEYSLOT &s = KEYSLOTS[i];
    if (s.B != 0)
        SETAMP<SPLIT>(s.AMP, AMPVALUE<SPLIT>(s.AMP) + AMP);
    else
        KEYINDEXAPPEND<SPLIT>(i, A, B, AMP);
}

// Fetches the slot of a key ahead of KEYINDEXAPPLY, so that the random slots of a batch of
// contributions are read in parallel, not one after another. Changes nothing; always inlined, since
// a call of a function that only fetches is dropped as one without effects.
[[gnu::always_inline]] inline void KEYINDEXPREFETCH(uint64_t HASH)
{
    __builtin_prefetch(&KEYSLOTS[(uint32_t)(HASH >> 32) & KEYMASK]);
}

// Builds the index for the scope of one product and drops it however the scope is left.
struct KEYINDEXSCOPE {
    explicit KEYINDEXSCOPE(int32_t EXPECTED = 0, bool SPLIT = false) { KEYINDEXBUILD(EXPECTED, SPLIT); }
    ~KEYINDEXSCOPE() { KEYINDEXDROP(); }
    KEYINDEXSCOPE(const KEYINDEXSCOPE &) = delete;
    KEYINDEXSCOPE &operator=(const KEYINDEXSCOPE &) = delete;
};
