// The Laplace coefficients' series (unlapval) and the closed forms' values at many alphas (unformval):
// the time a series term for the fast loop and the plain one it must match bit for bit, and the time
// an alpha for every cosine of the forms of power <= 4, |j1| <= 8, on one thread.
#include <benchmark/benchmark.h>

#include <vector>

#include "laplace/unclosed.h"
#include "laplace/unformval.h"
#include "laplace/unlapval.h"
#include "runtime/unthreads.h"

namespace {

// One series, 2s = 1, j = 3, k <= 4 (the longest the forms of power 4 read), at alpha = range(0) / 100.
template <bool FAST>
void BM_SERIES(benchmark::State &state)
{
    const long double alpha = state.range(0) / 100.0L;
    long double out[5];
    int64_t terms = 0;
    for (auto _ : state) {
        terms += FAST ? LAPLACEDERIVSINTO(1, 3, alpha, 4, out) : LAPLACEDERIVSPLAIN(1, 3, alpha, 4, out);
        benchmark::DoNotOptimize(out);
    }
    state.counters["time/term"] = benchmark::Counter((double)terms, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
void BM_SERIESFAST(benchmark::State &state) { BM_SERIES<true>(state); }
void BM_SERIESPLAIN(benchmark::State &state) { BM_SERIES<false>(state); }

// Every cosine of the forms of power <= 4, |j1| <= 8, at 100 alphas from 0.01 to 0.95, on one thread.
void BM_VALUESAT(benchmark::State &state)
{
    THREADCOUNT = 1;
    std::vector<TLDFORM> ld;
    for (const TFORM &f : ALLFORMS(4)) ld.push_back(LDFORM(f, TPART::DIRECT));
    const size_t m = 100, n = LDVALUEKEYS(ld, 8, false).size();
    std::vector<long double> alphas(m), out(n * m);
    for (size_t i = 0; i < m; ++i) alphas[i] = 0.01L + (0.95L - 0.01L) * (long double)i / (long double)(m - 1);
    int64_t done = 0;
    for (auto _ : state) {
        LDVALUESAT(ld, 8, false, alphas.data(), m, 1, out.data(), (ptrdiff_t)m, 1);
        benchmark::DoNotOptimize(out.data());
        done += (int64_t)m;
    }
    state.counters["time/alpha"] = benchmark::Counter((double)done, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_SERIESFAST)->Arg(10)->Arg(50)->Arg(90)->Arg(99);
BENCHMARK(BM_SERIESPLAIN)->Arg(10)->Arg(50)->Arg(90)->Arg(99);
BENCHMARK(BM_VALUESAT)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
