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
// The files, one job each: packmul.cpp the driver (which walk, then which write); packrow the packing
// of the factors and the test of the preconditions; packlane.h the lane arithmetic; packslice the key
// slices and the lists laid out; packwalk the walks on one table and by slice; packavx2 their four
// pairs at a time, built for AVX2 alone; packspread the walk spread over parts of the first factor;
// packmerge the new keys merged and written into ROWTRE.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "algebra/keyindex.h"
#include "algebra/packpair.h"
#include "algebra/progress.h"

// A power of e, s, e', s' that the packed product takes: -63..63; within it, every lane of both
// factors, the product takes the narrow biases.
inline constexpr int SMALLLANE = 63;
// The largest sum of the magnitudes of a power of a or a', or of a multiplier, in the two factors
// (precondition 1): every sum or difference of a pair, and its negation, then fits the signed byte.
inline constexpr int WIDELANESUM = 127;
// The largest sum of the spreads of the powers of e, s, e', s' of two terms (precondition 3).
inline constexpr int POWERSPREADMOST = 127;
// The admissible pairs that pay for one more thread: a product of fewer than twice as many runs on
// one thread.
inline constexpr int64_t PAIRSPEROWNER = 50000;
// The break-even in use: PAIRSPEROWNER; tests lower it, so that small products are divided too.
extern int64_t OWNERPAIRS;
// The same for a product spread over parts of the first factor (SPREADPAIRS below): its parts cost
// a thread no walk of the whole first factor, so a fifth of the pairs pays for it (measured at degree
// 99 on 11 and 15 cores: the pol x pec products, 5 threads each before, 1.6 times faster).
inline constexpr int64_t SPREADPAIRSPEROWNER = 10000;
// The break-even in use: SPREADPAIRSPEROWNER; tests lower it as OWNERPAIRS.
extern int64_t SPREADOWNERPAIRS;
// On one thread too, a product walks the slices one after another when its pairs are many and each
// first-factor term meets many second-factor terms: 64 small tables stay in the cache where one large
// one does not (measured: 1.4 to 1.8 times faster from about 128 pairs a term on; slower below, where
// each term's visit to every slice costs more than its few pairs).
inline constexpr int64_t SLICEDPAIRS = 1000000;
inline constexpr int64_t SLICEDPAIRSPERTERM = 128;
// On several threads, a product with fewer pairs a first-factor term forms its pairs by parts of the
// first factor and applies them by slice (the high degrees: tens of thousands of terms times a short
// list each); with more, each slice walks the first factor itself.
inline constexpr int64_t SPREADPAIRS = 32;
// The pairs a term below which a product on several threads is spread: SPREADPAIRS; tests move it.
extern int64_t SPREADPAIRSPERTERM;
// The pairs from which a product on one thread is sliced: SLICEDPAIRS; tests move it.
extern int64_t SLICEDFROM;
// The pairs formed four at a time, in the lanes of AVX2 words: on where the processor has AVX2 (the
// same keys either way); tests switch it off to check the other way too.
extern bool WIDEWALK;

// A work array of the packed product: kept from product to product and grown to twice its room when
// too small, its entries left uninitialised, as each product writes the entries it reads. (A vector
// clears every entry it grows by, on the calling thread: the +4 run cleared 8 MB at a time so.)
template <class T>
struct TWORK {
    std::unique_ptr<T[]> P;
    size_t ROOM = 0;
    void ROOMFOR(size_t N)
    {
        if (ROOM >= N) return;
        ROOM = std::max(N, 2 * ROOM);
        P.reset();  // the old array first, so that both are never held at once
        P.reset(new T[ROOM]);
    }
    T &operator[](size_t I) { return P[I]; }
    const T &operator[](size_t I) const { return P[I]; }
    T *data() { return P.get(); }
    const T *data() const { return P.get(); }
};

// The state of one packed product, filled by PACKEDFITS and read by PACKEDMULTIPLY.
struct TPACKMUL {
    // The distinct total powers of the second factor, ascending. List J is the second factor's terms
    // of power at most POWERS[J], in order; PACKEDMULTIPLY lays the lists out (whole, or divided by
    // slice) as its walk needs them.
    std::vector<int> POWERS;
    // The list of each total power of the second factor's terms (its place in POWERS), at the power
    // plus 4 SMALLLANE; -1 for a power no term has.
    std::vector<int> LISTOFTWO;
    // The first factor packed, and the list each of its terms walks (-1: none within the order).
    TWORK<TPACKED> PACKONE;
    TWORK<int> LISTOF;
    // The admissible pairs: the pairs the lists walk, equal tags or not.
    int64_t PAIRS = 0;
    // The lane biases of the pairs of each list, by its place in POWERS (precondition 1); NARROW
    // when every list takes the narrow ones, as in most products.
    std::vector<TLISTBIAS> LISTBIAS;
    bool NARROW = true;
};

// The slices of the keys, and the slice of key word A (its powers in the low 48 bits). The property the
// division by slice rests on: the slice of a product term is the sum of its factors' slices modulo
// KEYSLICES, whatever the powers, as long as their sums fit their bytes.
inline constexpr int KEYSLICES = 64;
int KEYSLICE(uint64_t A);

// Packs the factors into S and checks the preconditions: true when the product may take this path.
bool PACKEDFITS(TPACKMUL &S, long double AM);

// The owners that a product of PAIRS admissible pairs runs on (THREADSNOW at most), SPREAD when it
// is spread over parts of the first factor.
int PACKEDOWNERS(int64_t PAIRS, bool SPREAD);

// The product of the packed factors added into ROWTRE, with the progress lines of PROGRESS; ROWTRE
// and MECTRE as THENEXTTERM would have left them.
void PACKEDMULTIPLY(const TPACKMUL &S, TPROGRESS &PROGRESS);
