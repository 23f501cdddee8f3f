// Task sets on threads: every task once, each with the caller's floating-point environment, and a
// fault in any task ending the run with the diagnostic earliest in the serial order.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <chrono>
#include <cstring>
#include <sched.h>
#include <thread>
#include <vector>

#include "runtime/unfaults.h"
#include "runtime/unthreads.h"

namespace {

// Death tests re-run the test program: a forked child would not have the worker threads that the
// parent has started.
struct THREADSTEST : testing::Test {
    int count = THREADCOUNT;
    void SetUp() override
    {
        THREADCOUNT = 8;
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    void TearDown() override { THREADCOUNT = count; }
};

uint16_t X87CONTROL()
{
    uint16_t cw;
    asm volatile("fnstcw %0" : "=m"(cw));
    return cw;
}

void SETX87CONTROL(uint16_t cw)
{
    asm volatile("fldcw %0" : : "m"(cw));
}

// What a task saw of its environment.
struct TSEEN {
    int ROUND = -1, TRAPS = -1;
    uint16_t X87 = 0;
    uint32_t MXCSR = 0;
    std::thread::id ID;
    int RUNS = 0;
};

void SEETASK(void *CTX, int I)
{
    TSEEN &s = static_cast<TSEEN *>(CTX)[I];
    s.ROUND = std::fegetround();
    s.TRAPS = fegetexcept();
    s.X87 = X87CONTROL();
    asm volatile("stmxcsr %0" : "=m"(s.MXCSR));
    s.ID = std::this_thread::get_id();
    ++s.RUNS;
}

} // namespace

TEST(AFFINITYCORES, CountsTheCoresOfTheAffinityMask)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    EXPECT_EQ(AFFINITYCORES(), CPU_COUNT(&set));
    EXPECT_GE(AFFINITYCORES(), 1);
}

TEST_F(THREADSTEST, EveryTaskRunsOnceWithTheCallersFloatingPointEnvironment)
{
    // Rounding toward zero, x87 precision at 53 bits and the traps of the run: no default of a new
    // thread may show through in any task.
    std::fenv_t saved;
    std::fegetenv(&saved);
    const uint16_t cw = X87CONTROL();
    feenableexcept(FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID);
    std::fesetround(FE_TOWARDZERO);
    SETX87CONTROL((uint16_t)((X87CONTROL() & ~0x300) | 0x200));
    const uint16_t want = X87CONTROL();
    std::vector<TSEEN> seen(6);
    RUNTASKS(6, SEETASK, seen.data());
    SETX87CONTROL(cw);
    std::fesetenv(&saved);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE("task " + std::to_string(i));
        EXPECT_EQ(seen[(size_t)i].RUNS, 1);
        EXPECT_EQ(seen[(size_t)i].ROUND, FE_TOWARDZERO);
        EXPECT_EQ(seen[(size_t)i].TRAPS, FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID);
        EXPECT_EQ(seen[(size_t)i].X87, want);
    }
    // The others go to whichever thread is free first, the calling thread's after task 0 included.
    EXPECT_EQ(seen[0].ID, std::this_thread::get_id()) << "task 0 on the calling thread";
    EXPECT_EQ(X87CONTROL(), cw);
}

