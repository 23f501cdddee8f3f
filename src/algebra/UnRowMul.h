// Term and series arithmetic: the term product by the product-to-sum rules, and the series product
// ROWTRE += ROWONE x ROWTWO with the amplitude cut. The term arithmetic it shares with the packed
// product (the floor, the amplitude operations, the canonical sign) is in termrule.h.
#pragma once
#include <cstdint>

#include "algebra/termrule.h"
#include "store/unalltyp.h"

// Accumulates X into ROWTRE/MECTRE, exactly as NEXTTERMEM(X, MECTRE, ROWTRE).
void THENEXTTERM(TROWVAR X);

// The total power of e, s, e', s' of one term.
inline int TOTALPOWER(const TROWVAR &T)
{
    return T.MEC[1] + T.MEC[2] + T.MEC[3] + T.MEC[4];
}
// True when the total power of e, s, e', s' of A and B together is at most MAXSUM.
bool BOOMAXSUM(const TROWVAR &A, const TROWVAR &B);
// B := A, C := the result type, and A or B negated so that A is the difference term's amplitude and B
// the sum term's.
void FORSINORCOS(const TROWVAR &X, const TROWVAR &Y, long double &A, long double &B, char &C);
// Accumulates the difference term, then the sum term, of UA x UB into ROWTRE.
void TOMULTROW(TROWVAR UA, TROWVAR UB);

// When true, MULTFORROW visits every pair and accumulates by the linear scan, as the product is defined;
// the reference for tests and benchmarks of the fast product. False in the program.
extern bool PLAINPRODUCT;
// When true, MULTFORROW takes the index path whatever the product: the reference of the packed
// product on series of real runs, for tests and benchmarks. False in the program.
extern bool INDEXPRODUCT;
// The products that failed a precondition of the packed product (packmul.h) and took the index path,
// since the program started: none in a run that the options admit (a test runs them).
extern int64_t PACKEDREFUSED;

// ROWTRE += (AM ROWONE) x ROWTWO within MAXSUM, then the amplitude cut and the summary line; a
// progress line whenever more than PROGRESSMS (30000 ms) have passed. The packed product (packmul.h)
// where its preconditions hold, on as many threads as pay; else every pair through TOMULTROW with
// the key index in place of the scan. Both give the bits of the definition.
void MULTFORROW(long double AM);
// Removes from ROWTRE every term with |AMP| <= AMPLIM, keeping the order; ROWAUX gets the survivors.
void FORAMPNUL();
