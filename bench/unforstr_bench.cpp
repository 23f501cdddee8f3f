// The term-line amplitude: PUTAMP26 against the snprintf("%.16Le") it replaces, in ns per amplitude,
// on values spread like the program's amplitudes (1e-20 <= |x| <= 1e4, both signs, log-uniform).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "text/unforstr.h"

static const std::vector<long double> &AMPLITUDES()
{
    static const std::vector<long double> v = [] {
        std::mt19937_64 rng(5);
        std::uniform_real_distribution<double> lg(-20.0, 4.0);
        std::vector<long double> x(4096);
        for (auto &a : x) {
            // full 64-bit mantissas, as the series' products leave them
            a = std::pow(10.0L, (long double)lg(rng)) * (1 + (long double)(rng() >> 11) * 0x1p-53L * 0x1p-11L);
            if (rng() & 1) a = -a;
        }
        return x;
    }();
    return v;
}

static void BM_PUTAMP26(benchmark::State &state)
{
    const auto &x = AMPLITUDES();
    char line[160];
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(PUTAMP26(line, x[i]));
        benchmark::ClobberMemory();
        i = (i + 1) & (x.size() - 1);
    }
    state.counters["ns_per_amp"] = benchmark::Counter((double)state.iterations(),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PUTAMP26);

// What PUTAMP26 did before: the blank, the sign position, snprintf of |x|.
static void BM_SNPRINTF(benchmark::State &state)
{
    const auto &x = AMPLITUDES();
    char line[160];
    size_t i = 0;
    for (auto _ : state) {
        line[0] = ' ';
        line[1] = x[i] < 0 ? '-' : ' ';
        benchmark::DoNotOptimize(std::snprintf(line + 2, 64, "%.16Le", std::fabs(x[i])));
        benchmark::ClobberMemory();
        i = (i + 1) & (x.size() - 1);
    }
    state.counters["ns_per_amp"] = benchmark::Counter((double)state.iterations(),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SNPRINTF);

BENCHMARK_MAIN();
