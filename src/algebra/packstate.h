// The packed product's shared state and settings: the work arrays kept from product to product, the
// packed factors and their lists (TPACKMUL), the thresholds that choose a walk, and the key slices.
// Below every file of the packed product, so that each of them calls down only.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "algebra/packpair.h"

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
static_assert((KEYSLICES & (KEYSLICES - 1)) == 0, "a power of two, so that a sum of slices is masked");

// The weights spread the pairs of a product evenly, so that no slice holds much more than a
// thread's share: in the products of 100000 pairs or more of the default run and of the runs with
// every order raised by 2, 4 and 6, the fullest slice holds 3 to 4 % of the pairs. (With 1, 5, 17, 29
// for e, s, e', s' it held up to 11 %: the many pairs of equal e + e' and s, s' met in one slice
// every 4 steps of e.) The powers of a and a' are the same in all terms of a factor.
inline constexpr int SLICEWEIGHT[6] = {29, 1, 62, 23, 41, 53};

// The slice of the powers in the low 48 bits of key word A: a linear form modulo KEYSLICES. A power
// counts modulo 256, as its byte, since KEYSLICES divides 256. The even and the odd powers spread to
// three 16-bit lanes each; a multiplication by the weights in reverse order then sums each set in
// its third lane (at most 3 times 255 times the largest weight, so that no lane carries into the
// next), whose low bits are the slice.
static_assert(256 % KEYSLICES == 0 && KEYSLICES <= 65536, "a power's slice is its byte's");
static_assert(
    [] {
        for (int w : SLICEWEIGHT)
            if (w < 0 || 3 * 255 * w >= 65536) return false;
        return true;
    }(),
    "weights of the slice that a 16-bit lane holds three of without a carry");
inline constexpr uint64_t SLICEWEIGHTS(int FIRST)
{
    return (uint64_t)SLICEWEIGHT[FIRST] << 32 | (uint64_t)SLICEWEIGHT[FIRST + 2] << 16 | (uint64_t)SLICEWEIGHT[FIRST + 4];
}
inline int SLICEOF(uint64_t A)
{
    constexpr uint64_t BYTES = 0x0000'00FF'00FF'00FFull;
    const uint64_t even = A & BYTES, odd = (A >> 8) & BYTES;
    return (int)(((even * SLICEWEIGHTS(0)) >> 32) + ((odd * SLICEWEIGHTS(1)) >> 32)) & (KEYSLICES - 1);
}
