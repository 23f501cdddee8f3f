// Key tables over the term keys of ROWTRE, and the live index of THENEXTTERM.
#include "algebra/keyindex.h"

#include <algorithm>
#include <cmath>
#include <sys/mman.h>

#include "store/unallcon.h"
#include "runtime/unfaults.h"
#include "runtime/unthreads.h"

void TSLOTFREE::operator()(TKEYSLOT *P) const
{
    if (BYTES != 0)
        munmap(P, BYTES);
    else
        ::operator delete(P, std::align_val_t{64});
}

namespace {

// A store of this many bytes or more is mapped by itself, on 2 MB boundaries (the huge pages).
constexpr size_t MAPPEDSTORE = (size_t)2 << 20;

// BYTES (a multiple of MAPPEDSTORE) of zeroed pages aligned to MAPPEDSTORE, asked for huge pages
// before the first touch; null when the system refuses. The alignment costs no address space: the
// mapping is made MAPPEDSTORE longer, and the ends beyond the aligned part given back.
void *MAPSTORE(size_t BYTES)
{
    const size_t span = BYTES + MAPPEDSTORE;
    void *m = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) return nullptr;
    const uintptr_t at = (uintptr_t)m, from = (at + MAPPEDSTORE - 1) & ~(uintptr_t)(MAPPEDSTORE - 1);
    if (from > at) munmap(m, from - at);
    if (at + span > from + BYTES) munmap(reinterpret_cast<void *>(from + BYTES), at + span - (from + BYTES));
#if defined(MADV_HUGEPAGE)
    madvise(reinterpret_cast<void *>(from), BYTES, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void *>(from);
}

} // namespace

void SLOTSTOREROOM(TSLOTSTORE &S, size_t SIZE)
{
    S.SLOTS.reset();
    S.SIZE = 0;
    const size_t bytes = SIZE * sizeof(TKEYSLOT);
    if (bytes >= MAPPEDSTORE && bytes % MAPPEDSTORE == 0) {
        if (void *p = MAPSTORE(bytes)) {
            S.SLOTS = std::unique_ptr<TKEYSLOT[], TSLOTFREE>(static_cast<TKEYSLOT *>(p), TSLOTFREE{bytes});
            S.SIZE = SIZE;
            return;
        }
    }
    // Small, or not mapped: lines whole, as the slots are fetched; allocated by new, so that a
    // failure is the run's fault of a failed allocation.
    void *p = ::operator new(bytes, std::align_val_t{64});
    S.SLOTS = std::unique_ptr<TKEYSLOT[], TSLOTFREE>(static_cast<TKEYSLOT *>(p), TSLOTFREE{0});
    std::memset(p, 0, bytes);
    S.SIZE = SIZE;
}

namespace {

// The size of a new table: the smallest, and the most new keys it is sized for ahead (beyond, it
// grows as keys come in, so a loose estimate costs no more than the growth).
constexpr uint32_t KEYTABLEFIRST = 4096;

void USESTORE(TKEYTABLE &T, int t, uint32_t size)
{
    // New slots come zeroed, and the slots already there are clean.
    if (T.STORE[t].size() < size) SLOTSTOREROOM(T.STORE[t], size);
    T.CURRENT = t;
    T.SLOTS = T.STORE[t].data();
    T.MASK = size - 1;
}

// Bytes, not an extended zero through the FPU.
inline void CLEARSLOT(TKEYSLOT &S)
{
    std::memset(&S, 0, sizeof S);
}

// Fetches the slot of an entry further on, for loops over the entries in order. Always inlined: a
// function that only fetches counts as one without effects, and its calls are dropped. 48 ahead: a
// large table's slots come from the last level of the cache or beyond, some 100 ns, and a step of
// these loops takes a few; 16 ahead left the writing of P_99's new keys waiting on most of them.
[[gnu::always_inline]] inline void PREFETCHAHEAD(const TKEYTABLE &T, const TKEYSLOT *slots, size_t e)
{
    constexpr size_t AHEAD = 48;
    if (e + AHEAD < T.SLOTOF.size()) __builtin_prefetch(slots + T.SLOTOF[e + AHEAD]);
}

} // namespace

