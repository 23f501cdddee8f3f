// The packed product's walks over its pairs: on one table (SERIALWALK) and by slice (WALKTASK), one
// pair at a time or four (packavx2.h), each pair formed and applied by the kernels of packkern.h.
#pragma once
#include <atomic>
#include <cstdint>

#include "algebra/packstate.h"
#include "algebra/progress.h"

// What the threads of one product share.
struct TWALK {
    const TPACKMUL *S;
    int32_t BASE;
    TPROGRESS *PROGRESS;
    std::atomic<int> NEXT{0};
};

// The count of ROWTRE as far as the product has come, for the progress line.
int32_t COUNTSOFAR(const TWALK &W);

// The product on one thread: every pair in the defined order into the first slice's table (ROWTRE's
// terms entered first), left there for the write.
void SERIALWALK(const TWALK &W);

// Task T of the walk by slice (CTX a TWALK): the slices in SLICEORDER as they come free, each slice's
// table opened over its terms of ROWTRE, then for every first-factor term in order the pairs that fall
// in the slice, in order; its new keys then copied out. The progress line on the calling thread.
void WALKTASK(void *CTX, int T);
