// Packing the factors of the packed product: each term into its key words with biased lanes and its
// split amplitude, checked against the preconditions (packmul.h) on the way; PACKEDFITS is here.
#pragma once
#include <cstdint>

#include "algebra/packstate.h"

// Terms a thread takes at least when a series is packed, split or laid out on several.
inline constexpr int32_t PACKTERMSPERTHREAD = 4096;

// The total power of a term is four lanes of -63..63: -252..252, counted at POWERINDEX + power.
inline constexpr int POWERINDEX = 4 * SMALLLANE;

// The second factor packed, before it is laid out along the lists (packslice.h); the total power of
// each term of the second factor; and the slice of each term of both factors.
extern TWORK<TPACKED> PACKTWO;
extern TWORK<int> POWERTWO, SLICEONE, SLICETWO;

// Packs the factors into S and checks the preconditions: true when the product may take this path.
bool PACKEDFITS(TPACKMUL &S, long double AM);
