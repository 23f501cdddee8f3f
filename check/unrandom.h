// The checker's random numbers: splitmix64, the same stream on every platform, unlike the standard
// distributions.
#pragma once
#include <cstdint>

inline uint64_t NEXTRANDOM(uint64_t &state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Uniform in [0, 1), 53 bits.
inline long double UNIFORM(uint64_t &state)
{
    return (long double)(NEXTRANDOM(state) >> 11) * 0x1p-53L;
}
