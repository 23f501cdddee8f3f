// Key tables over the term keys of ROWTRE, so that accumulating a term costs O(1) instead of a scan
// of the whole series; and the one live index that THENEXTTERM uses inside a series product.
//
// A key table (TKEYTABLE) holds keys with their summed amplitudes. It is opened over ROWTRE as it
// stands (each key at the first position holding it; later positions of a duplicate key are never
// reached, as with the scan), takes contributions, and is closed by writing the amplitudes back to
// those positions. Keys that were not in ROWTRE are appended to the table's list of new keys with the
// place of their first arrival; the caller decides where they go (the live index appends them at
// MECTRE + 1 in arrival order; the packed product merges the tables of several owners by arrival).
// Each amplitude receives the same additions in the same order as with the scan.
//
// The live index: MULTFORROW builds it from ROWTRE[1..MECTRE] on entry and drops it before the
// amplitude cut. While it lives, the product's accumulation is the only writer of ROWTRE and nothing
// reads its terms, only the count MECTRE. Outside a product THENEXTTERM falls back to the linear scan,
// so no reset, move, cut, file read or direct store can ever meet a stale index.
#pragma once
#include <exception>
#include <memory>
#include <new>
#include <cstdint>
#include <cstring>
#include <vector>

#include "store/unallvar.h"
#include "store/unalltyp.h"
#include "algebra/keybits.h"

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

// The hash of a key (B with KEYINUSE); a table's slot is taken from bits 32 up. Its multipliers
// KEYHASHA and KEYHASHB are in keybits.h.
inline uint64_t KEYHASH(uint64_t A, uint64_t B)
{
    // A product's two terms share A, so its multiple is formed once for both.
    return ((A * KEYHASHA) ^ B) * KEYHASHB;
}

// TAMP, an amplitude held whole or split, is in keybits.h.

template <bool SPLIT>
inline long double AMPVALUE(const TAMP &A)
{
    if constexpr (SPLIT)
        return (long double)A.SPLIT.HI + A.SPLIT.LO;
    else
        return A.EXT;
}

// Stores V. Split, a zero comes back as +0 whatever its sign (-0 - -0 is +0); a stored term that is
// -0 is kept as -0 + -0 by KEYTABLEOLD, and a factor that is +-0 yields only products below the floor.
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

// The split form is exact for a product into ROWTRE when: every stored amplitude is zero or within
// SPLITSTOREDLOW..SPLITFACTORHIGH; every factor amplitude is zero or within SPLITFACTORLOW..
// SPLITFACTORHIGH; and the stored amplitudes plus every contribution, all at their largest, stay below
// SPLITSUMLIMIT. Then a factor is a multiple of 2^-963 and its rest LO a normal double; every
// contribution passes the product floor (about 2^-63), so it is a multiple of 2^-128; every stored
// value is a multiple of 2^-863, and so every sum, whose rest is then zero or a normal double; and no
// sum or its double can overflow.
inline constexpr long double SPLITFACTORLOW = 0x1p-900L;
inline constexpr long double SPLITFACTORHIGH = 0x1p900L;
inline constexpr long double SPLITSTOREDLOW = 0x1p-800L;
inline constexpr long double SPLITSUMLIMIT = 0x1p1000L;

// True when A is zero or finite with LO <= |A| <= HI.
inline bool AMPWITHIN(long double A, long double LO, long double HI)
{
    if (A == 0) return true;
    if (!__builtin_isfinite(A)) return false;
    const long double a = __builtin_fabsl(A);
    return a >= LO && a <= HI;
}

// True when the split form stays exact through a product of at most CONTRIBUTIONS terms of magnitude
// at most MAXAMP into ROWTRE as it stands (the conditions above).
bool KEYSPLITSAFE(long double MAXAMP, int64_t CONTRIBUTIONS);

// Aligned to its size, so that no slot lies across two cache lines: a slot is fetched ahead in one.
struct alignas(KEYSLOTBYTES) TKEYSLOT {
    uint64_t A, B;
    TAMP AMP;
};
static_assert(sizeof(TKEYSLOT) == KEYSLOTBYTES, "a slot is where KEYSLOTBYTES says");

// The slots of a table, zeroed when allocated. A large table's slots are random and each a miss of the
// address translation too on small pages: on huge pages, where the system gives them, they are not.
// A large store is mapped by itself (BYTES of it; 0: from operator new), so that its pages come zeroed
// by the system as they are first touched, and never written twice (a clearing pass over fresh pages
// was most of a product's first run: the pages faulted in, then every line of them written out again).
struct TSLOTFREE {
    size_t BYTES = 0;
    void operator()(TKEYSLOT *P) const;
};
struct TSLOTSTORE {
    std::unique_ptr<TKEYSLOT[], TSLOTFREE> SLOTS;
    size_t SIZE = 0;
    size_t size() const { return SIZE; }
    TKEYSLOT *data() const { return SLOTS.get(); }
};
// Makes S hold at least SIZE clean slots; the slots there are dropped (they are clean outside use).
void SLOTSTOREROOM(TSLOTSTORE &S, size_t SIZE);

// One table: open addressing with linear probing, at most half full. Its entries are its keys in the
// order they came in, those from ROWTRE first; AT of an entry is its position in ROWTRE, or for a new
// key the place of its first arrival (an order key chosen by the caller).
struct TKEYTABLE {
    TKEYSLOT *SLOTS = nullptr;
    uint32_t MASK = 0;
    bool SPLIT = false;
    // Two tables kept from use to use and clean outside it: every slot used is cleared again when the
    // table is closed or outgrown, so no table is allocated or cleared in full each time. Growing
    // moves the keys from one into the other.
    TSLOTSTORE STORE[2];
    int CURRENT = 0;
    // Slot and AT of every entry; OLD entries came from ROWTRE.
    std::vector<uint32_t> SLOTOF;
    std::vector<uint64_t> AT;
    uint32_t OLD = 0;
};