// A task that records what it saw, then waits until all tasks of its set are running, so that a set
// of N on a pool of N threads runs on every thread of the pool (bounded: a pool that never runs them
// side by side fails the test rather than hanging it).
struct TTOGETHER {
    TSEEN *SEEN;
    int N = 8;
    std::atomic<int> ARRIVED{0};
};
void TOGETHERTASK(void *CTX, int I)
{
    auto &t = *static_cast<TTOGETHER *>(CTX);
    SEETASK(t.SEEN, I);
    t.ARRIVED.fetch_add(1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (t.ARRIVED.load() < t.N && std::chrono::steady_clock::now() < until) std::this_thread::yield();
}

TEST_F(THREADSTEST, WorkersStartedUnderOneEnvironmentRunEachSetInTheCallersOfThatSet)
{
    // The workers start in a set under the caller's usual environment; the next set comes under another
    // (rounding upward, x87 precision at 24 bits, the run's traps), the one after under the usual again.
    // Each task of each set sees its caller's environment: a worker carries nothing over from the
    // environment it was started in, nor from the set before. Every set runs on the same eight threads,
    // those started in the first set (which thread takes which task is the pool's choice).
    THREADSSTOP();
    std::fenv_t usual;
    std::fegetenv(&usual);
    std::vector<TSEEN> sets[3];
    uint16_t x87[3];
    uint32_t mxcsr[3];
    int round[3], traps[3];
    for (int k = 0; k < 3; ++k) {
        if (k == 1) {
            feenableexcept(FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID);
            std::fesetround(FE_UPWARD);
            SETX87CONTROL((uint16_t)(X87CONTROL() & ~0x300));
        }
        x87[k] = X87CONTROL();
        asm volatile("stmxcsr %0" : "=m"(mxcsr[k]));
        round[k] = std::fegetround();
        traps[k] = fegetexcept();
        sets[k].resize(8);
        TTOGETHER t{sets[k].data()};
        RUNTASKS(8, TOGETHERTASK, &t);
        std::fesetenv(&usual);
    }
    ASSERT_NE(x87[1], x87[0]);
    ASSERT_NE(mxcsr[1], mxcsr[0]);
    std::vector<std::thread::id> first;
    for (const TSEEN &s : sets[0]) first.push_back(s.ID);
    std::sort(first.begin(), first.end());
    EXPECT_EQ(std::unique(first.begin(), first.end()), first.end()) << "eight tasks side by side on eight threads";
    for (int k = 0; k < 3; ++k) {
        std::vector<std::thread::id> ids;
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE("set " + std::to_string(k) + " task " + std::to_string(i));
            const TSEEN &s = sets[k][(size_t)i];
            ids.push_back(s.ID);
            EXPECT_EQ(s.RUNS, 1);
            EXPECT_EQ(s.ROUND, round[k]);
            EXPECT_EQ(s.TRAPS, traps[k]);
            EXPECT_EQ(s.X87, x87[k]);
            EXPECT_EQ(s.MXCSR, mxcsr[k]);
        }
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, first) << "set " << k << " on the threads of the first set";
    }
}

TEST_F(THREADSTEST, TaskSetsOneAfterAnotherAndAfterTheThreadsStopped)
{
    // Sets of every size back to back, so that threads watching for the next set meet sets that
    // follow each other closely; the threads stopped and started again now and then, so that a thread
    // new to the pool meets the set it was started for, not the one before.
    std::vector<TSEEN> seen(8);
    int want = 0;
    for (int round = 0; round < 2000; ++round) {
        if (round % 250 == 249) THREADSSTOP();
        RUNTASKS(1 + round % 8, SEETASK, seen.data());
        want += 1 + round % 8;
    }
    THREADSSTOP();
    RUNTASKS(8, SEETASK, seen.data());
    want += 8;
    int runs = 0;
    for (const TSEEN &s : seen) runs += s.RUNS;
    EXPECT_EQ(runs, want);
}

namespace {

// A task that runs a set of its own: the inner set's tasks, on the outer task's thread, one after
// another.
struct TNESTED {
    std::vector<std::vector<std::thread::id>> INNER;
};
void INNERTASK(void *CTX, int I)
{
    static_cast<std::vector<std::thread::id> *>(CTX)->at((size_t)I) = std::this_thread::get_id();
}
void OUTERTASK(void *CTX, int I)
{
    auto &n = *static_cast<TNESTED *>(CTX);
    RUNTASKS(3, INNERTASK, &n.INNER[(size_t)I]);
    n.INNER[(size_t)I].push_back(std::this_thread::get_id());
}

} // namespace

TEST_F(THREADSTEST, ASetInsideATaskRunsOnThatTasksThread)
{
    TNESTED n;
    n.INNER.assign(4, std::vector<std::thread::id>(3));
    RUNTASKS(4, OUTERTASK, &n);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("outer task " + std::to_string(i));
        const auto &v = n.INNER[(size_t)i];
        ASSERT_EQ(v.size(), 4u);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(v[(size_t)k], v[3]) << "inner task " << k;
    }
    // The pool is free again afterwards.
    std::vector<TSEEN> seen(4);
    RUNTASKS(4, SEETASK, seen.data());
    for (const TSEEN &s : seen) EXPECT_EQ(s.RUNS, 1);
}

