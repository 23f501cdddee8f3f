// The packed series product: MULTFORROW's fast path, on one thread or divided among key owners.
#include "algebra/packmul.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "algebra/UnRowMul.h"
#include "store/unallvar.h"
#include "store/unfaults.h"
#include "store/unthreads.h"

namespace {

// The six powers or multipliers of a term as six bytes in the low 48 bits of a word. Biased by 64, a
// lane v of -63..63 holds v + 64 in 1..127: two such lanes add up to 2..254 with no carry into the next
// lane, a lane negated is 128 minus it (LANES128 minus the word), and a sum of two biased lanes with
// its top bit flipped (LANEUNBIAS) is the signed byte of the sum.
constexpr uint64_t LANES = 0x0000FFFFFFFFFFFFull;
constexpr uint64_t SIGNS = 0x0000808080808080ull;
constexpr uint64_t MAGNITUDES = 0x00007F7F7F7F7F7Full;
constexpr uint64_t LANES128 = SIGNS;

// The lanes of W (low 48 bits) plus 64 each, modulo 256, without carries between lanes.
inline uint64_t LANEBIAS(uint64_t W)
{
    return ((W & MAGNITUDES) + 0x0000404040404040ull) ^ (W & SIGNS);
}
inline uint64_t LANEUNBIAS(uint64_t SUM)
{
    return SUM ^ SIGNS;
}
// The first non-zero lane of unbiased M negative (1) or not (0); all lanes zero, the bit past them
// stops the count.
inline uint64_t LANEFLIP(uint64_t M)
{
    return (M >> (std::countr_zero(M | 1ull << 48) & ~7) >> 7) & 1;
}

// Lanes of an unbiased word within -SMALLLANE..SMALLLANE: biased, each then lies in 1..127, its top
// bit clear, and set once 127 is added.
static_assert(SMALLLANE == 63, "the lane test below is written for lanes biased by 64");
inline bool SMALLWORD(uint64_t W)
{
    const uint64_t b = LANEBIAS(W);
    return (b & SIGNS) == 0 && ((b + MAGNITUDES) & SIGNS) == SIGNS;
}

// The total power, and the sum of the magnitudes of the powers, of e, s, e', s' of a key word A.
inline int WORDPOWER(uint64_t A)
{
    return (int8_t)A + (int8_t)(A >> 8) + (int8_t)(A >> 16) + (int8_t)(A >> 24);
}
inline int WORDSPREAD(uint64_t A)
{
    return std::abs((int8_t)A) + std::abs((int8_t)(A >> 8)) + std::abs((int8_t)(A >> 16)) + std::abs((int8_t)(A >> 24));
}

// Packs the series (ME, RO) into PK[1..ME], amplitudes times AM and whole (split once all fit); false
// when a term breaks precondition 1, 2 or 4. POWER: the total power of each term; MOST: the largest
// amplitude magnitude; SPREAD: the largest spread of the powers.
bool PACKROW(std::vector<TPACKED> &PK, std::vector<int> &POWER, int32_t ME, const TROWPTR &RO, long double AM,
             long double &MOST, int &SPREAD)
{
    PK.resize((size_t)ME + 1);
    POWER.resize((size_t)ME + 1);
    MOST = 0;
    SPREAD = 0;
    const bool unit = AM == 1.0L;
    for (int32_t k = 1; k <= ME; ++k) {
        const TROWVAR &T = RO[k];
        const TKEYWORDS key = KEYWORDS(T);
        if (!SMALLWORD(key.A) || !SMALLWORD(key.B) || (T.FCS != 'C' && T.FCS != 'S')) return false;
        TPACKED &pk = PK[(size_t)k];
        pk.A = LANEBIAS(key.A) | (key.A & ~LANES);
        pk.B = LANEBIAS(key.B) | (key.B & ~LANES);
        long double amp = T.AMP;
        // Times 1 changes no bit of any value, so it is left out.
        if (!unit) AMPFACTOR(AM, amp);
        pk.AMP.EXT = amp;
        if (!AMPWITHIN(amp, SPLITFACTORLOW, SPLITFACTORHIGH)) return false;
        MOST = std::max(MOST, std::fabs(amp));
        SPREAD = std::max(SPREAD, WORDSPREAD(key.A));
        POWER[(size_t)k] = WORDPOWER(key.A);
    }
    return true;
}

// The second factor packed, before it is laid out along the lists, and the powers of both factors.
std::vector<TPACKED> PACKTWO;
std::vector<int> POWERONE, POWERTWO;

void BUILDPOWERLISTS(TPACKMUL &S)
{
    std::vector<int> &P = S.POWERS;
    P.clear();
    for (int32_t MB = 1; MB <= MECTWO; ++MB) {
        const int p = POWERTWO[(size_t)MB];
        if (std::find(P.begin(), P.end(), p) == P.end()) P.push_back(p);
    }
    std::sort(P.begin(), P.end());
    const size_t lists = P.size();
    if (S.LIST.size() < lists) S.LIST.resize(lists);
    if (S.PACKLIST.size() < lists) S.PACKLIST.resize(lists);
    for (size_t j = 0; j < lists; ++j) {
        S.LIST[j].clear();
        S.PACKLIST[j].clear();
    }
    for (int32_t MB = 1; MB <= MECTWO; ++MB)
        for (size_t j = 0; j < lists; ++j)
            if (POWERTWO[(size_t)MB] <= P[j]) {
                S.LIST[j].push_back(MB);
                S.PACKLIST[j].push_back(PACKTWO[(size_t)MB]);
            }
}

} // namespace

