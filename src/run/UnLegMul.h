// The run sequence: settings, then the eccentricity, Legendre and product stages, each over n = 0..M.
#pragma once
#include <cstdint>

// Zero term, AMPLIM = 1e-9, MAXSUM = 10, then SUMBINFILE(M).
void LEGECCMULT(uint8_t M);
// ECCBINFILE, INCBINFILE, SUMSINGLE, in this order.
void SUMBINFILE(uint8_t M);
// Empty line, clock stamp, the eccentricity stage.
void ECCBINFILE(uint8_t M);
// Empty line, clock stamp, the Legendre stage.
void INCBINFILE(uint8_t M);
// The product stage: for each n, "pol" x "pec" read back, multiplied at the order of n, written to "puf".
void SUMSINGLE(uint8_t M);