bool KEYSPLITSAFE(long double MAXAMP, int64_t CONTRIBUTIONS)
{
    // The stored amplitudes tested in parts; the largest magnitude is the same whatever the parts.
    const int parts = PARTSFOR(MECTRE, ROWPARTTERMS);
    std::vector<long double> mostof((size_t)parts, 0.0L);
    std::vector<char> fits((size_t)parts, 1);
    INPARTS(MECTRE, parts, [&](int T, int32_t FROM, int32_t TO) {
        long double most = 0;
        for (int32_t k = FROM; k < TO; ++k) {
            const long double a = ROWTRE[k].AMP;
            if (!AMPWITHIN(a, SPLITSTOREDLOW, SPLITFACTORHIGH)) {
                fits[(size_t)T] = 0;
                return;
            }
            most = std::max(most, std::fabs(a));
        }
        mostof[(size_t)T] = most;
    });
    long double most = 0;
    for (int t = 0; t < parts; ++t) {
        if (!fits[(size_t)t]) return false;
        most = std::max(most, mostof[(size_t)t]);
    }
    if (!AMPWITHIN(MAXAMP, 0, SPLITFACTORHIGH) || MAXAMP < 0 || CONTRIBUTIONS < 0) return false;
    return most + (long double)CONTRIBUTIONS * MAXAMP < SPLITSUMLIMIT;
}

void KEYTABLEOPEN(TKEYTABLE &T, uint32_t OLDKEYS, uint32_t NEWKEYS, bool SPLIT)
{
    // A use that a fault or an interrupt ended (a host process runs on after it) left its slots in
    // use: cleared first, or the next product would add into the keys of the last.
    if (!T.SLOTOF.empty()) KEYTABLECLEAR(T);
    const uint64_t keys = (uint64_t)OLDKEYS + NEWKEYS;
    uint32_t size = KEYTABLEFIRST;
    while (size < 2 * keys + 2) size *= 2;
    USESTORE(T, T.CURRENT, size);
    T.SPLIT = SPLIT;
    T.SLOTOF.clear();
    T.AT.clear();
    T.OLD = 0;
}

void KEYTABLEOLD(TKEYTABLE &T, uint64_t A, uint64_t B, uint64_t HASH, int32_t K, long double AMP)
{
    const uint32_t i = KEYFINDSLOT(T, A, B, HASH);
    TKEYSLOT &s = T.SLOTS[i];
    if (s.B != 0) return;
    s.A = A;
    s.B = B;
    if (!T.SPLIT)
        SETAMP<false>(s.AMP, AMP);
    else if (AMP == 0)
        // A zero keeps its sign: -0 as -0 + -0.
        s.AMP.SPLIT.HI = s.AMP.SPLIT.LO = (double)AMP;
    else
        SETAMP<true>(s.AMP, AMP);
    T.SLOTOF.push_back(i);
    T.AT.push_back((uint64_t)K);
    T.OLD = (uint32_t)T.SLOTOF.size();
    if (T.SLOTOF.size() * 2 > (size_t)T.MASK + 1) KEYTABLEGROW(T);
}

void KEYTABLEGROW(TKEYTABLE &T)
{
    TKEYSLOT *old = T.SLOTS;
    USESTORE(T, 1 - T.CURRENT, 2 * (T.MASK + 1));
    // Two steps ahead: the old slot of an entry further on, and the new slot of one nearer, whose
    // key has come in by then; the slots of both tables are random, so each would stall the move.
    constexpr size_t NEAR = 8;
    const size_t n = T.SLOTOF.size();
    for (size_t e = 0; e < n; ++e) {
        PREFETCHAHEAD(T, old, e);
        if (e + NEAR < n) {
            const TKEYSLOT &k = old[T.SLOTOF[e + NEAR]];
            __builtin_prefetch(&T.SLOTS[(uint32_t)(KEYHASH(k.A, k.B) >> 32) & T.MASK], 1);
        }
        TKEYSLOT &o = old[T.SLOTOF[e]];
        const uint32_t i = KEYFINDSLOT(T, o.A, o.B, KEYHASH(o.A, o.B));
        T.SLOTS[i] = o;
        CLEARSLOT(o);
        T.SLOTOF[e] = i;
    }
}

