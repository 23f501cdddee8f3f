// The direction cosines x/r, y/r, z/r of both bodies and cos H = (x/r)(x'/r') + (y/r)(y'/r') + (z/r)(z'/r').
// ROWCOH serves as three slices of MUX terms while cos H is built: slice 1 a direction cosine of body 1,
// slice 2 the same of body 2, slice 3 the partial sum.
#pragma once
#include <cstdint>

// Capacity of one slice: MAXARR / 3.
inline constexpr int32_t MUX = 24989;
// Term counts of the three slices, indices 1..3.
int32_t &MOC(int K);

// Five inclination terms of ROWTRE[N] into ROWCOH[M + 1..M + 5]: amplitude times A c_k, power 2k of
// slot K, multiplier of slot J times L; M ends at the last of them.
void ONECOSI(uint16_t N, uint8_t J, uint8_t K, long double A, int8_t L, int32_t &M);
// x/r = w cos u cos h - sin u sin h of body I into slice I (u = v + g, w = sqrt(1 - s^2)).
void FORXDIVR(uint8_t I);
// y/r = sin u cos h + w cos u sin h of body I into slice I.
void FORYDIVR(uint8_t I);
// z/r = -s cos u of body I into slice I.
void FORZDIVR(uint8_t I);
// ROWONE, ROWTWO, ROWTRE := slices 1, 2, 3.
void THREEROWS();
// Slice 3 := ROWTRE.
void TREROWCOH();
// ROWTRE := cos H, fifteen series products at the current MAXSUM.
void INCSIMPLE();
// ROWCOH := ROWTRE, the keeper of cos H for the Legendre stage.
void TRETOCOSH();
// ROWONE := the terms of ROWCOH within MAXSUM, in their order.
void COSHTOONE();
