// The packed series product: MULTFORROW's fast path, for the products that meet its preconditions.
//
// What it does: ROWTRE += (AM ROWONE) x ROWTWO within MAXSUM, exactly as the pair loop of MULTFORROW
// with TOMULTROW and THENEXTTERM, before the amplitude cut. Each factor term is packed into two words
// (TKEYWORDS) and its amplitude; the second factor is laid out along power lists, so that a term of
// the first factor walks only the terms that keep the pair within the order; the keys of a pair's
// difference and sum terms come from a few word additions; the amplitudes and the key tables follow
// in batches, with the slots fetched ahead.
//
// Preconditions (PACKEDFITS checks them; a product that fails one goes to the plain index path, which
// gives the same bits):
//  1. every power of e, s, e', s' within -63..63 (SMALLLANE); and for each list of the second
//     factor that a first-factor term walks, and each power of a, a' and each multiplier, the largest
//     magnitudes it takes in the first-factor terms that walk the list and in the list's terms add up
//     to at most 127 (WIDELANESUM), so that no sum or difference of a pair the walk forms, nor its
//     negation, leaves -127..127: no lane needs a range test (the index path's narrowing could not
//     stop the run there). The lanes of a pair are biased (by 64 where every lane of both factors
//     lies within -63..63, as in most products; else by biases of each list's own, TLISTBIAS, at
//     least a lane's magnitude on its side and adding up to 128 for the two sides), so that they add
//     without carries between them. The high degrees need the wide lanes: a' reaches -(degree + 1),
//     l and g degree plus order. By list, as a term's multipliers grow with its powers: the largest
//     multipliers of the two factors (near order plus degree in each) meet only in pairs beyond the
//     order, which no list holds. Measured at degree 99 and orders 2, 4 and 6: a list's largest sum
//     is order + degree, the bound of the up-front refusal (at most 127), where the factors' is
//     2 order + degree (pol98 x pol01 at order 15, 113 + 16, went to the index path by factor);
//  2. every type 'C' or 'S';
//  3. the largest sums of the magnitudes of the powers of e, s, e', s' of a term of either factor add
//     up to at most 127 (POWERSPREADMOST): no partial sum of a pair's total power can leave the
//     signed byte, so a pair skipped for its power would not have stopped the run in BOOMAXSUM;
//  4. the amplitudes split-safe (keyindex.h): factors zero or within SPLITFACTORLOW..SPLITFACTORHIGH,
//     ROWTRE and every sum as KEYSPLITSAFE says;
//  5. fewer than 2^30 terms in the second factor, so that a pair's place (its two positions and the
//     term) fits one word.
//
// Why the bits are the same: the pairs come in the defined order (ROWONE outside, ROWTWO inside), only
// pairs beyond the order left out (3); the keys are the ones TOMULTROW forms (1, 2: each biased sum is
// the exact sum plus 128 in every lane, whatever the biases, and the sign of its first non-zero lane
// decides the canonical form as in TOPOSITIVEA); every amplitude goes through the same operations
// (product, floor, halving, negations) on the same values, which the split holds exactly (4); and
// each key's contributions are added by one table in arrival order, a new key placed by its first
// arrival, difference term before sum term.
//
// Slices and threads: with more than one thread (PACKEDOWNERS), or on one thread for a large product
// with many pairs a term (SLICEDPAIRS), the keys are divided into slices by a linear form of their
// powers modulo the slice count. A product term's powers are the sums of its
// factors' powers, so the slice of both terms of a pair is known from the factors alone, and the
// second factor's lists are divided by slice beforehand. Each slice has its own table and is walked
// by one thread at a time: every first-factor term in order, then the second-factor terms whose
// pairs fall in the slice, in order. A product with few pairs a first-factor term (SPREADPAIRS, the
// high degrees) forms its pairs instead on the threads by consecutive parts of the first factor, each
// part's in one array a slice, and each slice applies its arrays part after part: the same order. So
// each key gets all its contributions, in the serial order, added by one thread; which thread takes
// a slice decides only the time. The terms ROWTRE held before keep their places and are added to
// first; the new keys of all slices are then merged by the place of their first arrival (the pair's
// position, difference before sum), which is the order of the serial run.
//
// The files, one job each, each calling only the ones before it: packstate the shared state, the
// settings and the slice of a key; packlane.h the lane arithmetic; packrow the packing of the factors
// and the test of the preconditions; packkern the kernels every walk shares (a pair's keys formed, its
// amplitudes applied); packslice the key slices and the lists laid out; packmerge the new keys merged
// and written into ROWTRE; packavx2 four pairs at a time, built for AVX2 alone; packwalk the walks on
// one table and by slice; packspread the walk spread over parts of the first factor; packmul.cpp the
// driver (which walk, then which write), which MULTFORROW calls. None calls back into MULTFORROW's
// module: the term arithmetic they share with it is in termrule.h.
#pragma once
#include <cstdint>

#include "algebra/keyindex.h"
#include "algebra/packrow.h"
#include "algebra/packstate.h"
#include "algebra/progress.h"

// The owners that a product of PAIRS admissible pairs runs on (THREADSNOW at most), SPREAD when it
// is spread over parts of the first factor.
int PACKEDOWNERS(int64_t PAIRS, bool SPREAD);

// The product of the packed factors added into ROWTRE, with the progress lines of PROGRESS; ROWTRE
// and MECTRE as THENEXTTERM would have left them.
void PACKEDMULTIPLY(const TPACKMUL &S, TPROGRESS &PROGRESS);