namespace {

// The fault cases: which tasks fault, how, at which place of the serial order, and after how long.
struct TFAULTPLAN {
    int KIND[4];      // 0 none, 1 FAULT, 2 division by zero trapped, 3 failed allocation
    uint64_t AT[4];
    int DELAYMS[4];
};

std::atomic<int> FINISHED{0};

void FAULTTASK(void *CTX, int I)
{
    const TFAULTPLAN &p = *static_cast<const TFAULTPLAN *>(CTX);
    std::this_thread::sleep_for(std::chrono::milliseconds(p.DELAYMS[I]));
    TASKAT = p.AT[I];
    if (p.KIND[I] == 1) FAULT("TASK", "task " + std::to_string(I) + " failed");
    if (p.KIND[I] == 2) {
        volatile long double zero = 0, one = 1;
        volatile long double q = one / zero;
        (void)q;
    }
    if (p.KIND[I] == 3) {
        std::vector<char> v;
        v.reserve((size_t)1 << 62);
    }
    ++FINISHED;
}

} // namespace

TEST_F(THREADSTEST, AFaultInATaskStopsTheRunWithTheFirstDiagnosticInSerialOrder)
{
    const struct {
        const char *what;
        TFAULTPLAN plan;
        const char *diagnostic;
    } cases[] = {
        {"a worker's fault", {{0, 0, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}, "^disturb: TASK: task 2 failed\n$"},
        {"the lower task first, though it faults later",
         {{0, 1, 0, 1}, {0, 0, 0, 0}, {0, 80, 0, 0}}, "^disturb: TASK: task 1 failed\n$"},
        {"the earlier place in the serial order first",
         {{0, 1, 1, 0}, {0, 9, 5, 0}, {0, 0, 60, 0}}, "^disturb: TASK: task 2 failed\n$"},
        {"task 0 on the calling thread", {{1, 0, 0, 1}, {0, 0, 0, 0}, {50, 0, 0, 0}}, "^disturb: TASK: task 0 failed\n$"},
        {"a trapped division by zero in a worker", {{0, 0, 0, 2}, {0, 0, 0, 0}, {0, 0, 0, 0}},
         "^disturb: products: floating-point division by zero\n$"},
        {"a trap before a later task's fault", {{0, 2, 1, 0}, {0, 3, 4, 0}, {0, 40, 0, 0}},
         "^disturb: products: floating-point division by zero\n$"},
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // The sanitizers' allocators report a request this size themselves.
        {"a failed allocation in a worker", {{0, 3, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
         "^disturb: products: memory allocation failed\n$"},
#endif
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                INSTALLFAULTS();
                FAULTPLACE = "products";
                RUNTASKS(4, FAULTTASK, (void *)&c.plan);
                std::_Exit(0);
            },
            testing::ExitedWithCode(FAULTSTATUS), c.diagnostic);
    }
}

TEST_F(THREADSTEST, TasksWithoutFaultsLeaveTheRunGoingAndThreadsAvailable)
{
    const TFAULTPLAN none{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    FINISHED = 0;
    RUNTASKS(4, FAULTTASK, (void *)&none);
    EXPECT_EQ(FINISHED.load(), 4);
}

TEST_F(THREADSTEST, KeepingInPartsKeepsWhatOneThreadKeepsInItsOrder)
{
    // Every third position and every seventh, over counts that do and do not divide among the parts.
    for (int32_t count : {0, 1, 20, 1000}) {
        std::vector<int32_t> want;
        for (int32_t m = 1; m <= count; ++m)
            if (m % 3 == 0 || m % 7 == 0) want.push_back(m);
        for (int parts : {1, 2, 3, 7}) {
            SCOPED_TRACE(std::to_string(count) + " positions in " + std::to_string(parts) + " parts");
            std::vector<int32_t> kept((size_t)count + 1, -1);
            const int32_t n = KEEPINPARTS(
                count, parts, [](int32_t m) { return m % 3 == 0 || m % 7 == 0; },
                [&](int32_t m, int32_t k) { kept[(size_t)k] = m; });
            ASSERT_EQ(n, (int32_t)want.size());
            for (int32_t k = 1; k <= n; ++k) EXPECT_EQ(kept[(size_t)k], want[(size_t)k - 1]);
        }
    }
}

TEST_F(THREADSTEST, KeepingInPartsStopsWithTheFaultOfTheFirstPositionInOrder)
{
    // Positions 620 and 130 fault, in different parts; the later part may well come first in time.
    EXPECT_EXIT(
        {
            INSTALLFAULTS();
            FAULTPLACE = "filter";
            KEEPINPARTS(
                1000, 4,
                [](int32_t m) {
                    if (m == 620) FAULT("KEEP", "position 620");
                    if (m == 130) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(30));
                        FAULT("KEEP", "position 130");
                    }
                    return true;
                },
                [](int32_t, int32_t) {});
            std::_Exit(0);
        },
        testing::ExitedWithCode(FAULTSTATUS), "^disturb: KEEP: position 130\n$");
}

