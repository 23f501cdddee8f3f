// An index over the term keys of ROWTRE, alive only inside one series product.
#include "algebra/keyindex.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "store/unfaults.h"

TKEYSLOT *KEYSLOTS = nullptr;
uint32_t KEYMASK = 0;
bool KEYSPLIT = false;
uint32_t KEYUSED = 0;
int32_t *KEYSLOTOF = nullptr;
int32_t KEYSLOTCAP = 0;

namespace {

// Two tables kept from product to product and clean outside a live index: every slot a product uses
// is cleared again when the index is dropped or outgrown, so no table is allocated or cleared in
// full for each product. Growing moves the keys from one table into the other.
std::vector<TKEYSLOT> TABLES[2];
int CURRENT = 0;
std::vector<int32_t> SLOTOF;
// MECTRE when the index was built: the positions beyond it are new and held in the index only.
int32_t BASE = 0;
bool LIVE = false;

void USETABLE(int t, uint32_t size)
{
    // New slots come zeroed, and the slots already there are clean.
    if (TABLES[t].size() < size) TABLES[t].resize(size, TKEYSLOT{});
    CURRENT = t;
    KEYSLOTS = TABLES[t].data();
    KEYMASK = size - 1;
}

// Bytes, not an extended zero through the FPU.
inline void CLEARSLOT(TKEYSLOT &S)
{
    std::memset(&S, 0, sizeof S);
}

// Fetches the slot of a position further on, for loops over the positions in order. Always inlined:
// a function that only fetches counts as one without effects, and its calls are dropped.
[[gnu::always_inline]] inline void PREFETCHAHEAD(const TKEYSLOT *table, int32_t k)
{
    constexpr int32_t AHEAD = 16;
    const int32_t ahead = SLOTOF.data()[std::min(k + AHEAD, MECTRE)];
    __builtin_prefetch(table + (ahead < 0 ? 0 : ahead));
}

} // namespace

void KEYSLOTOFGROW()
{
    SLOTOF.resize(2 * SLOTOF.size());
    KEYSLOTOF = SLOTOF.data();
    KEYSLOTCAP = (int32_t)std::min<size_t>(SLOTOF.size() - 1, INT32_MAX);
}

void KEYINDEXGROW()
{
    TKEYSLOT *old = KEYSLOTS;
    USETABLE(1 - CURRENT, 2 * (KEYMASK + 1));
    for (int32_t k = 1; k <= MECTRE; ++k) {
        PREFETCHAHEAD(old, k);
        if (SLOTOF[k] < 0) continue;
        TKEYSLOT &o = old[SLOTOF[k]];
        uint32_t i = KEYFINDSLOT(o.A, o.B);
        KEYSLOTS[i] = o;
        CLEARSLOT(o);
        SLOTOF[k] = (int32_t)i;
    }
}

void KEYINDEXBUILD(int32_t EXPECTED, bool SPLIT)
{
    const uint32_t terms = (uint32_t)MECTRE + (uint32_t)std::min(std::max(EXPECTED, 0), 32768);
    uint32_t size = 4096;
    while (size < 2u * terms + 2) size *= 2;
    USETABLE(CURRENT, size);
    SLOTOF.resize((size_t)MECTRE + 1 + terms);
    KEYSLOTOF = SLOTOF.data();
    KEYSLOTCAP = (int32_t)(SLOTOF.size() - 1);
    KEYUSED = 0;
    KEYSPLIT = SPLIT;
    for (int32_t k = 1; k <= MECTRE; ++k) {
        const TROWVAR &T = ROWTRE[k];
        TKEYWORDS key = KEYWORDS(T);
        key.B |= KEYINUSE;
        uint32_t i = KEYFINDSLOT(key.A, key.B);
        if (KEYSLOTS[i].B != 0) {
            SLOTOF[k] = -1;
            continue;
        }
        TKEYSLOT &s = KEYSLOTS[i];
        s.A = key.A;
        s.B = key.B;
        if (!SPLIT)
            SETAMP<false>(s.AMP, T.AMP);
        else if (T.AMP == 0)
            // A zero keeps its sign: -0 as -0 + -0.
            s.AMP.SPLIT.HI = s.AMP.SPLIT.LO = (double)T.AMP;
        else
            SETAMP<true>(s.AMP, T.AMP);
        SLOTOF[k] = (int32_t)i;
        ++KEYUSED;
    }
    if (KEYUSED * 2 > KEYMASK + 1) KEYINDEXGROW();
    BASE = MECTRE;
    LIVE = true;
}

namespace {

template <bool SPLIT>
void DROPSLOTS()
{
    ROWROOM(ROWTRE, MECTRE);
    for (int32_t k = 1; k <= MECTRE; ++k) {
        PREFETCHAHEAD(KEYSLOTS, k);
        if (SLOTOF[k] < 0) continue;
        TKEYSLOT &s = KEYSLOTS[SLOTOF[k]];
        const long double amp = AMPVALUE<SPLIT>(s.AMP);
        if (k > BASE)
            TERMOFKEY(ROWTRE[k], TKEYWORDS{s.A, s.B & ~KEYINUSE}, amp);
        else
            ROWTRE[k].AMP = amp;
        CLEARSLOT(s);
    }
}

} // namespace

void KEYINDEXDROP()
{
    if (!LIVE) return;
    if (KEYSPLIT)
        DROPSLOTS<true>();
    else
        DROPSLOTS<false>();
    LIVE = false;
}

bool KEYINDEXLIVE()
{
    return LIVE;
}

void KEYINDEXACCUMULATE(const TKEYWORDS &K, long double AMP)
{
    const uint64_t B = K.B | KEYINUSE;
    if (KEYSPLIT)
        KEYINDEXAPPLY<true>(K.A, B, KEYHASH(K.A, B), AMP);
    else
        KEYINDEXAPPLY<false>(K.A, B, KEYHASH(K.A, B), AMP);
}

bool KEYSPLITSAFE(long double MAXAMP, int64_t CONTRIBUTIONS)
{
    const long double low = 0x1p-800L, high = 0x1p900L, limit = 0x1p1000L;
    long double most = 0;
    for (int32_t k = 1; k <= MECTRE; ++k) {
        const long double a = std::fabs(ROWTRE[k].AMP);
        // Not finite, or out of range: the comparisons fail for a NaN too.
        if (!(a == 0 || (a >= low && a <= high))) return false;
        most = std::max(most, a);
    }
    if (!(MAXAMP >= 0 && MAXAMP <= high) || CONTRIBUTIONS < 0) return false;
    return most + (long double)CONTRIBUTIONS * MAXAMP < limit;
}