// Makes T empty, with room for OLDKEYS keys from ROWTRE and about NEWKEYS new ones before it grows;
// amplitudes split when SPLIT. A table whose last use was not closed (a fault or an interrupt inside a
// product) is cleared first.
void KEYTABLEOPEN(TKEYTABLE &T, uint32_t OLDKEYS, uint32_t NEWKEYS, bool SPLIT);
// Enters the key (A, B with KEYINUSE) of ROWTRE position K with its amplitude, unless the key is there
// already (a duplicate, never reached).
void KEYTABLEOLD(TKEYTABLE &T, uint64_t A, uint64_t B, uint64_t HASH, int32_t K, long double AMP);
// Doubles the table; moves keys and amplitudes, adds nothing.
void KEYTABLEGROW(TKEYTABLE &T);
// Writes the amplitudes of the entries from ROWTRE back to their positions (ROWTRE must hold them);
// the new entries are left for the caller.
void KEYTABLEWRITEOLD(TKEYTABLE &T);
// Writes the new entries in their order as the terms from ROWTRE position K on.
void KEYTABLEWRITENEWALL(const TKEYTABLE &T, int32_t K);
// Clears every slot in use, so that the table is clean for its next use.
void KEYTABLECLEAR(TKEYTABLE &T);

// The slot holding the key, or the free slot where it belongs.
inline uint32_t KEYFINDSLOT(const TKEYTABLE &T, uint64_t A, uint64_t B, uint64_t HASH)
{
    uint32_t i = (uint32_t)(HASH >> 32) & T.MASK;
    for (;;) {
        const TKEYSLOT &s = T.SLOTS[i];
        if (s.B == 0 || (s.A == A && s.B == B)) return i;
        i = (i + 1) & T.MASK;
    }
}

// Enters a new key into free slot I: the rare way of KEYTABLEADD, out of line.
template <bool SPLIT>
[[gnu::noinline]] bool KEYTABLENEW(TKEYTABLE &T, uint32_t I, uint64_t A, uint64_t B, long double AMP, uint64_t AT)
{
    TKEYSLOT &s = T.SLOTS[I];
    s.A = A;
    s.B = B;
    SETAMP<SPLIT>(s.AMP, AMP);
    T.SLOTOF.push_back(I);
    T.AT.push_back(AT);
    if (T.SLOTOF.size() * 2 > (size_t)T.MASK + 1) KEYTABLEGROW(T);
    return true;
}

// Adds the contribution (A, B with KEYINUSE, AMP) into its slot, or enters it as a new key first
// arriving at AT; SPLIT as T.SPLIT. True when the key was new.
template <bool SPLIT>
[[gnu::always_inline]] inline bool KEYTABLEADD(TKEYTABLE &T, uint64_t A, uint64_t B, uint64_t HASH, long double AMP, uint64_t AT)
{
    const uint32_t i = KEYFINDSLOT(T, A, B, HASH);
    TKEYSLOT &s = T.SLOTS[i];
    if (__builtin_expect(s.B != 0, 1)) {
        SETAMP<SPLIT>(s.AMP, AMPVALUE<SPLIT>(s.AMP) + AMP);
        return false;
    }
    return KEYTABLENEW<SPLIT>(T, i, A, B, AMP, AT);
}

// Fetches the slot of a key ahead of KEYTABLEADD, so that the random slots of a batch of
// contributions are read in parallel, not one after another. Always inlined, since a call of a
// function that only fetches is dropped as one without effects.
[[gnu::always_inline]] inline void KEYTABLEPREFETCH(const TKEYTABLE &T, uint64_t HASH)
{
    __builtin_prefetch(&T.SLOTS[(uint32_t)(HASH >> 32) & T.MASK]);
}

// The live index: builds it from ROWTRE[1..MECTRE], its amplitudes held as extended values.
void KEYINDEXBUILD();
// Drops the index, writing the amplitudes summed in it and the new terms into ROWTRE.
void KEYINDEXDROP();
// Drops the index without writing anything (a product a fault left): the next product starts afresh.
void KEYINDEXRESET();
// The same, and the live index's table freed (a host process after a run: its memory goes back).
void KEYINDEXFREE();
// True between KEYINDEXBUILD and KEYINDEXDROP.
bool KEYINDEXLIVE();
// Accumulates the term (K, AMP) into ROWTRE through the live index; MECTRE grows by a new key.
void KEYINDEXACCUMULATE(const TKEYWORDS &K, long double AMP);

// Builds the live index for the scope of one product and drops it however the scope is left; left by
// a fault's exception (a host process), it is only reset: writing it out could fault again, and the
// product is lost anyway.
struct KEYINDEXSCOPE {
    int UNCAUGHT = std::uncaught_exceptions();
    KEYINDEXSCOPE() { KEYINDEXBUILD(); }
    ~KEYINDEXSCOPE()
    {
        if (std::uncaught_exceptions() > UNCAUGHT)
            KEYINDEXRESET();
        else
            KEYINDEXDROP();
    }
    KEYINDEXSCOPE(const KEYINDEXSCOPE &) = delete;
    KEYINDEXSCOPE &operator=(const KEYINDEXSCOPE &) = delete;
};
