// The series product MULTFORROW on synthetic series shaped like those of a run: term counts that grow
// with the total power of e, s, e', s' up to the order, so that only a few percent of the pairs lie
// within it. Figures per pair visited (MECONE * MECTWO) and per pair within the order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <unistd.h>
#include <vector>

#include "algebra/UnRowMul.h"
#include "store/unallvar.h"
#include "store/ungetmem.h"
#include "store/unrowini.h"

namespace {

struct TSHAPE {
    int terms;                // about this many terms, drawn at random from the whole family
    int maxpower;             // total power of e, s, e', s' at most this
    double growth;            // terms of total power p + 1 per term of power p, where there are enough
    std::vector<int> harmon;  // "pol" kind: harmonics m of (l + g + h) - (l' + g' + h'); empty: "pec" kind
    int apow, apowprime;
};

struct TCASE {
    const char *name;
    TSHAPE one, two;
    bool square;  // the first factor times itself
    int maxsum;
};

// Every term the family allows, then about TERMS of them drawn at random, in a shuffled order. The
// arguments follow d'Alembert's rule as in the expansions: around the harmonic, l, h, l', h' deviate by
// at most the power of e, s, e', s' and with its parity; s and s' come in even powers, and the "pec"
// kind has neither. Term counts grow with the total power, and products of two such series close up
// on about as many keys as in a run.
std::vector<TROWVAR> SYNTHETIC(const TSHAPE &s, uint64_t seed)
{
    std::mt19937_64 g(seed);
    const bool pol = !s.harmon.empty();
    const std::vector<int> harmon = pol ? s.harmon : std::vector<int>{0};
    std::vector<TROWVAR> all;
    const int M = s.maxpower;
    for (int pe = 0; pe <= M; ++pe)
        for (int ps = 0; ps <= (pol ? M : 0); ps += 2)
            for (int pe2 = 0; pe2 <= M; ++pe2)
                for (int ps2 = 0; ps2 <= (pol ? M : 0); ps2 += 2) {
                    if (pe + ps + pe2 + ps2 > M) continue;
                    for (int m : harmon)
                        for (int dl = -pe; dl <= pe; dl += 2)
                            for (int dh = -ps; dh <= ps; dh += 2)
                                for (int dl2 = -pe2; dl2 <= pe2; dl2 += 2)
                                    for (int dh2 = -ps2; dh2 <= ps2; dh2 += 2) {
                                        TROWVAR t = RECNUL;
                                        t.MEC[1] = (int8_t)pe;
                                        t.MEC[2] = (int8_t)ps;
                                        t.MEC[3] = (int8_t)pe2;
                                        t.MEC[4] = (int8_t)ps2;
                                        t.MEC[5] = (int8_t)s.apow;
                                        t.MEC[6] = (int8_t)s.apowprime;
                                        t.MAR[1] = (int8_t)(m + dl);
                                        t.MAR[2] = (int8_t)m;
                                        t.MAR[3] = (int8_t)(m + dh);
                                        t.MAR[4] = (int8_t)(-m + dl2);
                                        t.MAR[5] = (int8_t)-m;
                                        t.MAR[6] = (int8_t)(-m + dh2);
                                        TOPOSITIVEA(t);
                                        t.AMP = (long double)(int)(g() % 4001 - 2000) / 512;
                                        if (t.AMP == 0) t.AMP = 1;
                                        all.push_back(t);
                                    }
                }
    // Drawn per total power p in proportion to growth^p, as in the series of a run.
    double total = 0;
    for (int p = 0; p <= M; ++p) total += std::pow(s.growth, p);
    std::vector<TROWVAR> v;
    for (int p = 0; p <= M; ++p) {
        std::vector<TROWVAR> cls;
        for (const TROWVAR &t : all)
            if (TOTALPOWER(t) == p) cls.push_back(t);
        const double keep = s.terms * std::pow(s.growth, p) / total / (double)cls.size();
        for (const TROWVAR &t : cls)
            if ((double)(g() >> 11) * 0x1p-53 < keep) v.push_back(t);
    }
    // A series built by accumulation is not sorted by power.
    std::shuffle(v.begin(), v.end(), g);
    return v;
}

void LOAD(int32_t &ME, TROWPTR &RO, const std::vector<TROWVAR> &v)
{
    ROWROOM(RO, (int32_t)v.size());
    ME = 0;
    for (const TROWVAR &t : v) RO[++ME] = t;
}

// As in a run: cos H times itself at order 10 (one harmonic), and a "pol" series of degree 6
// (harmonics 0, 2, 4, 6) times the "pec" series at order 8; the last, smaller, also for the plain
// product.
const TCASE CASES[] = {
    {"6000x6000/order10", {6000, 10, 1.6, {1}, 0, 0}, {}, true, 10},
    {"15000x250/order8", {15000, 8, 2.3, {0, 2, 4, 6}, 0, 0}, {250, 8, 1.4, {}, 6, -7}, false, 8},
    {"1500x1500/order10", {1500, 10, 1.6, {1}, 0, 0}, {}, true, 10},
};

void PREPARE(const TCASE &c)
{
    static bool allocated = false;
    if (!allocated) {
        GETROWMEM();
        RECNULLO();
        ROWNULLO();
        allocated = true;
    }
    AMPLIM = 1e-9L;
    MAXSUM = (int8_t)c.maxsum;
    const std::vector<TROWVAR> one = SYNTHETIC(c.one, 1);
    LOAD(MECONE, ROWONE, one);
    LOAD(MECTWO, ROWTWO, c.square ? one : SYNTHETIC(c.two, 2));
    MECTRE = 0;
}

// Pairs whose total power is within the order, counted by power classes.
double PAIRSWITHIN()
{
    std::vector<double> a(128, 0), b(128, 0);
    for (int32_t k = 1; k <= MECONE; ++k) a[ROWONE[k].MEC[1] + ROWONE[k].MEC[2] + ROWONE[k].MEC[3] + ROWONE[k].MEC[4]] += 1;
    for (int32_t k = 1; k <= MECTWO; ++k) b[ROWTWO[k].MEC[1] + ROWTWO[k].MEC[2] + ROWTWO[k].MEC[3] + ROWTWO[k].MEC[4]] += 1;
    double n = 0;
    for (int p = 0; p < 128; ++p)
        for (int q = 0; p + q <= MAXSUM; ++q) n += a[p] * b[q];
    return n;
}

// The summary line of every product goes to /dev/null while a benchmark runs; the reporter writes
// only after the benchmark function returns.
struct TSILENCE {
    int saved;
    TSILENCE()
    {
        std::fflush(stdout);
        saved = dup(1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~TSILENCE()
    {
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
};

// One product from an empty ROWTRE, in seconds.
double TIMEDPRODUCT(bool plain)
{
    MECTRE = 0;
    PLAINPRODUCT = plain;
    auto t0 = std::chrono::steady_clock::now();
    MULTFORROW(1.0L);
    auto t1 = std::chrono::steady_clock::now();
    PLAINPRODUCT = false;
    return std::chrono::duration<double>(t1 - t0).count();
}

void SETCOUNTERS(benchmark::State &state, double seconds, double products)
{
    const double visited = (double)MECONE * MECTWO, within = PAIRSWITHIN();
    state.counters["terms"] = MECTRE;
    state.counters["within%"] = 100 * within / visited;
    state.counters["ns/pair"] = seconds * 1e9 / (products * visited);
    state.counters["ns/pair_within"] = seconds * 1e9 / (products * within);
}

// The benchmark's iterations, each one product timed by hand, and the counters; returns the mean
// seconds a product.
double TIMEDRUNS(benchmark::State &state, bool plain)
{
    double seconds = 0, products = 0;
    for (auto _ : state) {
        double s = TIMEDPRODUCT(plain);
        state.SetIterationTime(s);
        seconds += s;
        products += 1;
    }
    SETCOUNTERS(state, seconds, products);
    return seconds / products;
}

// The fast product; ROWTRE is emptied by its count before each run, outside the timing.
void BM_MULTFORROW(benchmark::State &state)
{
    const TCASE &c = CASES[state.range(0)];
    TSILENCE quiet;
    PREPARE(c);
    TIMEDRUNS(state, false);
    state.SetLabel(c.name);
}

// The plain product (every pair, linear scan), with the fast product on the same case in the same
// run for the ratio.
void BM_MULTFORROW_PLAIN(benchmark::State &state)
{
    const TCASE &c = CASES[state.range(0)];
    TSILENCE quiet;
    PREPARE(c);
    double fast = 1e300;
    for (int k = 0; k < 5; ++k) fast = std::min(fast, TIMEDPRODUCT(false));
    const int32_t fastterms = MECTRE;
    const double seconds = TIMEDRUNS(state, true);
    state.counters["fast_ms"] = fast * 1e3;
    state.counters["plain/fast"] = seconds / fast;
    if (MECTRE != fastterms) state.SkipWithError("fast and plain products differ in their term count");
    state.SetLabel(c.name);
}

} // namespace

BENCHMARK(BM_MULTFORROW)->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MULTFORROW_PLAIN)->Arg(2)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
