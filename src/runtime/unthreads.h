// Threads of the run: how many, on which cores, and running a set of tasks side by side with the
// calling thread's floating-point environment and with the run's fault rules.
//
// Why threads cannot change a bit: a task does nothing but what the serial run does, on its own data,
// with the same floating-point environment (rounding to nearest, 64-bit x87 precision, the same traps
// enabled), so every operation rounds as on one thread. Which thread does a piece of work must never
// decide how values are combined: the callers split work so that every sum is still formed by one
// thread in the serial order (the series product routes each key to one owner, see packmul.h).
//
// Faults: a fault in a task (FAULT, a failed check, a failed allocation or a floating-point trap)
// ends that task only, and is kept with the task's place in the serial order (TASKAT, then the task's
// number). RUNTASKS returns only when every task has ended, then stops the run with the diagnostic of
// the fault earliest in that order, the one the serial run would have met first: one line, exit
// status 1, as every fault. No task is left running and nothing is written after the fault.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

#include "runtime/unfaults.h"

// The threads a task set may use, at least 1 (--threads; the cores of the affinity mask by default).
extern int THREADCOUNT;

// The cores this process may run on (its affinity mask), at least 1.
int AFFINITYCORES();

// When true (the program's default), the task sets follow the machine's load: a set runs on no more
// threads than there are cores left free by the machine's other runnable threads (THREADSNOW), so
// that none waits on a thread the system has set aside for another's. False: every set may use
// THREADCOUNT threads whatever the load (the tests, which ctest runs side by side and which need
// the paths of several threads).
extern bool WATCHLOAD;
// The cores free for the run: CORES less the machine's runnable threads RUNNABLE that are not the
// run's own (OURS of them are); from 1 to CORES, and CORES when RUNNABLE could not be read (< 0).
int FREECORES(int RUNNABLE, int OURS, int CORES);
// The threads a task set may use now: THREADCOUNT, or while WATCHLOAD at most the free cores as last
// seen (the machine's load is read again at most every 10 ms), at least 1.
int THREADSNOW();
// Where the machine's runnable threads are read from: the fourth field of /proc/loadavg by default;
// tests put a load of their own in its place. Read again at the next THREADSNOW once set.
void LOADREADER(int (*READ)());

// Where the running task stands in the serial order, for the choice among faults; 0 when a task
// starts, set by tasks that take work in a serial order of their own.
extern thread_local uint64_t TASKAT;

// A task: TASK(CTX, I) for task I.
using TTASK = void (*)(void *CTX, int I);

// Runs tasks 0..N-1, task 0 on the calling thread and the others taken one at a time by the worker
// threads and, after task 0, by the calling thread, whichever is free first (so that a thread the
// system deschedules holds up only the task it has taken), all with the calling thread's
// floating-point environment; returns when all are done. The threads watch for work only while the
// machine has no more runnable threads than cores, and sleep at once otherwise; and no more of
// them take tasks than THREADSNOW allows, the caller among them. A fault in any task stops the run
// as the header says. Called inside a task, or while another thread's set runs, the tasks run one after
// another on the calling thread.
void RUNTASKS(int N, TTASK TASK, void *CTX);

// Runs TASK(0) .. TASK(N-1), each once, as tasks of one set on THREADS threads at most (the calling
// one among them): each thread takes the next number not yet taken, so pieces of uneven cost spread
// themselves. For work whose pieces each write only their own result; the set's environment and
// fault rules as in RUNTASKS, a piece's place in the serial order being its number.
void PARALLELTASKS(int N, int THREADS, const std::function<void(int)> &TASK);

// Runs TASK(CTX, 0) on the calling thread, a thread of its own beside the run (never the pool's),
// with the environment ENV and a task's fault rules: a fault ends it and is kept in F instead of
// stopping the run, for the caller to report in its place in the serial order. True when it ended
// without a fault.
bool RUNKEPT(TTASK TASK, void *CTX, const TFPENV &ENV, TFAULT &F);

// Ends the worker threads (joined); the next RUNTASKS starts them again.
void THREADSSTOP();

// The run's threads beside the pool (the writer behind, the readers ahead) at work now: the machine's
// load, which decides whether the pool's threads watch for the next set, is judged without them.
// Kept by THELPERATWORK, one for each stretch of a helper's work.
extern std::atomic<int> HELPERSATWORK;
struct THELPERATWORK {
    THELPERATWORK() { HELPERSATWORK.fetch_add(1, std::memory_order_relaxed); }
    ~THELPERATWORK() { HELPERSATWORK.fetch_sub(1, std::memory_order_relaxed); }
    THELPERATWORK(const THELPERATWORK &) = delete;
    THELPERATWORK &operator=(const THELPERATWORK &) = delete;
};