bool PACKEDFITS(TPACKMUL &S, long double AM)
{
    long double mostone, mosttwo;
    int spreadone, spreadtwo;
    if (!PACKROW(S.PACKONE, POWERONE, MECONE, ROWONE, AM, mostone, spreadone)) return false;
    if (!PACKROW(PACKTWO, POWERTWO, MECTWO, ROWTWO, 1.0L, mosttwo, spreadtwo)) return false;
    if (spreadone + spreadtwo > POWERSPREADMOST) return false;

    // The list of each first-factor term: the largest power P[J] with P[J] + p <= MAXSUM, looked up
    // by the term's total power p in a table worked out once.
    BUILDPOWERLISTS(S);
    constexpr int most = 4 * SMALLLANE;
    int listofpower[2 * most + 1];
    for (int p = -most; p <= most; ++p) {
        int j = -1;
        for (int q : S.POWERS) j += q <= MAXSUM - p;
        listofpower[p + most] = j;
    }
    S.LISTOF.resize((size_t)MECONE + 1);
    S.PAIRS = 0;
    for (int32_t MA = 1; MA <= MECONE; ++MA) {
        const int j = listofpower[POWERONE[(size_t)MA] + most];
        S.LISTOF[(size_t)MA] = j;
        if (j >= 0) S.PAIRS += (int64_t)S.LIST[(size_t)j].size();
    }
    // Every product term is at most the product of the largest amplitudes.
    if (!KEYSPLITSAFE(mostone * mosttwo, 2 * S.PAIRS)) return false;

    // All fit: the amplitudes split.
    for (int32_t MA = 1; MA <= MECONE; ++MA) SETAMP<true>(S.PACKONE[(size_t)MA].AMP, S.PACKONE[(size_t)MA].AMP.EXT);
    for (size_t j = 0; j < S.POWERS.size(); ++j)
        for (TPACKED &t : S.PACKLIST[j]) SETAMP<true>(t.AMP, t.AMP.EXT);
    return true;
}

int64_t OWNERPAIRS = PAIRSPEROWNER;

int PACKEDOWNERS(int64_t PAIRS)
{
    return (int)std::clamp<int64_t>(PAIRS / std::max<int64_t>(OWNERPAIRS, 1), 1, std::max(THREADCOUNT, 1));
}

