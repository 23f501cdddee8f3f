// The threads and the chunks of whole lines that the series writer and reader cut a file into.
#pragma once
#include <cstdint>
#include <type_traits>

#include "runtime/unthreads.h"

// Threads the writer and the reader may use for the term lines of one file (1: the caller's alone).
// The bytes written and the terms read are the same for every count: a file is cut into chunks of
// whole lines, each chunk is formatted or parsed by itself, and the chunks are joined in order.
extern int TXTTHREADS;
// Set on a thread that reads beside the run's task sets (reading ahead): its files are written and
// read on that thread alone, so that it never takes the pool the run's own sets are waiting for.
extern thread_local bool TXTALONE;
// The fewest term lines a chunk gets; a smaller file is done by one thread.
inline constexpr int32_t TXTCHUNKTERMS = 2048;

// Runs WORK(i) for i = 0..N-1 on the run's threads (chunk 0 on the caller's), each with the caller's
// floating-point environment: rounding, precision control and traps, on which the digits and values
// of a conversion depend. WORK reports what goes wrong as a value and never stops the run itself, so
// nothing a worker does can write anything or end the process.
template <class F>
void TXTCHUNKS(int N, F &&WORK)
{
    using TWORK = std::remove_reference_t<F>;
    if (N <= 1) {
        WORK(0);
        return;
    }
    RUNTASKS(N, [](void *CTX, int I) { (*static_cast<TWORK *>(CTX))(I); }, (void *)&WORK);
}

// The parts COUNT items are cut into for TXTCHUNKS: one per thread, each of PER items at least, below
// which a thread costs more than it saves; one on a thread that reads alone.
int TXTPARTS(int64_t COUNT, int64_t PER);

// How many chunks a file of TERMS term lines is cut into.
int TXTCHUNKCOUNT(int64_t TERMS);
