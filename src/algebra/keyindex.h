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
// amplitude receives the same additions in the same order, a new key is appended at MECTRE + 1, and
// a full series drops it.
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

// Copies an amplitude as its bytes: loading and storing an extended value through the FPU costs
// more than all the rest of moving a term.
inline void COPYAMP(long double &TO, const long double &FROM)
{
    std::memcpy(&TO, &FROM, sizeof TO);
}

// X becomes the term with key K and amplitude AMP; field by field, with no term built on the way.
inline void TERMOFKEY(TROWVAR &X, const TKEYWORDS &K, const long double &AMP)
{
    X.NPA = (uint8_t)(K.A >> 48);
    X.NPB = (uint8_t)(K.A >> 56);
    COPYAMP(X.AMP, AMP);
    std::memcpy(X.MEC.V, &K.A, 6);
    std::memcpy(X.MAR.V, &K.B, 6);
    X.FCS = (char)(uint8_t)(K.B >> 48);
}

// Builds the index from ROWTRE[1..MECTRE], with room for about EXPECTED new terms before it grows.
void KEYINDEXBUILD(int32_t EXPECTED = 0);
// Drops the index, writing the amplitudes summed in it back into ROWTRE; THENEXTTERM scans again.
void KEYINDEXDROP();
// True between KEYINDEXBUILD and KEYINDEXDROP.
bool KEYINDEXLIVE();
// Accumulates the term (K, AMP) into ROWTRE through the index (the index must be live).
void KEYINDEXACCUMULATE(const TKEYWORDS &K, long double AMP);

// The table behind the index. While the index lives, the amplitude of an indexed term is summed in
// its slot, which its key probes anyway, and written back to ROWTRE when the index is dropped: the
// same additions in the same order as on ROWTRE itself, with one memory access a term instead of two.
struct TKEYSLOT {
    uint64_t A, B;
    long double AMP;
};
// Marks a slot in use: byte 7 of a key's B word, which no key byte uses.
inline constexpr uint64_t KEYINUSE = 1ull << 56;
extern TKEYSLOT *KEYSLOTS;
extern uint32_t KEYMASK;
// Slots in use, and the slot of each position of ROWTRE (-1 for a position whose key stands earlier
// too).
extern uint32_t KEYUSED;
extern int32_t *KEYSLOTOF;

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

// A new key into free slot I: appended to ROWTRE (written there when the index is dropped), or
// dropped when ROWTRE is full.
inline void KEYINDEXAPPEND(uint32_t I, uint64_t A, uint64_t B, long double AMP)
{
    if (MECTRE >= MAXARR) return;
    MECTRE = MECTRE + 1;
    KEYSLOTS[I] = TKEYSLOT{A, B, AMP};
    KEYSLOTOF[MECTRE] = (int32_t)I;
    if (++KEYUSED * 2 > KEYMASK + 1) KEYINDEXGROW();
}

// Adds the contribution (A, B with KEYINUSE, AMP) into its slot, or appends it.
inline void KEYINDEXAPPLY(uint64_t A, uint64_t B, uint64_t HASH, long double AMP)
{
    uint32_t i = KEYFINDSLOT(A, B, HASH);
    TKEYSLOT &s = KEYSLOTS[i];
    if (s.B != 0)
        s.AMP = s.AMP + AMP;
    else
        KEYINDEXAPPEND(i, A, B, AMP);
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
    explicit KEYINDEXSCOPE(int32_t EXPECTED = 0) { KEYINDEXBUILD(EXPECTED); }
    ~KEYINDEXSCOPE() { KEYINDEXDROP(); }
    KEYINDEXSCOPE(const KEYINDEXSCOPE &) = delete;
    KEYINDEXSCOPE &operator=(const KEYINDEXSCOPE &) = delete;
};
