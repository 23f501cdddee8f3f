// The machine's limit for the series product's kind of work: one extended multiply and one extended
// add a pair into an accumulator chosen by a key sum, no hashing, no key compared; the figure a
// product's ns per admissible pair is set against (bench/limit_bench, bench/multfiles).
#pragma once
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

// An accumulator slot as large as a key table's (32 bytes: two key words and the amplitude), so
// that a table of so many slots spans the same lines and pages as the product's.
struct alignas(32) TLIMITSLOT {
    long double V;
    uint64_t PAD[2];
};
static_assert(sizeof(TLIMITSLOT) == 32, "a slot of the limit is a key table's slot");

// The kernel's operands: first-factor amplitudes and keys (ONE, KONE), second-factor (TWO, KTWO),
// and SLOTS accumulators (a power of two). The keys are random, so that their sums fall anywhere in
// the table, as a product's hashed keys do.
struct TLIMITKERNEL {
    std::vector<long double> ONE, TWO;
    std::vector<uint32_t> KONE, KTWO;
    std::vector<TLIMITSLOT> ACC;
    uint32_t MASK = 0;
    TLIMITKERNEL(size_t SLOTS, size_t NONE, size_t NTWO, uint64_t SEED = 1)
        : ONE(NONE), TWO(NTWO), KONE(NONE), KTWO(NTWO), ACC(SLOTS, TLIMITSLOT{0.0L, {0, 0}}), MASK((uint32_t)SLOTS - 1)
    {
        std::mt19937_64 g(SEED);
        // Amplitudes of a few bits about 1, so that no sum overflows or goes subnormal.
        const auto amp = [&] { return 1.0L + (long double)(g() % 1024) / 4096; };
        for (size_t i = 0; i < NONE; ++i) ONE[i] = amp(), KONE[i] = (uint32_t)g();
        for (size_t j = 0; j < NTWO; ++j) TWO[j] = (amp() - 1.25L) * 1e-6L, KTWO[j] = (uint32_t)g();
    }
    // Every pair once: ACC[(KONE[i] + KTWO[j]) & MASK] += ONE[i] * TWO[j]. Returns the pairs.
    [[gnu::noinline]] int64_t RUN()
    {
        TLIMITSLOT *acc = ACC.data();
        const uint32_t mask = MASK;
        const size_t ntwo = TWO.size();
        for (size_t i = 0; i < ONE.size(); ++i) {
            const long double a = ONE[i];
            const uint32_t k = KONE[i];
            for (size_t j = 0; j < ntwo; ++j) acc[(k + KTWO[j]) & mask].V += a * TWO[j];
        }
        return (int64_t)ONE.size() * (int64_t)ntwo;
    }
};

// The slots of a limit table of at least BYTES bytes: a power of two, 64 at least.
inline size_t LIMITSLOTSFOR(size_t BYTES)
{
    size_t n = 64;
    while (n * sizeof(TLIMITSLOT) < BYTES) n *= 2;
    return n;
}

// The kernel's warm ns a pair with an accumulator table of SLOTS slots: the median of RUNS passes of
// about PAIRS pairs each, after one pass that brings the table in.
inline double LIMITNSPERPAIR(size_t SLOTS, int64_t PAIRS = 4 << 20, int RUNS = 5)
{
    const size_t two = 4096, one = (size_t)std::max<int64_t>(1, PAIRS / (int64_t)two);
    TLIMITKERNEL k(SLOTS, one, two);
    k.RUN();
    std::vector<double> ns;
    for (int r = 0; r < RUNS; ++r) {
        const auto a = std::chrono::steady_clock::now();
        const int64_t n = k.RUN();
        ns.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - a).count() / (double)n);
    }
    std::sort(ns.begin(), ns.end());
    return ns[ns.size() / 2];
}
