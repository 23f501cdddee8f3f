// The term arithmetic that the plain product and the packed product's walks share: the product floor,
// the amplitude operations, the canonical sign of a term and the summed powers of a pair.
#pragma once

#include "store/unalltyp.h"

// Product floor: a pair whose amplitude product is smaller in magnitude yields nothing.
inline constexpr long double PRODFLOOR = 1e-19L;

// A := A * C. Inline, as the packed product's pair loop uses it too.
inline void AMPFACTOR(long double C, long double &A)
{
    A = A * C;
}
// C := A * B.
inline void AMPLMULTS(long double A, long double B, long double &C)
{
    C = A * B;
}
// Makes the first non-zero multiplier positive: cos(-x) = cos x, sin(-x) = -sin x.
void TOPOSITIVEA(TROWVAR &X);
// C takes A's tags and the sums of the powers of A and B.
void POWERPARM(const TROWVAR &A, const TROWVAR &B, TROWVAR &C);
