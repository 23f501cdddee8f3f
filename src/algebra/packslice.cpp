// The key slices of the packed product and the second factor's lists laid out for its walks.
#include "algebra/packslice.h"

#include <algorithm>
#include <array>
#include <bit>

#include "algebra/packkern.h"
#include "algebra/packlane.h"
#include "algebra/packrow.h"
#include "runtime/unthreads.h"
#include "store/unallvar.h"

std::vector<std::unique_ptr<TSLICE>> SLICETABLES;
TWORK<uint64_t> SLICESOF;
TWORK<TFIRSTTERM> FIRSTTERMS;
int SLICEORDER[KEYSLICES];
TLAYOUT WHOLELISTS, SLICELISTS;

namespace {

// The slices that the terms of each list fall in, by the list's place in S.POWERS.
std::vector<uint64_t> LISTSLICES;
// The positions of ROWTRE's terms by slice: OLDFROM[R] .. OLDFROM[R + 1] - 1 in OLDLIST.
TWORK<int32_t> OLDLIST;
int32_t OLDFROM[KEYSLICES + 1];

// The new keys a slice's table is first opened for.
constexpr int64_t SLICEKEYSAHEAD = 2048;

} // namespace

void LAYLISTS(TLAYOUT &L, const TPACKMUL &S, int GROUPS, const int *GROUPOF)
{
    const int lists = (int)S.POWERS.size();
    const size_t B = (size_t)lists * (size_t)GROUPS;
    const auto bucketof = [&](int32_t MB) {
        return (size_t)S.LISTOFTWO[(size_t)(POWERTWO[(size_t)MB] + POWERINDEX)] * (size_t)GROUPS +
               (GROUPOF ? (size_t)GROUPOF[MB] : 0);
    };
    // Each part's terms by the bucket of their own power and group, then by every bucket they go to
    // (a term of list J is in every list after it), then where each part starts in each bucket.
    const int parts = PARTSFOR(MECTWO, PACKTERMSPERTHREAD);
    std::vector<size_t> at((size_t)parts * B, 0);
    INPARTS(MECTWO, parts, [&](int C, int32_t FROM, int32_t TO) {
        size_t *n = at.data() + (size_t)C * B;
        for (int32_t MB = FROM; MB < TO; ++MB) ++n[bucketof(MB)];
        for (size_t b = (size_t)GROUPS; b < B; ++b) n[b] += n[b - (size_t)GROUPS];
    });
    L.FROM.resize(B + 1);
    size_t sofar = 0;
    for (size_t b = 0; b < B; ++b) {
        L.FROM[b] = sofar;
        for (int c = 0; c < parts; ++c) {
            const size_t n = at[(size_t)c * B + b];
            at[(size_t)c * B + b] = sofar;
            sofar += n;
        }
    }
    L.FROM[B] = sofar;
    if (L.ROOM < sofar) {
        L.ROOM = std::max(sofar, 2 * L.ROOM);
        // The old arrays go first, so that both are never held at once.
        L.TERMS.reset();
        L.AT.reset();
        L.TERMS.reset(new TPACKED[L.ROOM]);
        L.AT.reset(new int32_t[L.ROOM]);
    }
    TPACKED *terms = L.TERMS.get();
    int32_t *place = L.AT.get();
    INPARTS(MECTWO, parts, [&](int C, int32_t FROM, int32_t TO) {
        size_t *next = at.data() + (size_t)C * B;
        for (int32_t MB = FROM; MB < TO; ++MB)
            for (size_t b = bucketof(MB), J = b / (size_t)GROUPS; b < B; b += (size_t)GROUPS, ++J) {
                const size_t i = next[b]++;
                TPACKED &t = terms[i] = PACKTWO[(size_t)MB];
                // Each list's terms with the biases of its pairs.
                if (!S.NARROW) {
                    t.A = LANEADD(t.A & LANES, S.LISTBIAS[J].TWOA) | (t.A & ~LANES);
                    t.B = LANEADD(t.B & LANES, S.LISTBIAS[J].TWOB) | (t.B & ~LANES);
                }
                place[i] = MB;
            }
    });
}

// ROWTRE's terms by slice, in order within each: counted in parts, then placed.
void SLICEOLDS()
{
    while (SLICETABLES.size() < (size_t)KEYSLICES) SLICETABLES.push_back(std::make_unique<TSLICE>());
    static TWORK<int> old;
    old.ROOMFOR((size_t)MECTRE + 1);
    const int parts = PARTSFOR(MECTRE, PACKTERMSPERTHREAD);
    std::vector<std::array<int32_t, KEYSLICES>> at((size_t)parts);
    INPARTS(MECTRE, parts, [&](int T, int32_t FROM, int32_t TO) {
        std::array<int32_t, KEYSLICES> &n = at[(size_t)T];
        n.fill(0);
        for (int32_t k = FROM; k < TO; ++k) ++n[(size_t)(old[(size_t)k] = SLICEOF(KEYWORDS(ROWTRE[k]).A))];
    });
    int32_t sofar = 0;
    for (int r = 0; r < KEYSLICES; ++r) {
        OLDFROM[r] = sofar;
        for (int t = 0; t < parts; ++t) {
            const int32_t n = at[(size_t)t][(size_t)r];
            at[(size_t)t][(size_t)r] = sofar;
            sofar += n;
        }
    }
    OLDFROM[KEYSLICES] = sofar;
    OLDLIST.ROOMFOR((size_t)MECTRE);
    INPARTS(MECTRE, parts, [&](int T, int32_t FROM, int32_t TO) {
        std::array<int32_t, KEYSLICES> &next = at[(size_t)T];
        for (int32_t k = FROM; k < TO; ++k) OLDLIST[(size_t)next[(size_t)old[(size_t)k]]++] = k;
    });
}

