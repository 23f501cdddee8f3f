// The packed product's walks on one table and by slice.
#include "algebra/packwalk.h"

#include <algorithm>

#include "algebra/packavx2.h"
#include "algebra/packkern.h"
#include "algebra/packlane.h"
#include "algebra/packmerge.h"
#include "algebra/packrow.h"
#include "algebra/packslice.h"
#include "runtime/unthreads.h"
#include "store/unallvar.h"

int32_t COUNTSOFAR(const TWALK &W)
{
    int64_t n = W.BASE;
    for (const auto &s : SLICETABLES) n += s->NEWKEYS.load(std::memory_order_relaxed);
    return (int32_t)std::min<int64_t>(n, INT32_MAX);
}

namespace {

// The new keys the one table is first opened for: at least SERIALKEYSAHEAD, up to the two factors'
// terms together, never more than two a pair. A product of few pairs a first-factor term (the high
// degrees) makes about as many new keys as its first factor has terms: opened for 32768, its table
// grew on the way, a tenth of the product's time.
constexpr int64_t SERIALKEYSAHEAD = 32768;
// A table of more keys is opened for SPARETABLE times as many, an eighth full instead of half, up to
// the keys of a table of 2^20 slots (32 MB): its slots are misses anyway, and at half full about a
// fifth of the keys are away from their home slot, each a mispredicted probe, the most of what such a
// product costs more a pair than a small one.
constexpr int64_t SPARETABLE = 4, SPAREKEYSMOST = (int64_t)1 << 18;

// The progress line at the pair of MA and second-factor term MB: the batch applied first, so that the
// count is that of every pair formed so far.
[[gnu::noinline]] void LINEAT(const TWALK &W, int32_t MA, int32_t MB, TBATCH &BATCH, int &N, TKEYTABLE &TABLE,
                              std::atomic<int64_t> &NEWKEYS)
{
    BATCHAPPLY(BATCH, N, TABLE);
    NEWKEYS.store((int64_t)(TABLE.SLOTOF.size() - TABLE.OLD), std::memory_order_relaxed);
    PROGRESSLINE(MA, MB, COUNTSOFAR(W));
}

#if defined(__x86_64__)
// PLAINKEYS of the pairs that WIDEPAIRS formed from FROM on into BATCH at N0..N-1, those of the terms
// with MA's tags in order: all where every pair is checked, else the first.
inline bool WIDEKEYS(int32_t MA, const TFIRSTTERM &UA, const TBUCKET &L, int32_t FROM, const TBATCH &BATCH, int N0, int N)
{
    for (int i = N0; i < (PROPERTYEVERY == 1 ? N : N0 + 1); ++i, ++FROM) {
        while ((L.TERMS[FROM].A >> 48) != UA.A >> 48) ++FROM;
        if (!PLAINKEYS(MA, L.AT[FROM], TPAIRKEYS{BATCH.POWERS[i], BATCH.D[i], BATCH.S[i], 0, 0, 0})) return false;
    }
    return true;
}

// The whole fours of the list four pairs at a time (WIDEPAIRS), the batch applied when full, and the
// progress line checked after every pair as one at a time would: the terms on which the clock is sure
// not to be read (QUIET) go in one call, the four that hold a reading in one call of their own, each
// then tested. Returns the position after the last four.
template <bool PLACES>
[[gnu::always_inline]] inline int32_t WIDELIST(const TWALK &W, int32_t MA, const TFIRSTTERM &UA, TLANEBIAS NEG, const TBUCKET &L,
                                               TBATCH &BATCH, int &N, TKEYTABLE &TABLE, std::atomic<int64_t> &NEWKEYS,
                                               TPROGRESS *PROGRESS)
{
    const int32_t whole = L.SIZE & ~3;
    int32_t k = 0;
    while (k < whole) {
        int32_t to = whole;
        uint32_t quiet = 0;
        if (PROGRESS != nullptr) {
            quiet = PROGRESS->QUIET() & ~3u;
            to = (int32_t)std::min<int64_t>(whole, (int64_t)k + std::max(quiet, 4u));
        }
        const int32_t from = k;
        const int n0 = N;
        k = WIDEPAIRS(UA, MA, NEG, L.TERMS, PLACES ? L.AT : nullptr, k, to, BATCH, N,
                      TSLOTVIEW{reinterpret_cast<const char *>(TABLE.SLOTS), TABLE.MASK});
        if (N > n0 && PROPERTYDUE()) PROPERTY(WIDEKEYS(MA, UA, L, from, BATCH, n0, N), "keys of a pair of four");
        if (N >= TBATCH::SIZE) BATCHAPPLY(BATCH, N, TABLE);
        if (PROGRESS == nullptr) continue;
        if (quiet != 0) {
            PROGRESS->SKIP((uint32_t)(k - from));
        } else {
            for (int32_t j = from; j < k; ++j)
                if (PROGRESS->DUE()) LINEAT(W, MA, L.AT[j], BATCH, N, TABLE, NEWKEYS);
        }
    }
    return k;
}
#endif

// The pairs of first-factor term MA with the second-factor terms of bucket L (of a list with doubled
// biases NEG), into TABLE through
// BATCH; the progress line, when PROGRESS is given, checked after every pair as on one thread. A
// pair's place is MA and the second term's position: in the order of the pairs, as a bucket is in
// order. On one table the places are never compared (new keys go in as they come), so they are left
// out (PLACES false) and the position looked up for the progress line alone. Where WIDEWALK says,
// the whole fours go four pairs at a time, the rest one by one.
template <bool PLACES>
[[gnu::always_inline]] inline void WALKLIST(const TWALK &W, int32_t MA, const TFIRSTTERM &UA, TLANEBIAS NEG, const TBUCKET &L,
                                            TBATCH &BATCH, int &N, TKEYTABLE &TABLE, std::atomic<int64_t> &NEWKEYS,
                                            TPROGRESS *PROGRESS)
{
    int32_t k = 0;
#if defined(__x86_64__)
    if (WIDEWALK) k = WIDELIST<PLACES>(W, MA, UA, NEG, L, BATCH, N, TABLE, NEWKEYS, PROGRESS);
#endif
    const uint64_t tags = UA.A >> 48, na = NEG.NEGONE - UA.MULT, negtwo = NEG.NEGTWO;
    const TPACKED *terms = L.TERMS;
    const int32_t *place = L.AT;
    for (; k < L.SIZE; ++k) {
        const TPACKED &UB = terms[k];
        const uint64_t at = PLACES ? (uint64_t)place[k] : 0;
        if ((UB.A >> 48) == tags) {
            const TPAIRKEYS p = FORMPAIR(UA, na, negtwo, UB);
            if (PROPERTYDUE()) PROPERTY(PLAINKEYS(MA, place[k], p), "keys of a pair");
            KEYTABLEPREFETCH(TABLE, p.HD);
            KEYTABLEPREFETCH(TABLE, p.HS);
            BATCH.AA[N] = UA.AMP;
            BATCH.AB[N] = &UB.AMP;
            BATCH.POWERS[N] = p.POWERS;
            BATCH.D[N] = p.D;
            BATCH.S[N] = p.S;
            BATCH.HD[N] = p.HD;
            BATCH.HS[N] = p.HS;
            BATCH.ATNEG[N] = (uint64_t)MA << 32 | at << 2 | p.NEG;
            if (++N == TBATCH::SIZE) BATCHAPPLY(BATCH, N, TABLE);
        }
        if (PROGRESS != nullptr && PROGRESS->DUE()) LINEAT(W, MA, place[k], BATCH, N, TABLE, NEWKEYS);
    }
}

// The list of first-factor term MA in slice R: its second-factor terms whose pairs fall there.
inline TBUCKET SLICELIST(const TPACKMUL &S, int R, int32_t MA)
{
    const int r = R - SLICEONE[(size_t)MA];
    return SLICELISTS[(size_t)S.LISTOF[(size_t)MA] * KEYSLICES + (size_t)(r < 0 ? r + KEYSLICES : r)];
}
// The count of new keys of a slice, published now and then for the progress line.
inline void PUBLISH(TSLICE &OWN, uint32_t &VISITS)
{
    if ((++VISITS & 255) == 0) OWN.NEWKEYS.store((int64_t)(OWN.TABLE.SLOTOF.size() - OWN.TABLE.OLD), std::memory_order_relaxed);
}

// Slice R of a product on several threads: its table opened over the terms of ROWTRE of slice R,
// then, for every first-factor term in order, the pairs that fall in slice R, in order.
void SLICEWALK(const TWALK &W, int R, TPROGRESS *PROGRESS)
{
    TSLICE &slice = *SLICETABLES[(size_t)R];
    OPENSLICE(*W.S, R);
    TBATCH batch;
    int N = 0;
    uint32_t visits = 0;
    for (int32_t MA = 1; MA <= MECONE; ++MA) {
        if ((SLICESOF[(size_t)MA] >> R & 1) == 0) continue;
        TASKAT = (uint64_t)MA;
        WALKLIST<true>(W, MA, FIRSTTERMS[(size_t)MA], W.S->LISTBIAS[(size_t)W.S->LISTOF[(size_t)MA]].NEG, SLICELIST(*W.S, R, MA), batch, N, slice.TABLE, slice.NEWKEYS, PROGRESS);
        PUBLISH(slice, visits);
    }
    BATCHAPPLY(batch, N, slice.TABLE);
    SLICENEWKEYS(slice);
}

} // namespace

