// The eccentricity stage: the series of (1/r')(r/r')^n for n = 0..MAXPOW, written to the "pec" files.
#pragma once
#include <cstdint>

// Degree n + 1 is the ratio series r/r' times degree n, each at the truncation order of its degree.
void FORECCFUN(uint8_t MAXPOW);
