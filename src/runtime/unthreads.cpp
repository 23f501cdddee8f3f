// Threads of the run: the count, the affinity mask, and task sets with the caller's floating-point
// environment and the run's fault rules.
#include "runtime/unthreads.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cfenv>
#include <condition_variable>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <mutex>
#include <new>
#include <sched.h>
#include <string>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "runtime/unfaults.h"

int THREADCOUNT = 1;
bool WATCHLOAD = true;
thread_local uint64_t TASKAT = 0;
std::atomic<int> HELPERSATWORK{0};

int FREECORES(int RUNNABLE, int OURS, int CORES)
{
    if (CORES < 1) return 1;
    if (RUNNABLE < 0) return CORES;
    const int others = std::max(0, RUNNABLE - std::max(OURS, 0));
    return std::clamp(CORES - others, 1, CORES);
}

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

// Whether the threads may watch (spin) at all: only while the machine has no more runnable threads
// than cores, the run's own helpers at work not counted. On a loaded machine a watching thread
// takes a core that a working one of another's needs; and sets follow each other faster than
// SPINFOR, so watchers never slept. The run's writer and readers are no such load: a watching thread
// gives them its core (below), while sleeping and waking the pool for each set made a degree-99 run
// on 15 cores a tenth slower.
std::atomic<bool> SPINOK{true};

// How often the machine's load is looked at again.
constexpr auto LOADEVERY = std::chrono::milliseconds(10);

// The runnable threads of the machine now (the fourth field of /proc/loadavg, "R/T"); -1 when it
// cannot be read.
int RUNNABLE()
{
    const int fd = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    char text[128];
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return -1;
    text[n] = 0;
    const char *p = text;
    for (int field = 0; field < 3 && p != nullptr; ++field) {
        p = std::strchr(p, ' ');
        if (p != nullptr) ++p;
    }
    return p == nullptr ? -1 : std::atoi(p);
}

std::atomic<int (*)()> READLOAD{RUNNABLE};
// When the load is next read (steady clock, ns), and the cores it left free when last read.
std::atomic<int64_t> NEXTLOOK{0};
std::atomic<int> FREENOW{1 << 20};
// The free cores of the last LOADWINDOW readings, by reading modulo LOADWINDOW: the pool takes the
// most of them, so that another's thread runnable for a moment (a process starting, a kernel
// thread) costs no thread, while a load that lasts (busy processes, another's build) is seen in
// every reading within 40 ms.
constexpr int LOADWINDOW = 4;
std::atomic<int> FREESEEN[LOADWINDOW];
std::atomic<unsigned> READINGS{0};
// The pool's workers not asleep: watching for a set or at work, runnable threads of the run's own.
std::atomic<int> AWAKE{0};

// Sets SPINOK and FREENOW from the machine's load, at most every LOADEVERY (by whichever thread
// comes first). The run's own runnable threads are the caller, the workers awake and the helpers at
// work: the rest are another's, and each takes a core the pool's threads would otherwise wait for.
void LOOKATLOAD()
{
    static const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    int64_t next = NEXTLOOK.load(std::memory_order_relaxed);
    if (now < next || !NEXTLOOK.compare_exchange_strong(next, now + std::chrono::nanoseconds(LOADEVERY).count(),
                                                         std::memory_order_relaxed))
        return;
    const int runnable = READLOAD.load(std::memory_order_relaxed)();
    const int helpers = HELPERSATWORK.load(std::memory_order_relaxed);
    const int running = runnable - helpers;
    SPINOK.store(runnable < 0 || cores <= 0 || running <= cores, std::memory_order_relaxed);
    const int ours = 1 + AWAKE.load(std::memory_order_relaxed) + helpers;
    const unsigned k = READINGS.fetch_add(1, std::memory_order_relaxed);
    const int free = FREECORES(runnable, ours, cores > 0 ? (int)cores : 1);
    if (k == 0)
        for (std::atomic<int> &f : FREESEEN) f.store(free, std::memory_order_relaxed);
    FREESEEN[k % LOADWINDOW].store(free, std::memory_order_relaxed);
    int most = free;
    for (const std::atomic<int> &f : FREESEEN) most = std::max(most, f.load(std::memory_order_relaxed));
    FREENOW.store(most, std::memory_order_relaxed);
}

