// An index over the term keys of ROWTRE, so that accumulating a product term costs O(1) instead of a
// scan of the whole series.
//
// It lives only inside one series product: MULTFORROW builds it from ROWTRE[1..MECTRE] on entry and
// drops it before the amplitude cut. While it lives, THENEXTTERM is the only writer of ROWTRE, and
// every write goes through the index; outside a product THENEXTTERM falls back to the linear scan.
// So no reset, move, cut, file read or direct store can ever meet a stale index.
//
// It gives exactly what the scan gives: each key maps to the first position holding it when the
// index was built (later positions of a duplicate key are never reached, as with the scan), a new key
// is appended at MECTRE + 1, and a full series drops it.
#pragma once
#include <cstdint>

#include "store/unalltyp.h"

// Builds the index from ROWTRE[1..MECTRE].
void KEYINDEXBUILD();
// Drops the index; THENEXTTERM scans again.
void KEYINDEXDROP();
// True between KEYINDEXBUILD and KEYINDEXDROP.
bool KEYINDEXLIVE();
// Accumulates X into ROWTRE through the index (the index must be live).
void KEYINDEXACCUMULATE(const TROWVAR &X);

// Builds the index for the scope of one product and drops it however the scope is left.
struct KEYINDEXSCOPE {
    KEYINDEXSCOPE() { KEYINDEXBUILD(); }
    ~KEYINDEXSCOPE() { KEYINDEXDROP(); }
    KEYINDEXSCOPE(const KEYINDEXSCOPE &) = delete;
    KEYINDEXSCOPE &operator=(const KEYINDEXSCOPE &) = delete;
};
