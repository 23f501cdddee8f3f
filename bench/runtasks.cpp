// The cost of handing out a task set: runtasks [THREADS [SETS]] times SETS empty sets (default
// 20000) of THREADS parts (default 15) back to back, as a product's passes follow each other, and
// prints the time a set.
#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cstdlib>

#include "runtime/unfaults.h"
#include "runtime/unthreads.h"

int main(int argc, char **argv)
{
    THREADCOUNT = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const int SETS = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20000;
    INSTALLFAULTS();
    long parts[64] = {};
    const auto body = [&](int T, int32_t FROM, int32_t TO) { parts[T % 64] += TO - FROM; };
    for (int s = 0; s < 100; ++s) INPARTS(150000, THREADCOUNT, body);
    const auto start = std::chrono::steady_clock::now();
    for (int s = 0; s < SETS; ++s) INPARTS(150000, THREADCOUNT, body);
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d threads: %.2f us a set of %d parts (%d sets)\n", THREADCOUNT, us / SETS, THREADCOUNT, SETS);
    THREADSSTOP();
    return parts[0] > 0 ? 0 : 1;
}