// Calls READY until it is true or SPINFOR has passed (at once, without spinning, while SPINOK is
// off); true when it became true. Every few microseconds the watching thread yields its core to a
// runnable thread waiting for it, the run's writer or a reader: these are busy while the pool
// hands out sets, and each set would otherwise wait for the one task the system set aside for them.
template <class F>
bool SPINUNTIL(F &&READY)
{
    if (!SPINOK.load(std::memory_order_relaxed)) return READY();
    const auto until = std::chrono::steady_clock::now() + SPINFOR;
    for (int k = 1;; ++k) {
        if (READY()) return true;
        __builtin_ia32_pause();
        if ((k & 63) == 0) {
            sched_yield();
            if (std::chrono::steady_clock::now() > until) return false;
        }
    }
}

// The worker threads and the task set they are given; one set at a time. A set is handed out by
// SET, its number in the high 32 bits and its count of tasks in the low, published after the set's
// fields and watched by the threads, which sleep on GO once they have watched SPINFOR. The tasks
// after task 0 (the caller's) are taken one at a time from NEXT (the set's number, then the next
// task) by whichever thread is free, the caller's too: a thread the system has descheduled holds up
// no task it has not taken. LEFT counts the tasks after task 0 not yet ended, and the caller sleeps
// on DONE as the workers on GO. The lock is taken to sleep and to wake a sleeper: a set on watching
// threads takes no lock, where each of them taking it in turn cost about as much as a short set.
struct TPOOL {
    std::mutex M;
    std::condition_variable GO, DONE;
    std::vector<std::thread> WORKERS;
    uint64_t GENERATION = 0;
    bool STOP = false;
    std::atomic<uint64_t> SET{0};
    std::atomic<uint64_t> NEXT{0};
    std::atomic<int> LEFT{0};
    // The workers that may still take tasks of the set (the threads THREADSNOW allows, less the
    // caller): the set's number in the high 32 bits, as in NEXT, so that a worker late for a set takes
    // no seat of the next.
    std::atomic<uint64_t> SEATS{0};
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

// Takes and runs the tasks of set GEN (of COUNT tasks) that are left, until none is.
void TAKETASKS(TPOOL &p, uint32_t GEN, uint32_t COUNT)
{
    for (;;) {
        uint64_t v = p.NEXT.load(std::memory_order_acquire);
        do {
            if ((uint32_t)(v >> 32) != GEN || (uint32_t)v >= COUNT) return;
        } while (!p.NEXT.compare_exchange_weak(v, v + 1, std::memory_order_acq_rel, std::memory_order_acquire));
        const int i = (int)(uint32_t)v;
        // The set's fields are written before SET and NEXT move, and stay until every task of the
        // set has ended, this one included.
        RUNONE(p.TASK, p.CTX, i, p.ENV, p.ENDS[(size_t)i]);
        // The last task of the set wakes the caller if it sleeps: under the lock, so that a caller
        // about to sleep has either seen LEFT at zero or waits already.
        if (p.LEFT.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard<std::mutex> lock(p.M);
            p.DONE.notify_one();
        }
    }
}

// A seat in set GEN, if one is left.
bool TAKESEAT(TPOOL &p, uint32_t GEN)
{
    uint64_t v = p.SEATS.load(std::memory_order_acquire);
    do {
        if ((uint32_t)(v >> 32) != GEN || (uint32_t)v == 0) return false;
    } while (!p.SEATS.compare_exchange_weak(v, v - 1, std::memory_order_acq_rel, std::memory_order_acquire));
    return true;
}

// A worker, started while set SEEN is the last handed out, which is not its to run.
void WORKER(uint32_t SEEN)
{
    AWAKE.fetch_add(1, std::memory_order_relaxed);
    TPOOL &p = POOL();
    uint32_t seen = SEEN;
    for (;;) {
        uint64_t set = 0;
        const auto next = [&] {
            set = p.SET.load(std::memory_order_acquire);
            return (uint32_t)(set >> 32) != seen || p.QUIT.load(std::memory_order_relaxed);
        };
        if (!SPINUNTIL(next) || p.QUIT.load(std::memory_order_relaxed)) {
            std::unique_lock<std::mutex> lock(p.M);
            AWAKE.fetch_sub(1, std::memory_order_relaxed);
            p.GO.wait(lock, [&] { return p.STOP || (uint32_t)p.GENERATION != seen; });
            AWAKE.fetch_add(1, std::memory_order_relaxed);
            if (p.STOP) {
                AWAKE.fetch_sub(1, std::memory_order_relaxed);
                return;
            }
            set = p.SET.load(std::memory_order_relaxed);
        }
        seen = (uint32_t)(set >> 32);
        // Without a seat the set is left to the threads that have one; this one goes back to watching
        // (which, on a loaded machine, is sleeping).
        if (TAKESEAT(p, seen)) TAKETASKS(p, seen, (uint32_t)set);
    }
}

} // namespace