namespace {

// Which of the two types, from a word with the type in byte 6: 'C' and 'S' differ in bit 4 alone.
inline int TYPEBIT(uint64_t W)
{
    return (int)(W >> 52) & 1;
}

// What depends on the first factor's term alone, worked out once for all its pairs. The
// product-to-sum rule by the type of the second factor's term (TYPEBIT): the type word of both product
// terms, with KEYINUSE; the signs of their amplitudes (bit 0: the difference term negated, bit 1: the
// sum term); and the bits of those signs that turn again with negated multipliers. Cos cos and sin sin
// give cosines, sin sin subtracting the sum term; sin cos and cos sin give sines, cos sin subtracting
// the difference term, and a sine whose multipliers were negated changes sign.
struct TFIRSTTERM {
    const TAMP *AMP;
    uint64_t TAGS;            // NPA and NPB
    uint64_t POWERS;          // biased powers
    uint64_t MULT, NEGMULT;   // biased multipliers, and the same negated
    uint64_t TYPE[2], NEG[2], FLIPS[2];

    explicit TFIRSTTERM(const TPACKED &UA)
    {
        constexpr uint64_t COS = (uint64_t)'C' << 48, SIN = (uint64_t)'S' << 48;
        AMP = &UA.AMP;
        TAGS = UA.A & ~LANES;
        POWERS = UA.A & LANES;
        MULT = UA.B & LANES;
        NEGMULT = LANES128 - MULT;
        const uint64_t fa = UA.B & ~LANES;
        for (uint64_t fb : {COS, SIN}) {
            const int i = TYPEBIT(fb);
            TYPE[i] = (fa == fb ? COS : SIN) | KEYINUSE;
            NEG[i] = fa == fb ? (fa == SIN ? 2u : 0u) : (fa == COS ? 1u : 0u);
            FLIPS[i] = fa == fb ? 0u : 3u;
        }
    }
};

// Pairs on their way into the table: up to a batch of them is formed first, keys only, with the
// slots of the product terms fetched while the next pairs are formed; then the batch is applied
// strictly in the order it was formed, each pair with the amplitude operations of TOMULTROW in its
// order, difference term before sum term.
struct TBATCH {
    static constexpr int SIZE = 64;
    struct {
        const TAMP *AA, *AB;  // the amplitudes of the two factor terms
        uint64_t POWERS;      // key word A of both product terms
        uint64_t D, S;        // key words B, with KEYINUSE, of the difference and sum terms
        uint64_t HD, HS;      // their hashes
        uint32_t NEG;         // bit 0: the difference term's amplitude negated; bit 1: the sum term's
        uint32_t OWN;         // bit 0: the difference term goes to this table; bit 1: the sum term
        uint64_t AT;          // the pair's place: the first factor's position, the list index, 0
    } T[SIZE];

