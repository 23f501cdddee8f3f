// The packed product spread over parts of the first factor.
#include "algebra/packspread.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "algebra/packkern.h"
#include "algebra/packmerge.h"
#include "algebra/packrow.h"
#include "algebra/packslice.h"
#include "runtime/unthreads.h"
#include "store/unallvar.h"

int64_t SPREADROUND = SPREADROUNDPAIRS;

namespace {

// A pair on its way to its slice: as in TBATCH, the hashes and amplitudes found again from it. Its
// fields are stored one by one into its place: a pair built whole and copied there was read back
// from the stack in wider pieces than it was written, a stalled load a pair.
struct TPAIR {
    uint64_t POWERS, D, S, ATNEG;
    TPAIR() {}  // left as it is, every field then stored
};
// The pairs of a round in one array, slice after slice and within a slice part after part: those of
// part P in slice R from PAIRFROM[R * PARTS + P] to PAIRTO[R * PARTS + P]. Each place is sized by the
// part's admissible pairs in the slice, known before any pair is formed, so that the array holds one
// round's pairs and no more. (An array a part and slice for the whole product, grown as a vector grows
// and kept at its largest from product to product, held twice the largest product's pairs on 15
// threads: 104 MB for 52 in the +4 run, address space that one thread does not need.) Kept from
// product to product, grown by an eighth beyond the need, so that it seldom moves.
std::unique_ptr<TPAIR[]> PAIRS;
size_t PAIRROOM = 0;
std::vector<int64_t> PAIRFROM, PAIRTO;
int64_t PAIREND = 0;
// The terms of each list of the second factor in each slice: LISTTERMS[J * KEYSLICES + R]; and the
// admissible pairs of each part of a round in each slice, PARTROOM[P][R].
std::vector<int64_t> LISTTERMS;
std::vector<std::array<int64_t, KEYSLICES>> PARTROOM;

// A round of the spread product: the first-factor terms FROM .. TO - 1 in PARTS parts.
struct TSPREAD {
    TWALK *W;
    int PARTS;
    int32_t FROM, TO;
    bool FIRST, LAST;
};

// The first term of part T of the round.
int32_t PARTSTART(const TSPREAD &C, int T)
{
    return C.FROM + (int32_t)((int64_t)(C.TO - C.FROM) * T / C.PARTS);
}

// Part T's admissible pairs in each slice: a first-factor term of slice A walking list J meets in
// slice R the list's terms of slice R - A. Its terms counted by list and slice first.
void COUNTTASK(void *CTX, int T)
{
    const TSPREAD &c = *static_cast<const TSPREAD *>(CTX);
    const TPACKMUL &S = *c.W->S;
    const size_t lists = S.POWERS.size();
    std::vector<int64_t> n(lists * KEYSLICES, 0);
    for (int32_t MA = PARTSTART(c, T), to = PARTSTART(c, T + 1); MA < to; ++MA) {
        const int j = S.LISTOF[(size_t)MA];
        if (j >= 0) ++n[(size_t)j * KEYSLICES + (size_t)SLICEONE[(size_t)MA]];
    }
    std::array<int64_t, KEYSLICES> &room = PARTROOM[(size_t)T];
    room.fill(0);
    for (size_t j = 0; j < lists; ++j)
        for (int a = 0; a < KEYSLICES; ++a) {
            const int64_t m = n[j * KEYSLICES + (size_t)a];
            if (m == 0) continue;
            const int64_t *terms = LISTTERMS.data() + j * KEYSLICES;
            for (int r = 0; r < KEYSLICES; ++r) room[(size_t)((a + r) & (KEYSLICES - 1))] += m * terms[r];
        }
}

// The terms of each list of the second factor in each slice, for COUNTTASK.
void COUNTLISTTERMS(const TPACKMUL &S)
{
    const size_t lists = S.POWERS.size();
    LISTTERMS.assign(lists * KEYSLICES, 0);
    // Each term of the second factor in its own list and every list after it.
    for (int32_t MB = 1; MB <= MECTWO; ++MB) {
        const int j = S.LISTOFTWO[(size_t)(POWERTWO[(size_t)MB] + POWERINDEX)];
        ++LISTTERMS[(size_t)j * KEYSLICES + (size_t)SLICETWO[(size_t)MB]];
    }
    for (size_t i = KEYSLICES; i < lists * KEYSLICES; ++i) LISTTERMS[i] += LISTTERMS[i - KEYSLICES];
}

// The place of every part of the round in every slice, from its admissible pairs there; PAIRS made
// room for them.
void PLACEPAIRS(const TSPREAD &C)
{
    const size_t places = (size_t)C.PARTS * KEYSLICES;
    PAIRFROM.resize(places);
    PAIRTO.resize(places);
    int64_t sofar = 0;
    for (int r = 0; r < KEYSLICES; ++r)
        for (int t = 0; t < C.PARTS; ++t) {
            const size_t at = (size_t)r * (size_t)C.PARTS + (size_t)t;
            PAIRFROM[at] = PAIRTO[at] = sofar;
            sofar += PARTROOM[(size_t)t][(size_t)r];
        }
    PAIREND = sofar;
    if (PAIRROOM < (size_t)sofar) {
        PAIRROOM = (size_t)sofar + (size_t)sofar / 8;
        // The old array first, so that both are never held at once.
        PAIRS.reset();
        PAIRS.reset(new TPAIR[PAIRROOM]);
    }
}

// Part T of the first factor: its pairs formed, each into its place in its slice.
void FORMTASK(void *CTX, int T)
{
    const TSPREAD &c = *static_cast<const TSPREAD *>(CTX);
    const TPACKMUL &S = *c.W->S;
    const int32_t from = PARTSTART(c, T), to = PARTSTART(c, T + 1);
    // The next place of the part in each slice, and where its room there ends.
    int64_t next[KEYSLICES], end[KEYSLICES];
    for (int r = 0; r < KEYSLICES; ++r) {
        const size_t at = (size_t)r * (size_t)c.PARTS + (size_t)T;
        next[r] = PAIRFROM[at];
        end[r] = at + 1 < PAIRFROM.size() ? PAIRFROM[at + 1] : PAIREND;
    }
    TPAIR *pairs = PAIRS.get();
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
            if (PROPERTYDUE()) {
                PROPERTY(PLAINKEYS(MA, mb, p), "keys of a pair");
                PROPERTY(SLICEOF(p.POWERS) == r, "slice of a product term");
                PROPERTY(next[r] < end[r], "room of a part in a slice");
            }
            TPAIR &q = pairs[next[r]++];
            q.POWERS = p.POWERS;
            q.D = p.D;
            q.S = p.S;
            q.ATNEG = (uint64_t)MA << 32 | (uint64_t)mb << 2 | p.NEG;
        }
    }
    for (int r = 0; r < KEYSLICES; ++r) PAIRTO[(size_t)r * (size_t)c.PARTS + (size_t)T] = next[r];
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
        if (c.FIRST) OPENSLICE(*c.W->S, R);
        for (int part = 0; part < c.PARTS; ++part) {
            const size_t at = (size_t)R * (size_t)c.PARTS + (size_t)part;
            const TPAIR *in = PAIRS.get() + PAIRFROM[at];
            const size_t n = (size_t)(PAIRTO[at] - PAIRFROM[at]);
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
        if (c.LAST) SLICENEWKEYS(slice);
    }
}

} // namespace

