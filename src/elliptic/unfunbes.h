// Coefficient tables of Bessel functions of the first kind, J_k(x) as power series.
#pragma once
#include <cstdint>

#include "runtime/unfaults.h"
#include "store/unrowpow.h"

// Highest Bessel order that the expansions of elliptic motion ask for: their loops run over the
// multiples k up to it, or to one less where they also need order k + 1. cos v and sin v at order N
// need the multiple N + 1 (power k - 1), so MAXORDB is N + 2, and never below 12.
extern int MAXORDB;
// Highest index of a table, and the bound of the coefficient loops: entry n of order k is the power
// k + 2n, and every power up to N + 1 of every order up to MAXORDB must be there (the last term of
// cos v of multiple k merges with the first term of the next entry), so MAXPOWB is N + 2, never below 16.
extern int MAXPOWB;
// The largest MAXPOWB of any order a run may ask for.
inline constexpr int MAXPOWBCAP = MAXORDER + 2;
// MAXORDB and MAXPOWB for truncation order ORDER: 12 and 16 up to order 10.
void BESSELSIZES(int ORDER);

// One coefficient: AB times the JP-th power of the argument; JN is the index n of the entry.
struct TBESSEL {
    uint8_t JN;
    uint8_t JP;
    long double AB;
};

// A table of entries 0..MAXPOWB; every index is checked.
struct TFUNBES {
    TBESSEL E[MAXPOWBCAP + 1];
    TBESSEL &operator[](TIDX n) { return E[CHECKED(n, 0, MAXPOWB)]; }
};

// Entries 0..MAXPOWB - NK: J_NK(x) = sum of AB (x/2)^JP, JP = NK + 2n.
void BESFUNCUR(uint8_t NK, TFUNBES &BF);
// The same table rescaled: J_NK(2 RK x) = sum of AB x^JP. With RK = k/2, AB is the coefficient of e^JP in
// J_NK(k e).
void BESFUNARG(uint8_t NK, long double RK, TFUNBES &BF);
