// The machine's limit for the series product (limitkernel.h): ns a pair of one extended multiply and
// add into an accumulator chosen by a key sum, with the accumulators in L1, L2, L3 and main memory.
#include <benchmark/benchmark.h>

#include "limitkernel.h"

namespace {

// Table bytes that sit in each level of this machine kind's caches with room to spare (48 kB L1 and
// 1 MB L2 a core, 32 MB L3 shared), and one far beyond them.
void BM_LIMIT(benchmark::State &state)
{
    const size_t slots = LIMITSLOTSFOR((size_t)state.range(0));
    TLIMITKERNEL k(slots, 1024, 4096);
    k.RUN();
    int64_t pairs = 0;
    for (auto _ : state) {
        pairs += k.RUN();
        benchmark::DoNotOptimize(k.ACC.data());
    }
    state.counters["table_kB"] = (double)(slots * sizeof(TLIMITSLOT)) / 1024;
    state.counters["ns/pair"] = benchmark::Counter((double)pairs, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_LIMIT)
    ->Arg(16 << 10)    // L1
    ->Arg(512 << 10)   // L2
    ->Arg(8 << 20)     // L3
    ->Arg(512 << 20)   // main memory
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