void SPREADWALK(TWALK &W, int N)
{
    const TPACKMUL &S = *W.S;
    SLICEOLDS();
    LAYLISTS(WHOLELISTS, S, 1, nullptr);
    COUNTLISTTERMS(S);
    if (PARTROOM.size() < (size_t)N) PARTROOM.resize((size_t)N);
    TSPREAD c{&W, N, 1, 1, true, false};
    // Rounds of consecutive first-factor terms, each of SPREADROUND admissible pairs or more, a term
    // at least: the last ends with the factor.
    for (int64_t pairs = 0; c.FROM <= MECONE; c.FROM = c.TO, c.FIRST = false, pairs = 0) {
        if (S.PAIRS <= SPREADROUND)
            c.TO = MECONE + 1;
        else
            for (c.TO = c.FROM; c.TO <= MECONE && (c.TO == c.FROM || pairs < SPREADROUND); ++c.TO) {
                const int j = S.LISTOF[(size_t)c.TO];
                if (j >= 0) pairs += WHOLELISTS[(size_t)j].SIZE;
            }
        c.LAST = c.TO > MECONE;
        RUNTASKS(N, COUNTTASK, &c);
        PLACEPAIRS(c);
        RUNTASKS(N, FORMTASK, &c);
        int64_t load[KEYSLICES] = {};
        for (int r = 0; r < KEYSLICES; ++r)
            for (int t = 0; t < N; ++t) {
                const size_t at = (size_t)r * (size_t)N + (size_t)t;
                load[r] += PAIRTO[at] - PAIRFROM[at];
            }
        ORDERSLICES(load);
        W.NEXT.store(0, std::memory_order_relaxed);
        RUNTASKS(N, APPLYTASK, &c);
    }
}
