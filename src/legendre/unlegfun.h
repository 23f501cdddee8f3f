// The Legendre stage: P_n(cos H) for n = 0..MAXPOW by n P_n = (2n - 1) cos H P_(n-1) - (n - 1) P_(n-2),
// one series product a degree, written to the "pol" files.
#pragma once
#include <cstdint>

// The whole stage; the files for n = 0 and 1 are written whatever MAXPOW is.
void FORLEGFUN(uint8_t MAXPOW);
// P_0 = 1 to its file; ROWTRE emptied after.
void LEGNULLO();
// ROWTMP := P_0, the series of the degree before P_1.
void LEGSIMPLE();
// ROWTRE := ((1 - N)/N) P_(N-2) from ROWTMP, the terms within MAXSUM only.
void LEGAMPONE(uint8_t N);
// ROWTMP := P_(N-1) whole; ROWTWO := ((2N - 1)/N) P_(N-1), within MAXSUM, compacted in place.
void LEGAMPTWO(uint8_t N);
