// The direction cosines x/r, y/r, z/r of both bodies and cos H = (x/r)(x'/r') + (y/r)(y'/r') + (z/r)(z'/r').
// ROWCOH serves as three sections of MUX terms while cos H is built: section 1 a direction cosine of body 1,
// section 2 the same of body 2, section 3 the partial sum.
#pragma once
#include <cstdint>

// Capacity of one section: a third of ROWCOH when cos H is begun, grown (SECTIONROOM) with the series.
extern int32_t MUX;
// Term counts of the three sections, indices 1..3.
int32_t &MOC(int K);
// Makes room for N terms in section K: MUX grows, ROWCOH with it, and sections 2 and 3 move up with their
// terms, so that no section ever runs into the next.
void SECTIONROOM(int K, int32_t N);

// The number of inclination coefficients c_k of w(s) = sqrt(1 - s^2) = 1 - sum c_k s^(2k) that the
// direction cosines keep at truncation order ORDER: every k with 2k <= ORDER (5 at order 10).
int INCTERMS(int ORDER);
// c_k, k = 1..INCTERMS(MAXORDER): the coefficient of s^(2k) in 1 - sqrt(1 - s^2), Catalan(k-1) / 2^(2k-1),
// exact in extended precision (1/2, 1/8, 1/16, 5/128, 7/256, ...).
long double INCCOEF(int K);

// The INCTERMS(MAXSUM) inclination terms of ROWTRE[N] into ROWCOH[M + 1..]: amplitude times A c_k,
// power 2k of slot K, multiplier of slot J times L; M ends at the last of them. The section has room.
void ONECOSI(uint16_t N, uint8_t J, uint8_t K, long double A, int8_t L, int32_t &M);
// x/r = w cos u cos h - sin u sin h of body I into section I (u = v + g, w = sqrt(1 - s^2)).
void FORXDIVR(uint8_t I);
// y/r = sin u cos h + w cos u sin h of body I into section I.
void FORYDIVR(uint8_t I);
// z/r = -s cos u of body I into section I.
void FORZDIVR(uint8_t I);
// ROWONE, ROWTWO, ROWTRE := sections 1, 2, 3.
void THREEROWS();
// Section 3 := ROWTRE.
void TREROWCOH();
// ROWTRE := cos H, fifteen series products at the current MAXSUM.
void INCSIMPLE();
// ROWCOH := ROWTRE, the keeper of cos H for the Legendre stage.
void TRETOCOSH();
// ROWONE := the terms of ROWCOH within MAXSUM, in their order.
void COSHTOONE();
