// An index over the term keys of ROWTRE, so that accumulating a product term costs O(1) instead of a
// scan of the whole series.
//
// It lives only inside one series product: MULTFORROW builds it from ROWTRE[1..MECTRE] on entry and
// drops it before the amplitude cut. While it lives, the product's accumulation is the only writer of
// ROWTRE, and every write goes through the index (amplitudes are summed in the index and written back
// when it is dropped); outside a product THENEXTTERM falls back to the linear scan. So no reset, move,
// cut, file read or direct store can ever meet a stale index.
//
// It gives exactly what the scan gives: each key maps to the first position holding it when the
// index was built (later positions of a duplicate key are never reached, as with the scan), each
// amplitude receives the same additions in the same order, a new key is appended at MECTRE + 1, and
// a full series drops it.
#pragma once
#include <cstdint>
#include <cstring>

#include "store/unalltyp.h"

// A term key in two words: A holds MEC[1..6] in its bytes 0..5, NPA and NPB in bytes 6 and 7; B holds
// MAR[1..6] in bytes 0..5 and FCS in byte 6. Byte 7 of B is zero. Two terms are like terms exactly
// when both words agree.
struct TKEYWORDS {
    uint64_t A, B;
};

inline TKEYWORDS KEYWORDS(const TROWVAR &X)
{
    TKEYWORDS k{0, 0};
    std::memcpy(&k.A, X.MEC.V, 6);
    std::memcpy(&k.B, X.MAR.V, 6);
    k.A |= (uint64_t)X.NPA << 48 | (uint64_t)X.NPB << 56;
    k.B |= (uint64_t)(uint8_t)X.FCS << 48;
    return k;
}

// The term with key K and amplitude AMP.
inline TROWVAR TERMOFKEY(const TKEYWORDS &K, long double AMP)
{
    TROWVAR X;
    X.NPA = (uint8_t)(K.A >> 48);
    X.NPB = (uint8_t)(K.A >> 56);
    X.AMP = AMP;
    std::memcpy(X.MEC.V, &K.A, 6);
    std::memcpy(X.MAR.V, &K.B, 6);
    X.FCS = (char)(uint8_t)(K.B >> 48);
    return X;
}

// Builds the index from ROWTRE[1..MECTRE].
void KEYINDEXBUILD();
// Drops the index, writing the amplitudes summed in it back into ROWTRE; THENEXTTERM scans again.
void KEYINDEXDROP();
// True between KEYINDEXBUILD and KEYINDEXDROP.
bool KEYINDEXLIVE();
// Accumulates the term (K, AMP) into ROWTRE through the index (the index must be live).
void KEYINDEXACCUMULATE(const TKEYWORDS &K, long double AMP);

// Builds the index for the scope of one product and drops it however the scope is left.
struct KEYINDEXSCOPE {
    KEYINDEXSCOPE() { KEYINDEXBUILD(); }
    ~KEYINDEXSCOPE() { KEYINDEXDROP(); }
    KEYINDEXSCOPE(const KEYINDEXSCOPE &) = delete;
    KEYINDEXSCOPE &operator=(const KEYINDEXSCOPE &) = delete;
};
