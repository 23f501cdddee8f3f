// Work spread over threads.
#include "check/unthread.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

void PARALLELTASKS(int N, int THREADS, const std::function<void(int)> &TASK)
{
    std::atomic<int> next{0};
    auto work = [&] {
        for (int i; (i = next.fetch_add(1)) < N;) TASK(i);
    };
    const int extra = std::max(0, std::min(THREADS, N) - 1);
    std::vector<std::thread> pool;
    // A thread that cannot be started leaves its share to the others: the results do not depend on how
    // many there are.
    for (int t = 0; t < extra; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error &) {
            break;
        }
    }
    work();
    for (std::thread &t : pool) t.join();
}