    // Applies the N pairs into TABLE and empties the batch.
    void APPLY(int &N, TKEYTABLE &TABLE)
    {
        for (int i = 0; i < N; ++i) {
            const auto &t = T[i];
            long double P;
            AMPLMULTS(AMPVALUE<true>(*t.AA), AMPVALUE<true>(*t.AB), P);
            // The floor applies to the full product, before halving.
            if (std::fabs(P) < PRODFLOOR) continue;
            AMPFACTOR(0.5L, P);
            long double B = P;
            if (t.NEG & 1) AMPFACTOR(-1.0L, P);
            if (t.NEG & 2) AMPFACTOR(-1.0L, B);
            if (t.OWN & 1) KEYTABLEADD<true>(TABLE, t.POWERS, t.D, t.HD, P, t.AT);
            if (t.OWN & 2) KEYTABLEADD<true>(TABLE, t.POWERS, t.S, t.HS, B, t.AT | 1);
        }
        N = 0;
    }
};

// One table per owner, kept from product to product (clean outside it), and the count of new keys
// each owner has published for the progress line.
struct alignas(64) TOWNER {
    TKEYTABLE TABLE;
    std::atomic<int64_t> NEWKEYS{0};
};
std::vector<std::unique_ptr<TOWNER>> OWNERS;

// What the owners of one product share.
struct TWALK {
    const TPACKMUL *S;
    int OWNERS;
    int32_t BASE;
    TPROGRESS *PROGRESS;
};

// The count of ROWTRE as far as the owners have come, for the progress line.
int32_t COUNTSOFAR(const TWALK &W)
{
    int64_t n = W.BASE;
    for (int t = 0; t < W.OWNERS; ++t) n += OWNERS[(size_t)t]->NEWKEYS.load(std::memory_order_relaxed);
    return (int32_t)std::min<int64_t>(n, INT32_MAX);
}

// Owner T of W.OWNERS: its table opened over the keys of ROWTRE that it owns, then every pair in
// the defined order, keeping the contributions to its own keys. ROUTED: more than one owner.
template <bool ROUTED>
void OWNERWALK(const TWALK &W, int T)
{
    const TPACKMUL &S = *W.S;
    TOWNER &owner = *OWNERS[(size_t)T];
    TKEYTABLE &table = owner.TABLE;
    const uint32_t n = (uint32_t)W.OWNERS;
    KEYTABLEOPEN(table, (uint32_t)W.BASE / n, (uint32_t)std::min<int64_t>(2 * S.PAIRS / n, INT32_MAX), true);
    for (int32_t k = 1; k <= W.BASE; ++k) {
        const TROWVAR &X = ROWTRE[k];
        TKEYWORDS key = KEYWORDS(X);
        key.B |= KEYINUSE;
        const uint64_t h = KEYHASH(key.A, key.B);
        if (!ROUTED || KEYOWNER(h, n) == (uint32_t)T) KEYTABLEOLD(table, key.A, key.B, h, k, X.AMP);
    }
    owner.NEWKEYS.store(0, std::memory_order_relaxed);
    TPROGRESS *progress = T == 0 ? W.PROGRESS : nullptr;

    TBATCH batch;
    int N = 0;
    auto apply = [&] {
        batch.APPLY(N, table);
        if (ROUTED) owner.NEWKEYS.store((int64_t)(table.SLOTOF.size() - table.OLD), std::memory_order_relaxed);
    };
    for (int32_t MA = 1; MA <= MECONE; ++MA) {
        const int j = S.LISTOF[MA];
        if (j < 0) continue;
        TASKAT = (uint64_t)MA;
        const TFIRSTTERM UA(S.PACKONE[MA]);
        const uint64_t tags = UA.TAGS >> 48;
        const TPACKED *list = S.PACKLIST[j].data();
        const size_t count = S.PACKLIST[j].size();
        for (size_t k = 0; k < count; ++k) {
            const TPACKED &UB = list[k];
            if ((UB.A >> 48) == tags) {
                const uint64_t powers = LANEUNBIAS(UA.POWERS + (UB.A & LANES)) | UA.TAGS;
                const uint64_t mb = UB.B & LANES, nb = LANES128 - mb;
                const uint64_t d = LANEUNBIAS(UA.MULT + nb), s = LANEUNBIAS(UA.MULT + mb);
                const uint64_t flipd = LANEFLIP(d), flips = LANEFLIP(s);
                const uint64_t dcanon = flipd ? LANEUNBIAS(UA.NEGMULT + mb) : d;
                const uint64_t scanon = flips ? LANEUNBIAS(UA.NEGMULT + nb) : s;
                const int t = TYPEBIT(UB.B);
                const uint64_t D = dcanon | UA.TYPE[t], SK = scanon | UA.TYPE[t];
                const uint64_t hd = KEYHASH(powers, D), hs = KEYHASH(powers, SK);
                uint32_t own = 3;
                if (ROUTED) own = (uint32_t)(KEYOWNER(hd, n) == (uint32_t)T) | (uint32_t)(KEYOWNER(hs, n) == (uint32_t)T) << 1;
                if (own != 0) {
                    if (own & 1) KEYTABLEPREFETCH(table, hd);
                    if (own & 2) KEYTABLEPREFETCH(table, hs);
                    const uint32_t neg = (uint32_t)(UA.NEG[t] ^ (UA.FLIPS[t] & (flipd | flips << 1)));
                    batch.T[N] = {UA.AMP, &UB.AMP, powers, D, SK, hd, hs, neg, own,
                                  (uint64_t)MA << 32 | (uint64_t)k << 1};
                    if (++N == TBATCH::SIZE) apply();
                }
            }
            if (progress != nullptr && progress->DUE()) {
                apply();
                PROGRESSLINE(MA, S.LIST[j][k], COUNTSOFAR(W));
            }
        }
    }
    apply();
}

void OWNERTASK(void *CTX, int T)
{
    OWNERWALK<true>(*static_cast<const TWALK *>(CTX), T);
}

// The new keys of all owners in the order of their first arrival: (owner, entry), merged by AT.
std::vector<uint64_t> NEWORDER;

void MERGENEW(int OWNERSN)
{
    NEWORDER.clear();
    std::vector<uint32_t> head((size_t)OWNERSN);
    for (int t = 0; t < OWNERSN; ++t) head[(size_t)t] = OWNERS[(size_t)t]->TABLE.OLD;
    for (;;) {
        int best = -1;
        uint64_t at = 0;
        for (int t = 0; t < OWNERSN; ++t) {
            const TKEYTABLE &tb = OWNERS[(size_t)t]->TABLE;
            if (head[(size_t)t] < tb.AT.size() && (best < 0 || tb.AT[head[(size_t)t]] < at)) {
                best = t;
                at = tb.AT[head[(size_t)t]];
            }
        }
        if (best < 0) return;
        NEWORDER.push_back((uint64_t)best << 32 | head[(size_t)best]++);
    }
}

struct TWRITE {
    int OWNERS;
    int32_t BASE;
};

// Task T: the old terms of owner T's table, then its share of the new terms.
void WRITETASK(void *CTX, int T)
{
    const TWRITE &w = *static_cast<const TWRITE *>(CTX);
    KEYTABLEWRITEOLD(OWNERS[(size_t)T]->TABLE);
    const size_t n = NEWORDER.size(), from = n * (size_t)T / (size_t)w.OWNERS,
                 to = n * (size_t)(T + 1) / (size_t)w.OWNERS;
    for (size_t i = from; i < to; ++i)
        KEYTABLEWRITENEW(OWNERS[NEWORDER[i] >> 32]->TABLE, (uint32_t)NEWORDER[i], w.BASE + 1 + (int32_t)i);
}

void CLEARTASK(void *, int T)
{
    KEYTABLECLEAR(OWNERS[(size_t)T]->TABLE);
}

} // namespace

