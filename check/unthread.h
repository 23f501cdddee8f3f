// Work spread over threads: tasks numbered 0..N-1, each writing only its own result, so that what a
// check finds is the same for every number of threads.
#pragma once
#include <functional>

// AFFINITYCORES, the default thread count, as the program has it.
#include "runtime/unthreads.h"

// Runs TASK(0) .. TASK(N-1) on THREADS threads (the calling one among them), each task once, handed
// out in index order; returns when all are done.
void PARALLELTASKS(int N, int THREADS, const std::function<void(int)> &TASK);
