// The run sequence: settings, then the eccentricity, Legendre and product stages, each over n = 0..M.
#pragma once
#include <cstdint>

#include <string>

// True when a run of degrees 0..M at the orders of ORDERTABLE keeps every power and multiplier, and
// every partial sum of them, within -128..127; else false, with the reason in WHY. Checked before a
// run starts, so that no run stops halfway on a range it could have been refused for.
bool BOORUNFITS(uint8_t M, std::string &WHY);
// Zero term, AMPLIM = RUNCUT, MAXSUM = TOGETMAXSUM(0), then SUMBINFILE(M).
void LEGECCMULT(uint8_t M);
// ECCBINFILE, INCBINFILE, SUMSINGLE, in this order.
void SUMBINFILE(uint8_t M);
// Empty line, clock stamp, the eccentricity stage.
void ECCBINFILE(uint8_t M);
// Empty line, clock stamp, the Legendre stage.
void INCBINFILE(uint8_t M);
// The product stage: for each n, "pol" x "pec" read back, multiplied at the order of n, written to "puf".
void SUMSINGLE(uint8_t M);
