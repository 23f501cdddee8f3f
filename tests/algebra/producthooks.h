// The series product's test hooks, saved by one guard and put back when it ends, so that a test that
// switches the product's paths, its thread, spreading or slicing break-evens, the four-pair walk, the
// thread count or the clock leaves the next test the product as it found it.
#pragma once
#include <cstdint>

#include "algebra/UnRowMul.h"
#include "algebra/packmul.h"
#include "runtime/unthreads.h"
#include "text/ungetida.h"

struct TPRODUCTHOOKS {
    bool PLAIN = PLAINPRODUCT;
    bool INDEX = INDEXPRODUCT;
    bool WIDE = WIDEWALK;
    int64_t OWNERS = OWNERPAIRS;
    int64_t SPREADOWNERS = SPREADOWNERPAIRS;
    int64_t SPREAD = SPREADPAIRSPERTERM;
    int64_t SLICED = SLICEDFROM;
    int THREADS = THREADCOUNT;
    uint32_t (*TICKS)() = GETTICKCOUNT;
    uint32_t STRIDE = TICKSTRIDE;
    TPRODUCTHOOKS() = default;
    TPRODUCTHOOKS(const TPRODUCTHOOKS &) = delete;
    TPRODUCTHOOKS &operator=(const TPRODUCTHOOKS &) = delete;
    ~TPRODUCTHOOKS()
    {
        PLAINPRODUCT = PLAIN;
        INDEXPRODUCT = INDEX;
        WIDEWALK = WIDE;
        OWNERPAIRS = OWNERS;
        SPREADOWNERPAIRS = SPREADOWNERS;
        SPREADPAIRSPERTERM = SPREAD;
        SLICEDFROM = SLICED;
        THREADCOUNT = THREADS;
        GETTICKCOUNT = TICKS;
        TICKSTRIDE = STRIDE;
    }
};
