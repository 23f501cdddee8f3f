// Threads of the run: the count, the affinity mask, and task sets with the caller's floating-point
// environment and the run's fault rules.
#include "runtime/unthreads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cfenv>
#include <condition_variable>
#include <csetjmp>
#include <malloc.h>
#include <pthread.h>
#include <mutex>
#include <new>
#include <sched.h>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "runtime/unfaults.h"

int THREADCOUNT = 1;
thread_local uint64_t TASKAT = 0;

int AFFINITYCORES()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    const int n = CPU_COUNT(&set);
    return n > 0 ? n : 1;
}

namespace {

// What one task left: whether it faulted, the diagnostic and its place.
struct TTASKEND {
    bool FAULTED = false;
    TFAULT FAULT;
    uint64_t AT = 0;
};

// Thrown to end a task at a fault outside a trap; caught by RUNONE alone.
struct TTASKFAULT {};

thread_local TTASKEND *CURRENTEND = nullptr;
thread_local sigjmp_buf *CURRENTJUMP = nullptr;

void TASKFAULTHANDLER(const TFAULT &F, bool TRAP)
{
    CURRENTEND->FAULTED = true;
    CURRENTEND->FAULT = F;
    CURRENTEND->AT = TASKAT;
    // Inside the trap's signal handler no exception can be thrown; the trap is synchronous, raised by
    // the task's own instruction, so the jump leaves only the task's frames behind.
    if (TRAP) siglongjmp(*CURRENTJUMP, 1);
    throw TTASKFAULT{};
}

// Runs one task with the environment ENV; its fault, if any, in END.
void RUNONE(TTASK TASK, void *CTX, int I, const TFPENV &ENV, TTASKEND &END)
{
    END = TTASKEND{};
    SETFPENV(ENV);
    TASKAT = 0;
    sigjmp_buf jump;
    CURRENTEND = &END;
    CURRENTJUMP = &jump;
    THREADFAULT = TASKFAULTHANDLER;
    if (sigsetjmp(jump, 1) == 0) {
        try {
            TASK(CTX, I);
        } catch (const TTASKFAULT &) {
        } catch (...) {
            // A host's failed allocation is std::bad_alloc (its new-handler throws, see unhost).
            bool nomemory = false;
            try {
                throw;
            } catch (const std::bad_alloc &) {
                nomemory = true;
            } catch (...) {
            }
            END.FAULTED = true;
            END.FAULT = TFAULT{};
            END.FAULT.PROGRAM = FAULTPROGRAM;
            END.FAULT.ROUTINE = FAULTPLACE;
            END.FAULT.WHAT = nomemory ? "memory allocation failed" : "unexpected exception in a thread";
            END.AT = TASKAT;
        }
    }
    THREADFAULT = nullptr;
    CURRENTEND = nullptr;
    CURRENTJUMP = nullptr;
    SETFPENV(ENV);
}

// A thread that has waited this long for its next step goes to sleep. A product hands out a dozen
// task sets in a few milliseconds; waking sleeping threads for each costs about as much as the short
// ones take, so the threads watch for the next step a while first.
constexpr auto SPINFOR = std::chrono::microseconds(300);

// Calls READY until it is true or SPINFOR has passed; true when it became true.
template <class F>
bool SPINUNTIL(F &&READY)
{
    const auto until = std::chrono::steady_clock::now() + SPINFOR;
    for (int k = 1;; ++k) {
        if (READY()) return true;
        __builtin_ia32_pause();
        if ((k & 63) == 0 && std::chrono::steady_clock::now() > until) return false;
    }
}

// The worker threads and the task set they are given; one set at a time. A set is handed out by
// SET, its number in the high 32 bits and its count of tasks in the low, published after the set's
// fields and watched by the threads, which sleep on GO once they have watched SPINFOR; LEFT counts
// the workers' tasks of the set still running, and the caller sleeps on DONE in the same way. The
// lock is taken to sleep and to wake a sleeper: a set on watching threads takes no lock, where each
// of them taking it in turn cost about as much as a short set.
struct TPOOL {
    std::mutex M;
    std::condition_variable GO, DONE;
    std::vector<std::thread> WORKERS;
    uint64_t GENERATION = 0;
    bool STOP = false;
    std::atomic<uint64_t> SET{0};
    std::atomic<int> LEFT{0};
    std::atomic<bool> QUIT{false};
    // The set being run.
    int N = 0;
    TTASK TASK = nullptr;
    void *CTX = nullptr;
    TFPENV ENV{};
    std::vector<TTASKEND> ENDS;
};

// Never destroyed: a pool still waiting when the program ends must not be torn down under it.
TPOOL &POOL()
{
    static TPOOL *pool = new TPOOL;
    return *pool;
}

// Worker W, started while set SEEN is the last handed out, which is not its to run.
void WORKER(int W, uint32_t SEEN)
{
    TPOOL &p = POOL();
    uint32_t seen = SEEN;
    const uint32_t i = (uint32_t)W + 1;
    for (;;) {
        uint64_t set = 0;
        const auto next = [&] {
            set = p.SET.load(std::memory_order_acquire);
            return (uint32_t)(set >> 32) != seen || p.QUIT.load(std::memory_order_relaxed);
        };
        if (!SPINUNTIL(next) || p.QUIT.load(std::memory_order_relaxed)) {
            std::unique_lock<std::mutex> lock(p.M);
            p.GO.wait(lock, [&] { return p.STOP || (uint32_t)p.GENERATION != seen; });
            if (p.STOP) return;
            set = p.SET.load(std::memory_order_relaxed);
        }
        seen = (uint32_t)(set >> 32);
        // A set of fewer tasks: nothing to do, and nobody waits for this worker.
        if (i >= (uint32_t)set) continue;
        // The set's fields are written before SET moves, and stay until every task of the set has
        // ended, this one included.
        RUNONE(p.TASK, p.CTX, (int)i, p.ENV, p.ENDS[(size_t)i]);
        // The last task of the set wakes the caller if it sleeps: under the lock, so that a caller
        // about to sleep has either seen LEFT at zero or waits already.
        if (p.LEFT.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard<std::mutex> lock(p.M);
            p.DONE.notify_one();
        }
    }
}

} // namespace

