// Work spread over threads: every task runs once, whatever the number of threads.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "check/unthread.h"

TEST(PARALLELTASKS, EveryTaskRunsOnceForAnyNumberOfThreads)
{
    for (int threads : {1, 2, 7, 64})
        for (int n : {0, 1, 5, 1000}) {
            std::vector<std::atomic<int>> runs(n);
            PARALLELTASKS(n, threads, [&](int i) { runs[i].fetch_add(1); });
            for (int i = 0; i < n; ++i) EXPECT_EQ(runs[i].load(), 1) << "task " << i << " of " << n << ", " << threads;
        }
}
