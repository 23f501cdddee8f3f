// Fixed sizes of the series store: buffer capacity and the lengths of the power and multiplier arrays.
#pragma once
#include <cstdint>

// Capacity of a series buffer when it is first allocated, in terms; a buffer grows as its series needs
// (ROWROOM), so this bounds nothing but the first allocation.
inline constexpr int32_t ROWFIRSTCAP = 4096;
// Terms a thread takes at least when a buffer is filled, copied or filtered in parts.
inline constexpr int32_t ROWPARTTERMS = 16384;
// Number of parameters with powers: e, s, e', s', a, a'.
inline constexpr int NUMSEL = 6;
// Number of angles with multipliers: l, g, h, l', g', h'.
inline constexpr int MAXARG = 6;
// The amplitude cut of the run without options: the extended value nearest to 1e-9.
inline constexpr long double DEFAULTAMPLIM = 1e-9L;