namespace {
// Set while a task set runs on the pool.
std::atomic<bool> POOLBUSY{false};
} // namespace

void THREADLIMITS()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Failures leave the defaults: more address space, the same results.
        mallopt(M_ARENA_MAX, MALLOCARENAS);
        pthread_attr_t a;
        if (pthread_attr_init(&a) != 0) return;
        if (pthread_attr_setstacksize(&a, THREADSTACKBYTES) == 0) pthread_setattr_default_np(&a);
        pthread_attr_destroy(&a);
    });
}

void RUNTASKS(int N, TTASK TASK, void *CTX)
{
    if (N < 1) return;
    POLLSTOP();
    // Called from a task, or from a thread of its own while a set runs: the tasks one after another
    // here, as on one thread, a fault stopping them as it would there.
    bool idle = false;
    if (!POOLBUSY.compare_exchange_strong(idle, true)) {
        for (int i = 0; i < N; ++i) TASK(CTX, i);
        return;
    }
    TPOOL &p = POOL();
    {
        std::lock_guard<std::mutex> lock(p.M);
        // A thread that cannot be started leaves its tasks to the calling thread.
        if ((int)p.WORKERS.size() < N - 1) THREADLIMITS();
        try {
            while ((int)p.WORKERS.size() < N - 1) p.WORKERS.emplace_back(WORKER, (int)p.WORKERS.size(), (uint32_t)p.GENERATION);
        } catch (const std::system_error &) {
        }
        p.N = N;
        p.TASK = TASK;
        p.CTX = CTX;
        GETFPENV(p.ENV);
        p.ENDS.assign((size_t)N, TTASKEND{});
        // The workers with a task of this set: worker W runs task W + 1.
        p.LEFT.store(std::min((int)p.WORKERS.size(), N - 1), std::memory_order_relaxed);
        ++p.GENERATION;
        p.SET.store((uint64_t)(uint32_t)p.GENERATION << 32 | (uint32_t)N, std::memory_order_release);
    }
    p.GO.notify_all();
    const int started = (int)p.WORKERS.size();
    std::vector<TTASKEND> mine((size_t)N);
    RUNONE(TASK, CTX, 0, p.ENV, mine[0]);
    for (int i = started + 1; i < N; ++i) RUNONE(TASK, CTX, i, p.ENV, mine[(size_t)i]);
    std::vector<TTASKEND> ends;
    const auto done = [&] { return p.LEFT.load(std::memory_order_acquire) == 0; };
    if (!SPINUNTIL(done)) {
        std::unique_lock<std::mutex> lock(p.M);
        p.DONE.wait(lock, done);
    }
    ends.swap(p.ENDS);
    ends[0] = mine[0];
    for (int i = started + 1; i < N; ++i) ends[(size_t)i] = mine[(size_t)i];
    POOLBUSY.store(false);
    const TTASKEND *fault = nullptr;
    for (const TTASKEND &e : ends)
        if (e.FAULTED && (fault == nullptr || e.AT < fault->AT)) fault = &e;
    if (fault != nullptr) {
        const TFAULT f = fault->FAULT;
        THREADSSTOP();
        FAULTREPORT(f);
    }
}

void PARALLELTASKS(int N, int THREADS, const std::function<void(int)> &TASK)
{
    if (N < 1) return;
    struct TCTX {
        const std::function<void(int)> *TASK;
        int N;
        std::atomic<int> NEXT{0};
    } ctx{&TASK, N};
    RUNTASKS(
        std::max(1, std::min(THREADS, N)),
        [](void *CTX, int) {
            TCTX &c = *static_cast<TCTX *>(CTX);
            // Numbers are taken in order and every one taken is run, so each below a fault has run.
            for (int i; (i = c.NEXT.fetch_add(1, std::memory_order_relaxed)) < c.N;) {
                TASKAT = (uint64_t)i;
                (*c.TASK)(i);
            }
        },
        &ctx);
}

void THREADSSTOP()
{
    TPOOL &p = POOL();
    {
        std::lock_guard<std::mutex> lock(p.M);
        p.STOP = true;
        p.QUIT.store(true, std::memory_order_relaxed);
    }
    p.GO.notify_all();
    for (std::thread &t : p.WORKERS) t.join();
    std::lock_guard<std::mutex> lock(p.M);
    p.WORKERS.clear();
    p.STOP = false;
    p.QUIT.store(false, std::memory_order_relaxed);
}
