// The packed product's write into ROWTRE: one table as it stands, or the slices merged by first arrival.
#include "algebra/packmerge.h"

#include <algorithm>
#include <vector>

#include "runtime/unfaults.h"
#include "runtime/unthreads.h"
#include "store/UnRowLow.h"
#include "store/unallvar.h"

void SLICENEWKEYS(TSLICE &SLICE)
{
    TKEYTABLE &table = SLICE.TABLE;
    SLICE.NEWKEYS.store((int64_t)(table.SLOTOF.size() - table.OLD), std::memory_order_relaxed);
    // The new entries by first arrival: one slice's come MA by MA, sorted within each already but for
    // the keys of both terms, so the sort has little to do.
    SLICE.NEWAT.clear();
    for (uint32_t e = table.OLD; e < (uint32_t)table.AT.size(); ++e) SLICE.NEWAT.push_back({table.AT[e], e});
    std::sort(SLICE.NEWAT.begin(), SLICE.NEWAT.end());
    SLICE.NEW.resize(SLICE.NEWAT.size());
    for (size_t i = 0; i < SLICE.NEWAT.size(); ++i) {
        const auto &e = SLICE.NEWAT[i];
        const TKEYSLOT &k = table.SLOTS[table.SLOTOF[e.second]];
        SLICE.NEW[i] = {e.first, k.A, k.B, k.AMP.SPLIT.HI, k.AMP.SPLIT.LO};
    }
}

void WRITEONETABLE()
{
    TKEYTABLE &tb = SLICETABLES[0]->TABLE;
    const int32_t count = ADD32(MECTRE, TOI32((long long)(tb.SLOTOF.size() - tb.OLD)));
    ROWROOM(ROWTRE, count);
    KEYTABLEWRITEOLD(tb);
    KEYTABLEWRITENEWALL(tb, MECTRE + 1);
    KEYTABLECLEAR(tb);
    MECTRE = count;
}

namespace {

// Writing a product on N threads: each takes a range of places of first arrival and merges the new
// keys of all slices that first arrived there, by their AT (no two are equal: every AT is a different
// contribution's place), into their places in ROWTRE; the old terms go back slice by slice.
struct TMERGE {
    int N;
    int32_t BASE;
    // Task T writes the new keys of places FROM[T] .. FROM[T + 1] - 1, after BASE and the new keys of
    // the places before.
    std::vector<uint64_t> FROM;
};

// The samples of the new keys the cuts are taken from: the ranges come out even to a few hundredths.
constexpr int64_t SPLITSAMPLES = 256;

// Ranges of places, each with about as many new keys: cut at places of the new keys themselves,
// taken at an even step from every slice and sorted. (The keys of a first-factor term can be most
// of the product's, as those of the first often are, so the cut cannot keep to its terms.)
void SPLITNEW(TMERGE &W)
{
    int64_t total = 0;
    for (const auto &s : SLICETABLES) total += (int64_t)s->NEW.size();
    const size_t step = (size_t)std::max<int64_t>(1, total / SPLITSAMPLES);
    std::vector<uint64_t> sample;
    for (const auto &s : SLICETABLES)
        for (size_t i = step / 2; i < s->NEW.size(); i += step) sample.push_back(s->NEW[i].AT);
    std::sort(sample.begin(), sample.end());
    W.FROM.assign((size_t)W.N + 1, ~0ull);
    W.FROM[0] = 0;
    for (int t = 1; t < W.N && !sample.empty(); ++t) W.FROM[(size_t)t] = sample[sample.size() * (size_t)t / (size_t)W.N];
}

// The new keys of a slice fetched ahead of the one merged.
constexpr size_t MERGEAHEAD = 4;

void WRITETASK(void *CTX, int T)
{
    const TMERGE &w = *static_cast<const TMERGE *>(CTX);
    for (int r = T; r < KEYSLICES; r += w.N) KEYTABLEWRITEOLD(SLICETABLES[(size_t)r]->TABLE);
    const uint64_t lo = w.FROM[(size_t)T], hi = w.FROM[(size_t)T + 1];
    if (lo >= hi) return;
    using THEAD = std::pair<uint64_t, uint32_t>;  // AT, slice
    std::vector<THEAD> heap;
    size_t next[KEYSLICES], stop[KEYSLICES];
    for (int r = 0; r < KEYSLICES; ++r) {
        const std::vector<TNEWKEY> &in = SLICETABLES[(size_t)r]->NEW;
        const auto first = [](const TNEWKEY &e, uint64_t v) { return e.AT < v; };
        next[r] = (size_t)(std::lower_bound(in.begin(), in.end(), lo, first) - in.begin());
        stop[r] = (size_t)(std::lower_bound(in.begin(), in.end(), hi, first) - in.begin());
        if (next[r] < stop[r]) heap.push_back({in[next[r]].AT, (uint32_t)r});
    }
    const auto later = [](const THEAD &x, const THEAD &y) { return x.first > y.first; };
    std::make_heap(heap.begin(), heap.end(), later);
    // The new keys of the places before this range, in every slice, come first.
    int64_t before = 0;
    for (int r = 0; r < KEYSLICES; ++r) before += (int64_t)next[r];
    int32_t k = w.BASE + 1 + (int32_t)before;
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        const uint32_t r = heap.back().second;
        const std::vector<TNEWKEY> &in = SLICETABLES[r]->NEW;
        const TNEWKEY &e = in[next[r]];
        TERMOFKEY(ROWTRE[k++], TKEYWORDS{e.A, e.B & ~KEYINUSE}, (long double)e.HI + e.LO);
        // Sixty-four streams at once are more than the processor follows by itself.
        if (next[r] + MERGEAHEAD < stop[r]) __builtin_prefetch(in.data() + next[r] + MERGEAHEAD);
        if (++next[r] < stop[r]) {
            heap.back().first = in[next[r]].AT;
            std::push_heap(heap.begin(), heap.end(), later);
        } else {
            heap.pop_back();
        }
    }
}

void CLEARTASK(void *CTX, int T)
{
    const TMERGE &w = *static_cast<const TMERGE *>(CTX);
    for (int r = T; r < KEYSLICES; r += w.N) KEYTABLECLEAR(SLICETABLES[(size_t)r]->TABLE);
}

} // namespace

void MERGESLICES(int N)
{
    int32_t count = MECTRE;
    for (const auto &s : SLICETABLES) count = ADD32(count, TOI32((long long)(s->TABLE.SLOTOF.size() - s->TABLE.OLD)));
    ROWROOM(ROWTRE, count);
    TMERGE w;
    w.N = N;
    w.BASE = MECTRE;
    SPLITNEW(w);
    RUNTASKS(N, WRITETASK, (void *)&w);
    RUNTASKS(N, CLEARTASK, (void *)&w);
    MECTRE = count;
}
