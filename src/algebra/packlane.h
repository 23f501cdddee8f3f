// The packed product's lane arithmetic: the six powers or multipliers of a key word added, biased and
// tested as bytes of one word; and the product's properties, checked in the sanitizer build.
#pragma once
#include <cstdint>
#include <string>

#include "algebra/packpair.h"
#include "runtime/unfaults.h"

// The properties the product rests on, checked at every pair where DISTURB_PROPERTIES is defined (the
// sanitizer build), at one check site in PROPERTYEVERY on each thread in any other build without
// NDEBUG (the release build too: a fault of the packed keys shows on the hot path, in both walks, at a
// cost below measure), not at all under NDEBUG.
#if defined(DISTURB_PROPERTIES)
inline constexpr int PROPERTYEVERY = 1;
#elif !defined(NDEBUG)
inline constexpr int PROPERTYEVERY = 4096;
#else
inline constexpr int PROPERTYEVERY = 0;
#endif
inline constexpr bool PROPERTIES = PROPERTYEVERY > 0;
inline thread_local int32_t PROPERTYCOUNT = PROPERTYEVERY;
// True when this check site's turn has come.
inline bool PROPERTYDUE()
{
    if constexpr (PROPERTYEVERY <= 1) return PROPERTIES;
    if (__builtin_expect(--PROPERTYCOUNT > 0, 1)) return false;
    PROPERTYCOUNT = PROPERTYEVERY;
    return true;
}
inline void PROPERTY(bool HOLDS, const char *WHAT, const TSRCLOC &L = TSRCLOC::current())
{
    if (!HOLDS) FAULTAT(L, std::string("the packed product's property fails: ") + WHAT);
}

// Packed, each lane v holds v + BIAS, its bias, which differs between the two factors. Within a lane,
// the biases of the two factors add up to 128 and each is at least the largest magnitude of the lane
// in its factor, while the two magnitudes add up to at most 127 (PACKEDFITS sees to it): so every
// biased lane, and its negation 2 BIAS minus it, lies in 0..255, the sum of two lies in 1..255
// (a + b + 128, as |a + b| <= 127), so no lane carries into the next, and the sum with its top bit
// flipped (LANEUNBIAS) is the signed byte of a + b. Most products have every lane within -63..63, and
// then both biases are 64 (NARROWBIAS); a product with wider lanes has its own.
inline constexpr uint64_t MAGNITUDES = 0x00007F7F7F7F7F7Full;
inline constexpr int NARROWBIAS = 64;
inline constexpr uint64_t NARROWBIASES = 0x0000404040404040ull;
static_assert(NARROWBIASES == (SIGNS >> 1), "the narrow bias is half of 128 in every lane");
static_assert(SIGNSREVERSED == __builtin_bswap64(SIGNS), "the lanes of 128, bytes reversed");

// The lanes of W (low 48 bits) plus 64 each, modulo 256, without carries between lanes.
inline uint64_t LANEBIAS(uint64_t W)
{
    return ((W & MAGNITUDES) + NARROWBIASES) ^ (W & SIGNS);
}
inline uint64_t LANEUNBIAS(uint64_t SUM)
{
    return SUM ^ SIGNS;
}
// The lanes of X plus those of Y, each modulo 256, without carries between lanes.
inline uint64_t LANEADD(uint64_t X, uint64_t Y)
{
    return ((X & MAGNITUDES) + (Y & MAGNITUDES)) ^ ((X ^ Y) & SIGNS);
}

// The sign test of a pair's difference or sum term: SUM holds a + 128 in each lane, for the lanes a
// of that term. Its first non-zero lane is negative when, lane by lane from lane 0, SUM comes before
// 128 in every lane; with the bytes reversed that is one comparison of words.
inline bool FIRSTNEGATIVE(uint64_t SUM)
{
    return __builtin_bswap64(SUM) < SIGNSREVERSED;
}

// Which of the two types, from a word with the type in byte 6: 'C' and 'S' differ in bit 4 alone.
constexpr int TYPEBIT(uint64_t W)
{
    return (int)(W >> 52) & 1;
}