// The stack of every thread started after THREADLIMITS: the tasks are shallow (a worker of the +6
// run or of degree 99 touches at most 24 kB of its stack), and the default of 8 MB each made fifteen threads need far more
// address space than one (ulimit -v, RLIMIT_AS); at 2 MB the seventeen threads still held 34 MB.
inline constexpr size_t THREADSTACKBYTES = (size_t)1 << 20;
// The malloc arenas the process may have: the main one alone. Each other reserves 64 MB of address
// space, and glibc gives a thread one of its own up to eight a core; even one more made a run fail at
// random under a limit it passed below (the default run on 15 threads: 3 in 10 at 94 MB, none at 85),
// as the second arena's 64 MB came when a thread met the first one locked, and stayed. The threads
// allocate little (the +4 run: 41000 allocations in all), so that one arena costs no time.
inline constexpr int MALLOCARENAS = 1;
// Holds the address space of threads close to that of one: stacks of THREADSTACKBYTES and at most
// MALLOCARENAS arenas; once, before the first thread starts (the pool and the writer behind call it).
void THREADLIMITS();

// The parts that COUNT items are divided into: one a thread (THREADSNOW), PERTHREAD items a thread at
// least.
inline int PARTSFOR(int64_t COUNT, int64_t PERTHREAD)
{
    const int64_t n = COUNT / (PERTHREAD > 0 ? PERTHREAD : 1);
    const int threads = n < 2 ? 1 : THREADSNOW();
    return (int)(n < 1 ? 1 : n < threads ? n : threads);
}

// Runs BODY(T, FROM, TO) over positions 1..COUNT in N consecutive parts, part T as task T of a set
// (here, for one part). Parts are cut by position alone, so what each does is the same for every N.
template <class F>
void INPARTS(int32_t COUNT, int N, F &&BODY)
{
    if (N <= 1) {
        BODY(0, 1, COUNT + 1);
        return;
    }
    struct TCTX {
        std::remove_reference_t<F> *BODY;
        int32_t COUNT;
        int N;
    } ctx{&BODY, COUNT, N};
    RUNTASKS(
        N,
        [](void *CTX, int T) {
            const TCTX &c = *static_cast<const TCTX *>(CTX);
            (*c.BODY)(T, 1 + (int32_t)((int64_t)c.COUNT * T / c.N), 1 + (int32_t)((int64_t)c.COUNT * (T + 1) / c.N));
        },
        &ctx);
}

// Keeps, in order, the positions 1..COUNT for which KEEP(M) holds: PUT(M, K) writes kept position M
// as the K-th; returns how many were kept. In N parts, KEEP runs twice, once to count each part's
// kept positions and again beside PUT: it must give the same answer both times and do all that may
// fault before PUT does, so that a fault comes up in the first pass, the first in the serial order
// (parts in order, each in order).
template <class KEEP, class PUT>
int32_t KEEPINPARTS(int32_t COUNT, int N, KEEP &&IF, PUT &&PUTAT)
{
    if (N <= 1) {
        int32_t k = 0;
        for (int32_t m = 1; m <= COUNT; ++m)
            if (IF(m)) PUTAT(m, ++k);
        return k;
    }
    std::vector<int32_t> from((size_t)N + 1, 0);
    INPARTS(COUNT, N, [&](int T, int32_t FROM, int32_t TO) {
        int32_t k = 0;
        for (int32_t m = FROM; m < TO; ++m) k += IF(m) ? 1 : 0;
        from[(size_t)T + 1] = k;
    });
    for (int t = 0; t < N; ++t) from[(size_t)t + 1] += from[(size_t)t];
    INPARTS(COUNT, N, [&](int T, int32_t FROM, int32_t TO) {
        int32_t k = from[(size_t)T];
        for (int32_t m = FROM; m < TO; ++m)
            if (IF(m)) PUTAT(m, ++k);
    });
    return from[(size_t)N];
}

// Keeps, in order, the positions 1..COUNT for which KEEP(M) holds, as KEEPINPARTS does, in one pass
// and one task set: KEEP and PUT run once a position, PUT(M, K) right after KEEP(M) where it holds.
// In N parts, part T keeps its positions at the front of its own places: K counts from the part's
// first position, FROM (so K <= M, and kept positions move down or stay); then, part after part in
// order, SHIFT(FROM, TO, LEN) moves the LEN entries a part kept down to TO, after those of the parts
// before it (only where those dropped any; TO < FROM, the ranges may overlap, as for memmove). For
// an array filtered in place or into one of the same places. Returns how many were kept. A fault
// stops the run as the first in the serial order would: parts in order, each in order.
template <class KEEP, class PUT, class SHIFT>
int32_t KEEPONEPASS(int32_t COUNT, int N, KEEP &&IF, PUT &&PUTAT, SHIFT &&MOVE)
{
    if (N <= 1) {
        int32_t k = 0;
        for (int32_t m = 1; m <= COUNT; ++m)
            if (IF(m)) PUTAT(m, ++k);
        return k;
    }
    std::vector<int32_t> from((size_t)N, 0), kept((size_t)N, 0);
    INPARTS(COUNT, N, [&](int T, int32_t FROM, int32_t TO) {
        int32_t k = FROM - 1;
        for (int32_t m = FROM; m < TO; ++m)
            if (IF(m)) PUTAT(m, ++k);
        from[(size_t)T] = FROM;
        kept[(size_t)T] = k - (FROM - 1);
    });
    int32_t k = 0;
    for (int t = 0; t < N; ++t) {
        if (kept[(size_t)t] > 0 && from[(size_t)t] != k + 1) MOVE(from[(size_t)t], k + 1, kept[(size_t)t]);
        k += kept[(size_t)t];
    }
    return k;
}
