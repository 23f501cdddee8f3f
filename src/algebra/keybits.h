// The plain definitions of a term key that the AVX2 pair walk shares with the key tables: the mark of
// a slot in use, the hash multipliers and the amplitude's two forms. Constants and a type only, no
// function, so that a file built for AVX2 may include it (see packavx2.h).
#pragma once
#include <cstdint>

// Marks a slot in use: byte 7 of a key's B word, which no key byte uses.
inline constexpr uint64_t KEYINUSE = 1ull << 56;

// The bytes of a key table's slot (TKEYSLOT), which the four-pair walk fetches ahead by the hash.
inline constexpr int KEYSLOTBYTES = 32;

// The two multipliers of the key hash KEYHASH (keyindex.h), which the four-pair walk forms as well.
inline constexpr uint64_t KEYHASHA = 0x9E3779B97F4A7C15ull, KEYHASHB = 0xD6E8FEB86659FD93ull;

// An amplitude held in one of two forms, fixed for the life of a table: the extended value itself
// (EXT); or split into two doubles whose sum is that value exactly, HI the value rounded to double and
// LO the rest (at most 11 bits). Two doubles load and store in a fraction of the time of an extended
// value, and the sum is still formed and rounded in extended precision, so every addition gives the
// same bits. The split is exact only while every value stays well inside the range of doubles, which
// KEYSPLITSAFE and the packed product's preconditions make sure of.
union TAMP {
    long double EXT;
    struct {
        double HI, LO;
    } SPLIT;
};