TEST_F(THREADSTEST, KeepingInOnePassCompactsInPlaceAsOneThreadDoes)
{
    // An array filtered in place: what stays is the kept positions in order, whichever parts dropped
    // terms (none, the first part's only, scattered ones, all); KEEP and PUT once a position.
    const struct {
        const char *what;
        bool (*keep)(int32_t);
    } patterns[] = {
        {"all kept", [](int32_t) { return true; }},
        {"none kept", [](int32_t) { return false; }},
        {"every third and seventh", [](int32_t m) { return m % 3 == 0 || m % 7 == 0; }},
        {"the first ten dropped", [](int32_t m) { return m > 10; }},
        {"only the last", [](int32_t m) { return m % 1000 == 0; }},
    };
    for (const auto &p : patterns)
        for (int32_t count : {0, 1, 20, 1000}) {
            std::vector<int32_t> want;
            for (int32_t m = 1; m <= count; ++m)
                if (p.keep(m)) want.push_back(m);
            for (int parts : {1, 2, 3, 7}) {
                SCOPED_TRACE(std::string(p.what) + ", " + std::to_string(count) + " positions in " + std::to_string(parts) + " parts");
                std::vector<int32_t> a((size_t)count + 1);
                for (int32_t m = 0; m <= count; ++m) a[(size_t)m] = m;
                std::vector<std::atomic<int>> seen((size_t)count + 1);
                const int32_t n = KEEPONEPASS(
                    count, parts,
                    [&](int32_t m) {
                        seen[(size_t)m].fetch_add(1);
                        return p.keep(m);
                    },
                    [&](int32_t m, int32_t k) {
                        EXPECT_LE(k, m);
                        a[(size_t)k] = a[(size_t)m];
                    },
                    [&](int32_t lo, int32_t to, int32_t len) {
                        EXPECT_LT(to, lo);
                        std::memmove(&a[(size_t)to], &a[(size_t)lo], sizeof(int32_t) * (size_t)len);
                    });
                ASSERT_EQ(n, (int32_t)want.size());
                for (int32_t k = 1; k <= n; ++k) EXPECT_EQ(a[(size_t)k], want[(size_t)k - 1]) << k;
                for (int32_t m = 1; m <= count; ++m) EXPECT_EQ(seen[(size_t)m].load(), 1) << m;
            }
        }
}

TEST_F(THREADSTEST, KeepingInOnePassStopsWithTheFaultOfTheFirstPositionInOrder)
{
    // Position 130 faults in KEEP, 620 in PUT, in different parts; the later part may come first.
    EXPECT_EXIT(
        {
            INSTALLFAULTS();
            FAULTPLACE = "filter";
            KEEPONEPASS(
                1000, 4,
                [](int32_t m) {
                    if (m == 130) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(30));
                        FAULT("KEEP", "position 130");
                    }
                    return true;
                },
                [](int32_t m, int32_t) {
                    if (m == 620) FAULT("PUT", "position 620");
                },
                [](int32_t, int32_t, int32_t) {});
            std::_Exit(0);
        },
        testing::ExitedWithCode(FAULTSTATUS), "^disturb: KEEP: position 130\n$");
}

TEST(PARALLELTASKS, EveryTaskRunsOnceForAnyNumberOfThreads)
{
    for (int threads : {1, 2, 7, 64})
        for (int n : {0, 1, 5, 1000}) {
            std::vector<std::atomic<int>> runs(n);
            PARALLELTASKS(n, threads, [&](int i) { runs[i].fetch_add(1); });
            for (int i = 0; i < n; ++i) EXPECT_EQ(runs[i].load(), 1) << "task " << i << " of " << n << ", " << threads;
        }
}