namespace {

template <bool SPLIT>
void WRITEOLD(TKEYTABLE &T)
{
    for (uint32_t e = 0; e < T.OLD; ++e) {
        PREFETCHAHEAD(T, T.SLOTS, e);
        ROWTRE[(int32_t)T.AT[e]].AMP = AMPVALUE<SPLIT>(T.SLOTS[T.SLOTOF[e]].AMP);
    }
}

} // namespace

void KEYTABLEWRITEOLD(TKEYTABLE &T)
{
    if (T.SPLIT)
        WRITEOLD<true>(T);
    else
        WRITEOLD<false>(T);
}

namespace {

template <bool SPLIT>
void WRITENEW(const TKEYTABLE &T, int32_t K)
{
    for (uint32_t e = T.OLD; e < T.SLOTOF.size(); ++e) {
        PREFETCHAHEAD(T, T.SLOTS, e);
        const TKEYSLOT &s = T.SLOTS[T.SLOTOF[e]];
        TERMOFKEY(ROWTRE[K + (int32_t)(e - T.OLD)], TKEYWORDS{s.A, s.B & ~KEYINUSE}, AMPVALUE<SPLIT>(s.AMP));
    }
}

} // namespace

void KEYTABLEWRITENEWALL(const TKEYTABLE &T, int32_t K)
{
    if (T.SPLIT)
        WRITENEW<true>(T, K);
    else
        WRITENEW<false>(T, K);
}

void KEYTABLECLEAR(TKEYTABLE &T)
{
    // The slots are random in a table of the high degrees, each a miss: fetched ahead, as for reading.
    for (size_t e = 0; e < T.SLOTOF.size(); ++e) {
        PREFETCHAHEAD(T, T.SLOTS, e);
        CLEARSLOT(T.SLOTS[T.SLOTOF[e]]);
    }
    T.SLOTOF.clear();
    T.AT.clear();
    T.OLD = 0;
}

namespace {

// The live index: one table over ROWTRE; MECTRE when it was built, the positions beyond it new.
TKEYTABLE LIVETABLE;
int32_t BASE = 0;
bool LIVE = false;

} // namespace

void KEYINDEXBUILD()
{
    KEYTABLEOPEN(LIVETABLE, (uint32_t)MECTRE, 0, false);
    for (int32_t k = 1; k <= MECTRE; ++k) {
        const TROWVAR &T = ROWTRE[k];
        TKEYWORDS key = KEYWORDS(T);
        key.B |= KEYINUSE;
        KEYTABLEOLD(LIVETABLE, key.A, key.B, KEYHASH(key.A, key.B), k, T.AMP);
    }
    BASE = MECTRE;
    LIVE = true;
}

void KEYINDEXDROP()
{
    if (!LIVE) return;
    LIVE = false;
    ROWROOM(ROWTRE, MECTRE);
    KEYTABLEWRITEOLD(LIVETABLE);
    // The new keys in the order they came, after the terms that were there.
    KEYTABLEWRITENEWALL(LIVETABLE, BASE + 1);
    KEYTABLECLEAR(LIVETABLE);
}

void KEYINDEXRESET()
{
    if (!LIVE) return;
    LIVE = false;
    KEYTABLECLEAR(LIVETABLE);
}

void KEYINDEXFREE()
{
    KEYINDEXRESET();
    LIVETABLE = TKEYTABLE{};
}

bool KEYINDEXLIVE()
{
    return LIVE;
}

void KEYINDEXACCUMULATE(const TKEYWORDS &K, long double AMP)
{
    const uint64_t B = K.B | KEYINUSE, H = KEYHASH(K.A, B);
    if (KEYTABLEADD<false>(LIVETABLE, K.A, B, H, AMP, 0)) MECTRE = ADD32(MECTRE, 1);
}
