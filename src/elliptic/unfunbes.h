// Coefficient tables of Bessel functions of the first kind, J_k(x) as power series.
#pragma once
#include <cstdint>

#include "store/unfaults.h"

// Highest Bessel order that the expansions of elliptic motion ask for.
inline constexpr int MAXORDB = 12;
// Highest index of a table.
inline constexpr int MAXPOWB = 16;

// One coefficient: AB times the JP-th power of the argument; JN is the index n of the entry.
struct TBESSEL {
    uint8_t JK;
    uint8_t JN;
    uint8_t JP;
    long double AB;
};

// A table of entries 0..MAXPOWB; every index is checked.
struct TFUNBES {
    TBESSEL E[MAXPOWB + 1];
    TBESSEL &operator[](TIDX n) { return E[CHECKED(n, 0, MAXPOWB)]; }
};

// Entries 0..MAXPOWB - NK: J_NK(x) = sum of AB (x/2)^JP, JP = NK + 2n.
void BESFUNCUR(uint8_t NK, TFUNBES &BF);
// The same table rescaled: J_NK(2 RK x) = sum of AB x^JP. With RK = k/2, AB is the coefficient of e^JP in
// J_NK(k e).
void BESFUNARG(uint8_t NK, long double RK, TFUNBES &BF);
