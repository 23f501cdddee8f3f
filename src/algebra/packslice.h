// The key slices of the packed product and the second factor's lists laid out for its walks: the slice
// of a key, ROWTRE's terms by slice, each slice's table, and the lists whole or divided by slice.
//
// The property the division by slice rests on: the slice of a key is a linear form of its powers
// modulo KEYSLICES (SLICEOF), so that the slice of a product term, whose powers are the sums of its
// factors' powers, is the sum of its factors' slices modulo KEYSLICES. It is known before the pair is
// formed, and shared by the difference and the sum term.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "algebra/keyindex.h"
#include "algebra/packstate.h"

// A new key of a slice as the write reads it: the place of its first arrival, the key (B with
// KEYINUSE) and the summed amplitude, split as the table held it.
struct TNEWKEY {
    uint64_t AT, A, B;
    double HI, LO;
};

// The keys of one slice: its table, the count of new keys published for the progress line, and its
// new keys in the order of first arrival, copied out of the table by the thread that walked it, so
// that the write reads them in sequence. The product on one table uses the first alone.
struct alignas(64) TSLICE {
    TKEYTABLE TABLE;
    std::atomic<int64_t> NEWKEYS{0};
    std::vector<std::pair<uint64_t, uint32_t>> NEWAT;
    std::vector<TNEWKEY> NEW;
};
extern std::vector<std::unique_ptr<TSLICE>> SLICETABLES;

// The slices that each first-factor term has pairs in, bit R for slice R: a slice's walk passes over
// the other terms on one word each.
extern TWORK<uint64_t> SLICESOF;
// The first factor's terms as the pair loop reads them, formed once for all slices.
extern TWORK<TFIRSTTERM> FIRSTTERMS;
// The slices in the order they are handed out, most pairs first, so that the last to finish is a
// small one. Which thread takes a slice decides nothing but the time.
extern int SLICEORDER[KEYSLICES];

// The second factor's lists laid out in buckets: bucket J * GROUPS + G holds, in order, the terms of
// list J (power at most POWERS[J]) of group G (a slice, or 0 when the lists are whole), each with its
// position in the factor.
struct TBUCKET {
    const TPACKED *TERMS;
    const int32_t *AT;
    int32_t SIZE;
};
// The buckets of one layout side by side in two arrays, bucket B from FROM[B] on, kept from product
// to product and grown to twice the room when too small, their entries left uninitialised: the
// placing pass writes every entry the walk reads. (A vector a bucket, grown as a vector grows, cleared
// and copied its entries on the calling thread, and freed its old arrays, for nothing.)
struct TLAYOUT {
    std::unique_ptr<TPACKED[]> TERMS;
    std::unique_ptr<int32_t[]> AT;
    size_t ROOM = 0;
    std::vector<size_t> FROM;
    TBUCKET operator[](size_t B) const
    {
        return {TERMS.get() + FROM[B], AT.get() + FROM[B], (int32_t)(FROM[B + 1] - FROM[B])};
    }
};
// The lists whole, for the walk on one table and the spread walk, and divided by slice:
// SLICELISTS[J * KEYSLICES + R].
extern TLAYOUT WHOLELISTS, SLICELISTS;

// Lays the second factor's lists out in L, in groups GROUPOF[MB] (none: one group). Filled in two
// passes over parts of the factor, counting then placing, so that every bucket comes out in order
// whatever the number of threads.
void LAYLISTS(TLAYOUT &L, const TPACKMUL &S, int GROUPS, const int *GROUPOF);

// ROWTRE's terms by slice, in order within each, for OPENSLICE; and SLICETABLES made.
void SLICEOLDS();
// Everything the walk by slice needs: ROWTRE's terms by slice, the lists divided by slice, the
// first factor's terms with the slices each has pairs in, and the slices' order by their pairs.
void PREPARESLICES(const TPACKMUL &S);
// SLICEORDER from the pairs LOAD[R] of each slice R, most first, equal loads by slice.
void ORDERSLICES(const int64_t *LOAD);

// The terms at ROWTRE positions AT[0..N-1] (at 1..N when AT is null) entered into TABLE, in that order,
// as ones the product adds to.
void ENTEROLDS(TKEYTABLE &TABLE, const int32_t *AT, int32_t N);
// Slice R's table opened over the terms of ROWTRE of slice R.
void OPENSLICE(const TPACKMUL &S, int R);