void ORDERSLICES(const int64_t *LOAD)
{
    for (int s = 0; s < KEYSLICES; ++s) SLICEORDER[s] = s;
    std::stable_sort(SLICEORDER, SLICEORDER + KEYSLICES, [&](int x, int y) { return LOAD[x] > LOAD[y]; });
}

void PREPARESLICES(const TPACKMUL &S)
{
    SLICEOLDS();

    // The lists divided by slice, the slices each list has terms in, and the first factor's terms
    // formed with the slices each has pairs in.
    LAYLISTS(SLICELISTS, S, KEYSLICES, SLICETWO.data());
    LISTSLICES.assign(S.POWERS.size(), 0);
    for (size_t j = 0; j < S.POWERS.size(); ++j)
        for (int r = 0; r < KEYSLICES; ++r)
            if (SLICELISTS[j * KEYSLICES + (size_t)r].SIZE != 0) LISTSLICES[j] |= 1ull << r;
    FIRSTTERMS.ROOMFOR((size_t)MECONE + 1);
    SLICESOF.ROOMFOR((size_t)MECONE + 1);
    INPARTS(MECONE, PARTSFOR(MECONE, PACKTERMSPERTHREAD), [&](int, int32_t FROM, int32_t TO) {
        for (int32_t MA = FROM; MA < TO; ++MA) {
            TFIRSTTERM &first = FIRSTTERMS[(size_t)MA];
            const int j = S.LISTOF[(size_t)MA];
            first = FIRSTTERMOF(S.PACKONE[(size_t)MA], j < 0 ? NARROWLISTBIAS : S.LISTBIAS[(size_t)j]);
            first.AMP = &first.AMPV;
            SLICESOF[(size_t)MA] = j < 0 ? 0 : std::rotl(LISTSLICES[(size_t)j], SLICEONE[(size_t)MA]);
        }
    });

    // The pairs of each slice: the first-factor terms counted by list and slice, then each count
    // times the sizes of that list's parts.
    const size_t cells = S.POWERS.size() * KEYSLICES;
    const int parts = PARTSFOR(MECONE, PACKTERMSPERTHREAD);
    std::vector<int64_t> terms((size_t)parts * cells, 0);
    INPARTS(MECONE, parts, [&](int T, int32_t FROM, int32_t TO) {
        int64_t *n = terms.data() + (size_t)T * cells;
        for (int32_t MA = FROM; MA < TO; ++MA) {
            const int j = S.LISTOF[(size_t)MA];
            if (j >= 0) ++n[(size_t)j * KEYSLICES + (size_t)SLICEONE[(size_t)MA]];
        }
    });
    for (int t = 1; t < parts; ++t)
        for (size_t c = 0; c < cells; ++c) terms[c] += terms[(size_t)t * cells + c];
    int64_t load[KEYSLICES] = {};
    for (size_t j = 0; j < S.POWERS.size(); ++j)
        for (int a = 0; a < KEYSLICES; ++a) {
            const int64_t c = terms[j * KEYSLICES + (size_t)a];
            if (c == 0) continue;
            for (int r = 0; r < KEYSLICES; ++r)
                load[(a + r) % KEYSLICES] += c * (int64_t)SLICELISTS[j * KEYSLICES + (size_t)r].SIZE;
        }
    ORDERSLICES(load);
}

void ENTEROLDS(TKEYTABLE &TABLE, const int32_t *AT, int32_t N)
{
    // The slots of the terms further on fetched while these go in: in a table of the high degrees each
    // old key's slot is a miss, most of the walk's time before its first pair.
    // Each key and hash formed once, kept in a ring until its term goes in.
    constexpr int32_t AHEAD = 16;
    TKEYWORDS key[AHEAD];
    uint64_t hash[AHEAD];
    const auto position = [&](int32_t I) { return AT != nullptr ? AT[I] : I + 1; };
    const auto ahead = [&](int32_t I) {
        TKEYWORDS &k = key[I % AHEAD];
        k = KEYWORDS(ROWTRE[position(I)]);
        k.B |= KEYINUSE;
        hash[I % AHEAD] = KEYHASH(k.A, k.B);
        KEYTABLEPREFETCH(TABLE, hash[I % AHEAD]);
    };
    for (int32_t i = 0; i < std::min(N, AHEAD); ++i) ahead(i);
    for (int32_t i = 0; i < N; ++i) {
        const int32_t k = position(i);
        const TKEYWORDS kw = key[i % AHEAD];
        const uint64_t h = hash[i % AHEAD];
        if (i + AHEAD < N) ahead(i + AHEAD);
        KEYTABLEOLD(TABLE, kw.A, kw.B, h, k, ROWTRE[k].AMP);
    }
}

void OPENSLICE(const TPACKMUL &S, int R)
{
    TKEYTABLE &table = SLICETABLES[(size_t)R]->TABLE;
    const int32_t olds = OLDFROM[R + 1] - OLDFROM[R];
    // A slice holds a share of the new keys; its table grows if the share is more.
    KEYTABLEOPEN(table, (uint32_t)olds, (uint32_t)std::min<int64_t>(2 * S.PAIRS / KEYSLICES, SLICEKEYSAHEAD), true);
    ENTEROLDS(table, OLDLIST.data() + OLDFROM[R], olds);
}