void SERIALWALK(const TWALK &W)
{
    const TPACKMUL &S = *W.S;
    TSLICE &one = *SLICETABLES[0];
    TKEYTABLE &table = one.TABLE;
    const int64_t keys = std::min<int64_t>(2 * S.PAIRS, std::max<int64_t>(SERIALKEYSAHEAD, (int64_t)MECONE + MECTWO));
    const int64_t spare = keys > SERIALKEYSAHEAD ? std::max(keys, std::min<int64_t>(SPARETABLE * (W.BASE + keys), SPAREKEYSMOST) - W.BASE) : keys;
    KEYTABLEOPEN(table, (uint32_t)W.BASE, (uint32_t)spare, true);
    ENTEROLDS(table, nullptr, W.BASE);
    TBATCH batch;
    int N = 0;
    for (int32_t MA = 1; MA <= MECONE; ++MA)
        if (const int j = S.LISTOF[(size_t)MA]; j >= 0)
            WALKLIST<false>(W, MA, FIRSTTERMOF(S.PACKONE[(size_t)MA], S.LISTBIAS[(size_t)j]), S.LISTBIAS[(size_t)j].NEG, WHOLELISTS[(size_t)j], batch, N, table, one.NEWKEYS,
                            W.PROGRESS);
    BATCHAPPLY(batch, N, table);
}

void WALKTASK(void *CTX, int T)
{
    TWALK &W = *static_cast<TWALK *>(CTX);
    for (int g; (g = W.NEXT.fetch_add(1, std::memory_order_relaxed)) < KEYSLICES;)
        SLICEWALK(W, SLICEORDER[g], T == 0 ? W.PROGRESS : nullptr);
}
