// The classical expansions of elliptic motion in powers of the eccentricity (1/r', r, cos v, sin v),
// each truncated at the power MAXSUM of the eccentricity.
#pragma once
#include <cstdint>

#include "store/unalltyp.h"

// Slots of body IVA: MI[IVA][1] the MEC slot of its eccentricity, MI[IVA][2] the MAR slot of its mean
// anomaly. Body 1: e, l; body 2: e', l'.
uint8_t MI(uint8_t IVA, uint8_t J);

// Target := 1/r' = (1/a') (1 + 2 sum_k J_k(k e') cos k l'), k = 1..MAXORDB.
void BEXPANDRATV(int32_t &MECTAR, TROWPTR &ROWTAR);
// Target := r = a (1 + e^2/2 + sum_k (e/k)(J_{k+1}(k e) - J_{k-1}(k e)) cos k l), k = 1..MAXORDB - 1.
void BEXPANDRATE(int32_t &MECTAR, TROWPTR &ROWTAR);
// Target := cos v = -e + (2/e)(1 - e^2) sum_k J_k(k e) cos k l of body IVA, k = 1..MAXORDB.
void BEXPANDCOSV(uint8_t IVA, int32_t &MECTAR, TROWPTR &ROWTAR);
// Target := sin v = sqrt(1 - e^2) sum_k (J_{k-1}(k e) - J_{k+1}(k e)) sin k l of body IVA, k = 1..MAXORDB - 1.
// Overwrites the ROWTMP buffer (not MECTMP) as scratch.
void BEXPANDSINV(uint8_t IVA, int32_t &MECTAR, TROWPTR &ROWTAR);
// Target := target * sqrt(1 - e^2) of body IVA, in place, from a snapshot in the ROWTMP buffer.
void BEXPANDSQRT(uint8_t IVA, int32_t &MECTAR, TROWPTR &ROWTAR);
