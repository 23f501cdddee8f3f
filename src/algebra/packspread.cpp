// The packed product spread over parts of the first factor.
#include "algebra/packspread.h"

#include <algorithm>
#include <vector>

#include "algebra/packmerge.h"
#include "algebra/packrow.h"
#include "algebra/packslice.h"
#include "runtime/unthreads.h"
#include "store/unallvar.h"

namespace {

// A pair on its way to its slice: as in TBATCH, the hashes and amplitudes found again from it. Its
// fields are stored one by one into its place: a pair built whole and copied there was read back
// from the stack in wider pieces than it was written, a stalled load a pair.
struct TPAIR {
    uint64_t POWERS, D, S, ATNEG;
    TPAIR() {}  // left as it is, every field then stored
};
// The pairs of part P in slice R: SPREAD[P * KEYSLICES + R]; kept from product to product for their
// room.
std::vector<std::vector<TPAIR>> SPREAD;

struct TSPREAD {
    TWALK *W;
    int PARTS;
};

// Part T of the first factor: its pairs formed, each into the array of its slice.
void FORMTASK(void *CTX, int T)
{
    const TSPREAD &c = *static_cast<const TSPREAD *>(CTX);
    const TPACKMUL &S = *c.W->S;
    const int32_t from = 1 + (int32_t)((int64_t)MECONE * T / c.PARTS);
    const int32_t to = 1 + (int32_t)((int64_t)MECONE * (T + 1) / c.PARTS);
    std::vector<TPAIR> *out = SPREAD.data() + (size_t)T * KEYSLICES;
    for (int r = 0; r < KEYSLICES; ++r) out[r].clear();
    for (int32_t MA = from; MA < to; ++MA) {
        const int j = S.LISTOF[(size_t)MA];
        if (j < 0) continue;
        TASKAT = (uint64_t)MA;
        const TLISTBIAS &bias = S.LISTBIAS[(size_t)j];
        const TFIRSTTERM UA = FIRSTTERMOF(S.PACKONE[(size_t)MA], bias);
        const uint64_t tags = UA.A >> 48, na = bias.NEG.NEGONE - UA.MULT, negtwo = bias.NEG.NEGTWO;
        const int sa = SLICEONE[(size_t)MA];
        const TBUCKET L = WHOLELISTS[(size_t)j];
        for (int32_t k = 0; k < L.SIZE; ++k) {
            const TPACKED &UB = L.TERMS[k];
            if ((UB.A >> 48) != tags) continue;
            const TPAIRKEYS p = FORMPAIR(UA, na, negtwo, UB);
            const int32_t mb = L.AT[k];
            // The slice of a pair's terms from its factors' slices (SLICEOF).
            const int r = (sa + SLICETWO[(size_t)mb]) & (KEYSLICES - 1);
            if constexpr (PROPERTIES) {
                PROPERTY(PLAINKEYS(MA, mb, p), "keys of a pair");
                PROPERTY(SLICEOF(p.POWERS) == r, "slice of a product term");
            }
            TPAIR &q = out[(size_t)r].emplace_back();
            q.POWERS = p.POWERS;
            q.D = p.D;
            q.S = p.S;
            q.ATNEG = (uint64_t)MA << 32 | (uint64_t)mb << 2 | p.NEG;
        }
    }
}

// The pairs ahead of the one applied whose slots are fetched.
constexpr size_t SPREADAHEAD = 32;

// Task T: the slices in SLICEORDER as they come free, each slice's pairs applied part after part; the
// progress line on the calling thread.
void APPLYTASK(void *CTX, int T)
{
    const TSPREAD &c = *static_cast<const TSPREAD *>(CTX);
    TPROGRESS *progress = T == 0 ? c.W->PROGRESS : nullptr;
    for (int g; (g = c.W->NEXT.fetch_add(1, std::memory_order_relaxed)) < KEYSLICES;) {
        const int R = SLICEORDER[g];
        TSLICE &slice = *SLICETABLES[(size_t)R];
        TKEYTABLE &table = slice.TABLE;
        OPENSLICE(*c.W->S, R);
        for (int part = 0; part < c.PARTS; ++part) {
            const std::vector<TPAIR> &in = SPREAD[(size_t)part * KEYSLICES + (size_t)R];
            const size_t n = in.size();
            // The hashes of the pairs ahead, their slots fetched, in a ring; and their first-factor
            // terms: a slice's pairs come from all over the first factor, and each of its amplitudes
            // was a miss (half the time of the apply at degree 99).
            uint64_t hd[SPREADAHEAD], hs[SPREADAHEAD];
            const TPACKED *one = c.W->S->PACKONE.data();
            const auto ahead = [&](size_t I) {
                const TPAIR &q = in[I];
                hd[I % SPREADAHEAD] = KEYHASH(q.POWERS, q.D);
                hs[I % SPREADAHEAD] = KEYHASH(q.POWERS, q.S);
                KEYTABLEPREFETCH(table, hd[I % SPREADAHEAD]);
                KEYTABLEPREFETCH(table, hs[I % SPREADAHEAD]);
                __builtin_prefetch(&one[q.ATNEG >> 32].AMP);
            };
            for (size_t i = 0; i < std::min(n, SPREADAHEAD); ++i) ahead(i);
            for (size_t i = 0; i < n; ++i) {
                const TPAIR &p = in[i];
                const uint64_t HD = hd[i % SPREADAHEAD], HS = hs[i % SPREADAHEAD];
                if (i + SPREADAHEAD < n) ahead(i + SPREADAHEAD);
                const uint32_t ma = (uint32_t)(p.ATNEG >> 32), mb = (uint32_t)(p.ATNEG >> 2 & 0x3FFFFFFF);
                TASKAT = ma;
                APPLYPAIR(table, p.POWERS, p.D, p.S, HD, HS, p.ATNEG, one[ma].AMP, PACKTWO[mb].AMP);
                if (progress != nullptr && progress->DUE()) {
                    slice.NEWKEYS.store((int64_t)(table.SLOTOF.size() - table.OLD), std::memory_order_relaxed);
                    PROGRESSLINE((int32_t)ma, (int32_t)mb, COUNTSOFAR(*c.W));
                }
            }
        }
        SLICENEWKEYS(slice);
    }
}

} // namespace

void SPREADWALK(TWALK &W, int N)
{
    SLICEOLDS();
    LAYLISTS(WHOLELISTS, *W.S, 1, nullptr);
    TSPREAD c{&W, N};
    if (SPREAD.size() < (size_t)N * KEYSLICES) SPREAD.resize((size_t)N * KEYSLICES);
    RUNTASKS(N, FORMTASK, &c);
    int64_t load[KEYSLICES] = {};
    for (int t = 0; t < N; ++t)
        for (int r = 0; r < KEYSLICES; ++r) load[r] += (int64_t)SPREAD[(size_t)t * KEYSLICES + (size_t)r].size();
    ORDERSLICES(load);
    RUNTASKS(N, APPLYTASK, &c);
}