namespace {
// Set while a task set runs on the pool.
std::atomic<bool> POOLBUSY{false};
} // namespace

int THREADSNOW()
{
    const int count = std::max(THREADCOUNT, 1);
    if (count == 1) return 1;
    LOOKATLOAD();
    if (!WATCHLOAD) return count;
    return std::clamp(FREENOW.load(std::memory_order_relaxed), 1, count);
}

void LOADREADER(int (*READ)())
{
    READLOAD.store(READ != nullptr ? READ : RUNNABLE, std::memory_order_relaxed);
    // The readings of the load before are forgotten: the next one fills the window.
    READINGS.store(0, std::memory_order_relaxed);
    NEXTLOOK.store(0, std::memory_order_relaxed);
}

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
    // The workers that take part: as many as the free cores allow beside the caller.
    const int seats = std::min(N, THREADSNOW()) - 1;
    {
        std::lock_guard<std::mutex> lock(p.M);
        // A thread that cannot be started leaves its tasks to the calling thread.
        if ((int)p.WORKERS.size() < seats) THREADLIMITS();
        try {
            while ((int)p.WORKERS.size() < seats) p.WORKERS.emplace_back(WORKER, (uint32_t)p.GENERATION);
        } catch (const std::system_error &) {
        }
        p.N = N;
        p.TASK = TASK;
        p.CTX = CTX;
        GETFPENV(p.ENV);
        p.ENDS.assign((size_t)N, TTASKEND{});
        p.LEFT.store(N - 1, std::memory_order_relaxed);
        ++p.GENERATION;
        const uint64_t gen = (uint64_t)(uint32_t)p.GENERATION << 32;
        p.SEATS.store(gen | (uint32_t)std::max(seats, 0), std::memory_order_relaxed);
        p.NEXT.store(gen | 1, std::memory_order_relaxed);
        p.SET.store(gen | (uint32_t)N, std::memory_order_release);
    }
    // As many sleepers woken as there are seats: the others would only wake to sleep again.
    for (int k = 0; k < seats; ++k) p.GO.notify_one();
    RUNONE(TASK, CTX, 0, p.ENV, p.ENDS[0]);
    // The tasks no worker has taken yet, here, with the workers.
    TAKETASKS(p, (uint32_t)p.GENERATION, (uint32_t)N);
    std::vector<TTASKEND> ends;
    const auto done = [&] { return p.LEFT.load(std::memory_order_acquire) == 0; };
    if (!SPINUNTIL(done)) {
        std::unique_lock<std::mutex> lock(p.M);
        p.DONE.wait(lock, done);
    }
    ends.swap(p.ENDS);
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

bool RUNKEPT(TTASK TASK, void *CTX, const TFPENV &ENV, TFAULT &F)
{
    TTASKEND end;
    RUNONE(TASK, CTX, 0, ENV, end);
    if (end.FAULTED) F = end.FAULT;
    return !end.FAULTED;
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