TEST_F(THREADSTEST, PiecesTakenInTurnRunOnThePoolsThreadsAndStopAtTheFirstFaultInTheirOrder)
{
    // At most THREADS threads, each the caller's or one of the pool's, none of a pool of its own.
    std::vector<std::thread::id> ran(200);
    PARALLELTASKS(200, 3, [&](int i) { ran[(size_t)i] = std::this_thread::get_id(); });
    // Side by side, so that the pool's every thread shows itself however the pool hands tasks out.
    std::vector<TSEEN> workers((size_t)THREADCOUNT);
    TTOGETHER together{workers.data(), THREADCOUNT};
    RUNTASKS(THREADCOUNT, TOGETHERTASK, &together);
    std::vector<std::thread::id> pool, used(ran);
    for (const TSEEN &w : workers) pool.push_back(w.ID);
    for (std::thread::id id : ran)
        EXPECT_NE(std::find(pool.begin(), pool.end(), id), pool.end()) << "a thread of the pool";
    std::sort(used.begin(), used.end());
    EXPECT_LE(std::unique(used.begin(), used.end()) - used.begin(), 3);
    // A fault ends its thread's turn; the one reported is the lowest number's, whatever ran first.
    const struct { std::vector<int> faulty; int first; } cases[] = {{{37, 80}, 37}, {{199}, 199}, {{150, 0}, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EXIT(
            {
                PARALLELTASKS(200, 4, [&](int i) {
                    if (std::find(c.faulty.begin(), c.faulty.end(), i) == c.faulty.end()) return;
                    // The higher numbers fault first.
                    if (i == c.first) std::this_thread::sleep_for(std::chrono::milliseconds(30));
                    FAULT("TASK", "piece " + std::to_string(i) + " failed");
                });
                std::_Exit(0);
            },
            testing::ExitedWithCode(FAULTSTATUS), "^disturb: TASK: piece " + std::to_string(c.first) + " failed\n$");
    }
}

TEST(FREECORES, TheCoresLeftByTheMachinesOtherRunnableThreads)
{
    // Runnable threads as /proc/loadavg counts them, the run's own among them.
    const struct { int runnable, ours, cores, free; } cases[] = {
        {1, 1, 15, 15},      // only the caller: every core
        {16, 16, 15, 15},    // the run's own threads, more than the cores: none another's
        {9, 2, 15, 8},       // seven others
        {16, 1, 15, 1},      // fifteen busy others: the caller alone
        {1000, 1, 15, 1},    // far more than the cores
        {0, 3, 15, 15},      // a count that missed the run's own
        {-1, 1, 15, 15},     // unreadable: as on an idle machine
        {20, 1, 0, 1},       // no core count: one thread
    };
    for (const auto &c : cases)
        EXPECT_EQ(FREECORES(c.runnable, c.ours, c.cores), c.free)
            << c.runnable << " runnable, " << c.ours << " the run's, " << c.cores << " cores";
}

namespace {
int LOADED() { return 1000; }
int QUIET() { return 0; }
int UNREADABLE() { return -1; }

// The load watch on, with a load of the test's own, for the scope of a test.
struct TLOADWATCH {
    bool was = WATCHLOAD;
    explicit TLOADWATCH(int (*READ)())
    {
        WATCHLOAD = true;
        LOADREADER(READ);
    }
    ~TLOADWATCH()
    {
        LOADREADER(nullptr);
        WATCHLOAD = was;
    }
};
} // namespace

TEST_F(THREADSTEST, OnAMachineWhoseCoresAreTakenEverySetRunsOnTheCallersThreadAlone)
{
    TLOADWATCH watch(LOADED);
    EXPECT_EQ(THREADSNOW(), 1);
    EXPECT_EQ(PARTSFOR(1000000, 1), 1);
    // Every task still runs once, each with the caller's environment, and all on the caller's thread.
    std::vector<TSEEN> seen(8);
    RUNTASKS(8, SEETASK, seen.data());
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(seen[(size_t)i].RUNS, 1) << "task " << i;
        EXPECT_EQ(seen[(size_t)i].ID, std::this_thread::get_id()) << "task " << i;
    }
    std::vector<std::thread::id> ran(100);
    PARALLELTASKS(100, 8, [&](int i) { ran[(size_t)i] = std::this_thread::get_id(); });
    for (std::thread::id id : ran) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(THREADSTEST, OnAQuietMachineOrAnUnreadableLoadSetsRunSideBySideAsAsked)
{
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (online < THREADCOUNT) GTEST_SKIP() << "fewer cores online than the test's threads";
    for (int (*read)() : {QUIET, UNREADABLE}) {
        TLOADWATCH watch(read);
        EXPECT_EQ(THREADSNOW(), THREADCOUNT);
        EXPECT_EQ(PARTSFOR(1000000, 1), THREADCOUNT);
        // Side by side: each task waits for all the others to arrive.
        std::vector<TSEEN> seen((size_t)THREADCOUNT);
        TTOGETHER together{seen.data(), THREADCOUNT};
        RUNTASKS(THREADCOUNT, TOGETHERTASK, &together);
        std::vector<std::thread::id> ids;
        for (const TSEEN &s : seen) ids.push_back(s.ID);
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end()) << "every task on a thread of its own";
    }
}