void PACKEDMULTIPLY(const TPACKMUL &S, TPROGRESS &PROGRESS)
{
    const int n = PACKEDOWNERS(S.PAIRS);
    while ((int)OWNERS.size() < n) OWNERS.push_back(std::make_unique<TOWNER>());
    const TWALK walk{&S, n, MECTRE, &PROGRESS};
    if (n == 1)
        OWNERWALK<false>(walk, 0);
    else
        RUNTASKS(n, OWNERTASK, (void *)&walk);

    int32_t count = MECTRE;
    for (int t = 0; t < n; ++t) {
        const TKEYTABLE &tb = OWNERS[(size_t)t]->TABLE;
        count = ADD32(count, TOI32((long long)(tb.SLOTOF.size() - tb.OLD)));
    }
    ROWROOM(ROWTRE, count);
    if (n == 1) {
        TKEYTABLE &tb = OWNERS[0]->TABLE;
        KEYTABLEWRITEOLD(tb);
        KEYTABLEWRITENEWALL(tb, MECTRE + 1);
        KEYTABLECLEAR(tb);
    } else {
        MERGENEW(n);
        const TWRITE w{n, MECTRE};
        RUNTASKS(n, WRITETASK, (void *)&w);
        RUNTASKS(n, CLEARTASK, nullptr);
    }
    MECTRE = count;
}
