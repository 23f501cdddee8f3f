// Term and series arithmetic: term keys and canonical form, the term product by the product-to-sum
// rules, and the series product with the amplitude cut.
#include "algebra/UnRowMul.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "algebra/keyindex.h"
#include "algebra/unrowtmu.h"
#include "store/UnRowLow.h"
#include "store/unallvar.h"
#include "store/unfaults.h"
#include "text/unconsol.h"
#include "text/ungetida.h"

bool PLAINPRODUCT = false;

bool BOOCOMPAIR(const TROWVAR &X, const TROWVAR &E)
{
    return X.NPA == E.NPA && X.NPB == E.NPB;
}

bool BOOCOMPARE(const TROWVAR &X, const TROWVAR &E)
{
    if (X.FCS != E.FCS) return false;
    if (!BOOCOMPAIR(X, E)) return false;
    for (int i = 1; i <= NUMSEL; ++i)
        if (X.MEC[i] != E.MEC[i]) return false;
    for (int i = 1; i <= MAXARG; ++i)
        if (X.MAR[i] != E.MAR[i]) return false;
    return true;
}

void TOPOSITIVEA(TROWVAR &X)
{
    for (int i = 1; i <= MAXARG; ++i) {
        if (X.MAR[i] > 0) return;
        if (X.MAR[i] < 0) {
            for (int j = i; j <= MAXARG; ++j) X.MAR[j] = TOI8(-X.MAR[j]);
            if (X.FCS == 'S') AMPFACTOR(-1.0L, X.AMP);
            return;
        }
    }
}

void THENEXTTERM(TROWVAR X)
{
    if (KEYINDEXLIVE())
        KEYINDEXACCUMULATE(KEYWORDS(X), X.AMP);
    else
        NEXTTERMEM(X, MECTRE, ROWTRE);
}

void AMPFACTOR(long double C, long double &A)
{
    A = A * C;
}

void AMPLMULTS(long double A, long double B, long double &C)
{
    C = A * B;
}

bool BOOMAXSUM(const TROWVAR &A, const TROWVAR &B)
{
    // Summed into a signed byte in this order, every partial sum range-checked.
    int8_t s = 0;
    for (int i = 1; i <= 4; ++i) {
        s = TOI8(s + A.MEC[i]);
        s = TOI8(s + B.MEC[i]);
    }
    return s <= MAXSUM;
}

void POWERPARM(const TROWVAR &A, const TROWVAR &B, TROWVAR &C)
{
    C.NPA = A.NPA;
    C.NPB = A.NPB;
    for (int i = 1; i <= NUMSEL; ++i) C.MEC[i] = TOI8(A.MEC[i] + B.MEC[i]);
}

void FORSINORCOS(const TROWVAR &X, const TROWVAR &Y, long double &A, long double &B, char &C)
{
    B = A;
    if (X.FCS == Y.FCS) {
        // cos x cos y = 1/2 cos(x-y) + 1/2 cos(x+y); sin x sin y = 1/2 cos(x-y) - 1/2 cos(x+y)
        C = 'C';
        if (X.FCS == 'S') AMPFACTOR(-1.0L, B);
    } else {
        // sin x cos y = 1/2 sin(x-y) + 1/2 sin(x+y); cos x sin y = -1/2 sin(x-y) + 1/2 sin(x+y)
        C = 'S';
        if (X.FCS == 'C') AMPFACTOR(-1.0L, A);
    }
}

void TOMULTROW(TROWVAR UA, TROWVAR UB)
{
    TROWVAR X = RECNUL;
    AMPLMULTS(UA.AMP, UB.AMP, X.AMP);
    // The floor applies to the full product, before halving.
    if (std::fabs(X.AMP) < PRODFLOOR || !BOOMAXSUM(UA, UB)) return;
    AMPFACTOR(0.5L, X.AMP);
    POWERPARM(UA, UB, X);
    long double B;
    FORSINORCOS(UA, UB, X.AMP, B, X.FCS);
    // Difference term first, so that a new difference key lands ahead of the sum key.
    for (int j = 1; j <= MAXARG; ++j) X.MAR[j] = TOI8(UA.MAR[j] - UB.MAR[j]);
    TOPOSITIVEA(X);
    THENEXTTERM(X);
    X.AMP = B;
    for (int j = 1; j <= MAXARG; ++j) X.MAR[j] = TOI8(UA.MAR[j] + UB.MAR[j]);
    TOPOSITIVEA(X);
    THENEXTTERM(X);
}

namespace {

// Total power of e, s, e', s' of one term, and the sum of their magnitudes.
inline int TERMPOWER(const TROWVAR &T)
{
    return T.MEC[1] + T.MEC[2] + T.MEC[3] + T.MEC[4];
}
inline int TERMSPREAD(const TROWVAR &T)
{
    return std::abs(T.MEC[1]) + std::abs(T.MEC[2]) + std::abs(T.MEC[3]) + std::abs(T.MEC[4]);
}

// The second factor's positions grouped by total power: for the J-th smallest power P[J], list J
// holds, in ascending order, every position whose power is at most P[J]. A first-factor term of
// power p then walks only the list of the largest P[J] <= MAXSUM - p: every pair it skips has a
// total power above MAXSUM and would yield nothing. The lists are filled once the terms are packed.
struct TPOWERLISTS {
    std::vector<int> P;
    std::vector<std::vector<int32_t>> POS;
    // The list each first-factor position walks, -1 for none.
    std::vector<int> OF;
};
TPOWERLISTS POWERLISTS;

void BUILDPOWERLISTS()
{
    std::vector<int> &P = POWERLISTS.P;
    P.clear();
    for (int32_t MB = 1; MB <= MECTWO; ++MB) {
        int p = TERMPOWER(ROWTWO[MB]);
        bool seen = false;
        for (int q : P) seen = seen || q == p;
        if (!seen) P.push_back(p);
    }
    std::sort(P.begin(), P.end());
    if (POWERLISTS.POS.size() < P.size()) POWERLISTS.POS.resize(P.size());
    for (size_t j = 0; j < P.size(); ++j) POWERLISTS.POS[j].clear();
    for (int32_t MB = 1; MB <= MECTWO; ++MB) {
        int p = TERMPOWER(ROWTWO[MB]);
        for (size_t j = 0; j < P.size(); ++j)
            if (p <= P[j]) POWERLISTS.POS[j].push_back(MB);
    }
}

inline int POWERLIST(int32_t MA)
{
    return POWERLISTS.OF[MA];
}

// True when no partial sum of the total power of any pair can leave the signed byte, so that a pair
// skipped for its power would not have stopped the run in BOOMAXSUM either.
bool POWERSKIPSAFE()
{
    int a = 0, b = 0;
    for (int32_t MA = 1; MA <= MECONE; ++MA) a = std::max(a, TERMSPREAD(ROWONE[MA]));
    for (int32_t MB = 1; MB <= MECTWO; ++MB) b = std::max(b, TERMSPREAD(ROWTWO[MB]));
    return a + b <= 127;
}

// The progress line; out of line, so that the test after every pair stays small.
[[gnu::noinline]] void PROGRESSLINE(int32_t MA, int32_t MB)
{
    CONLINE("  " + std::to_string(MA) + " * " + std::to_string(MB) + " = " + std::to_string(MECTRE) +
            "   term by term");
}

struct TPROGRESS {
    TTICKREADER TICKS;
    uint32_t LA = TICKS.LAST;
    // Reads the tick counter after a pair: true when more than 30000 ms have passed since the start
    // or the last line, which the caller then prints with PROGRESSLINE.
    bool DUE()
    {
        // A reading that is not renewed equals the one before it, which gave no line or set LA.
        if (!TICKS.RENEWS()) return false;
        uint32_t LB = TICKS.LAST;
        // Unsigned difference: the 32-bit counter may wrap between two readings.
        if (__builtin_expect((uint32_t)(LB - LA) > 30000u, 0)) {
            LA = LB;
            return true;
        }
        return false;
    }
    void PAIRDONE(int32_t MA, int32_t MB)
    {
        if (DUE()) PROGRESSLINE(MA, MB);
    }
};

// Every pair, in the order of the definition: ROWONE outside, ROWTWO inside.
void VISITALLPAIRS(long double AM, TPROGRESS &progress)
{
    for (int32_t MA = 1; MA <= MECONE; ++MA) {
        TROWVAR UA = ROWONE[MA];
        AMPFACTOR(AM, UA.AMP);
        for (int32_t MB = 1; MB <= MECTWO; ++MB) {
            TROWVAR UB = ROWTWO[MB];
            if (UA.NPA == UB.NPA && UA.NPB == UB.NPB) TOMULTROW(UA, UB);
            progress.PAIRDONE(MA, MB);
        }
    }
}

// The six powers or multipliers of a term as six signed bytes in the low 48 bits of a word, added,
// subtracted and negated lane by lane without carries between lanes; OV collects signed overflow.
constexpr uint64_t LANES = 0x0000FFFFFFFFFFFFull;
constexpr uint64_t SIGNS = 0x0000808080808080ull;
constexpr uint64_t MAGNITUDES = 0x00007F7F7F7F7F7Full;

inline uint64_t LANEADD(uint64_t a, uint64_t b, uint64_t &OV)
{
    uint64_t s = ((a & MAGNITUDES) + (b & MAGNITUDES)) ^ ((a ^ b) & SIGNS);
    OV |= ~(a ^ b) & (a ^ s) & SIGNS;
    return s;
}

inline uint64_t LANESUB(uint64_t a, uint64_t b, uint64_t &OV)
{
    uint64_t d = ((a | SIGNS) - (b & MAGNITUDES)) ^ ((a ^ ~b) & SIGNS);
    OV |= (a ^ b) & (a ^ d) & SIGNS;
    return d;
}

// The canonical form of multipliers M: negated when the first non-zero lane is negative.
inline uint64_t LANECANON(uint64_t M, bool &FLIP, uint64_t &OV)
{
    FLIP = false;
    if (M == 0) return M;
    FLIP = (M >> (std::countr_zero(M) & ~7)) & 0x80;
    return FLIP ? LANESUB(0, M, OV) : M;
}

// A factor term as the pair loop reads it: the amplitude (scaled by AM for the first factor) and
// its key words (powers and tags; multipliers and type).
struct TPACKED {
    TAMP AMP;  // whole, or split when the index is
    uint64_t A;
    uint64_t B;
};

// The first factor in its order, and the second once for every power list, so that the walk over a
// list reads its terms one after another rather than scattered over the series.
std::vector<TPACKED> PACKONE, PACKTWO;
std::vector<std::vector<TPACKED>> PACKLISTS;

// The lanes of W (low 48 bits) plus 64 each, modulo 256, without carries between lanes.
inline uint64_t LANEBIAS(uint64_t W)
{
    return ((W & MAGNITUDES) + 0x0000404040404040ull) ^ (W & SIGNS);
}

// Signed-byte lanes within -63..63: no sum or difference of two leaves -126..126, so the lanes need
// no overflow test and every negation is exact. Then each biased lane lies in 1..127: its top bit
// clear, and set once 127 is added.
bool SMALLLANES(const TPACKED &T)
{
    for (uint64_t w : {T.A, T.B}) {
        const uint64_t b = LANEBIAS(w);
        if ((b & SIGNS) != 0 || ((b + MAGNITUDES) & SIGNS) != SIGNS) return false;
    }
    return true;
}

// The biased exponent of an extended value, its sign left out: the value is below 2^(E - 16382) in
// magnitude, and E is 32767 for one that is not finite.
inline int EXPONENTOF(const long double &V)
{
    uint16_t e;
    std::memcpy(&e, reinterpret_cast<const char *>(&V) + 8, 2);
    return e & 0x7FFF;
}

// Packs the series, amplitudes whole; true when all its lanes are small. MOSTEXP and LEASTEXP: the
// largest EXPONENTOF of an amplitude, and the smallest of one not zero.
bool PACKROW(std::vector<TPACKED> &PK, int32_t ME, const TROWPTR &RO, long double AM, int &MOSTEXP, int &LEASTEXP)
{
    PK.resize((size_t)ME + 1);
    bool small = true;
    MOSTEXP = 0;
    LEASTEXP = 0x7FFF;
    const bool unit = AM == 1.0L;
    for (int32_t k = 1; k <= ME; ++k) {
        const TROWVAR &T = RO[k];
        TKEYWORDS key = KEYWORDS(T);
        TPACKED &pk = PK[k];
        pk.A = key.A;
        pk.B = key.B;
        // Times 1 changes no bit of any value, so it is left out, and the amplitude moved as bytes.
        if (unit) {
            std::memcpy(&pk.AMP.EXT, &T.AMP, sizeof pk.AMP.EXT);
        } else {
            long double amp = T.AMP;
            AMPFACTOR(AM, amp);
            pk.AMP.EXT = amp;
        }
        // The short way tells the types apart by one bit.
        small = small && SMALLLANES(pk) && (T.FCS == 'C' || T.FCS == 'S');
        const int e = EXPONENTOF(pk.AMP.EXT);
        uint64_t mantissa;
        std::memcpy(&mantissa, &pk.AMP.EXT, 8);
        MOSTEXP = std::max(MOSTEXP, e);
        if (mantissa != 0) LEASTEXP = std::min(LEASTEXP, e);
    }
    return small;
}

// Signed-byte lanes within -63..63 moved to 1..127 by adding 64 to each: the lanes of two such words
// then add up without a carry between lanes, and a difference is a sum with the other word's lanes
// negated (LANES128 minus the word). The sum of two biased lanes, its top bit flipped (LANEUNBIAS),
// is the signed byte of the sum.
constexpr uint64_t LANES128 = 0x0000808080808080ull;
inline uint64_t LANEUNBIAS(uint64_t SUM)
{
    return SUM ^ SIGNS;
}

void BIASLANES(TPACKED &T)
{
    T.A = LANEBIAS(T.A) | (T.A & ~LANES);
    T.B = LANEBIAS(T.B) | (T.B & ~LANES);
}

// The total power of e, s, e', s' from a packed powers word.
inline int PACKEDPOWER(uint64_t A)
{
    return (int8_t)A + (int8_t)(A >> 8) + (int8_t)(A >> 16) + (int8_t)(A >> 24);
}

// The list each first-factor term walks, from its packed term (raw lanes), looked up by its total
// power (-512..508) in a table counted once for the product.
void ASSIGNPOWERLISTS()
{
    const std::vector<int> &P = POWERLISTS.P;
    static int LISTOFPOWER[1024];
    for (int p = -512; p < 512; ++p) {
        int j = -1;
        for (int q : P) j += q <= MAXSUM - p;
        LISTOFPOWER[p + 512] = j;
    }
    POWERLISTS.OF.resize((size_t)MECONE + 1);
    for (int32_t MA = 1; MA <= MECONE; ++MA) POWERLISTS.OF[MA] = LISTOFPOWER[PACKEDPOWER(PACKONE[MA].A) + 512];
}

// Both factors packed and the second laid out along its power lists; true when all lanes are small,
// and then the lanes are biased. EXPS: MOSTEXP and LEASTEXP of PACKROW, for the first factor, then
// the second.
bool PACKFACTORS(long double AM, int EXPS[4])
{
    const bool smallone = PACKROW(PACKONE, MECONE, ROWONE, AM, EXPS[0], EXPS[1]);
    const bool smalltwo = PACKROW(PACKTWO, MECTWO, ROWTWO, 1.0L, EXPS[2], EXPS[3]);
    const bool small = smallone && smalltwo;
    ASSIGNPOWERLISTS();
    if (small) {
        for (int32_t MA = 1; MA <= MECONE; ++MA) BIASLANES(PACKONE[MA]);
        for (int32_t MB = 1; MB <= MECTWO; ++MB) BIASLANES(PACKTWO[MB]);
    }
    const size_t lists = POWERLISTS.P.size();
    if (PACKLISTS.size() < lists) PACKLISTS.resize(lists);
    for (size_t j = 0; j < lists; ++j) {
        PACKLISTS[j].clear();
        for (int32_t MB : POWERLISTS.POS[j]) PACKLISTS[j].push_back(PACKTWO[MB]);
    }
    return small;
}

// Pairs on their way into the index: up to a batch of them is formed first, keys only, with the
// slots of both product terms fetched while the next pairs are formed; then the batch is applied
// strictly in the order it was formed, each pair with the amplitude operations of TOMULTROW in its
// order, difference term before sum term. Whatever reads ROWTRE (a progress line, TOMULTROW) comes
// after the batch is applied.
struct TBATCH {
    static constexpr int SIZE = 64;
    struct {
        const TAMP *AA, *AB;  // the amplitudes of the two factor terms, split as the index
        uint64_t POWERS;             // key word A of both product terms
        uint64_t D, S;               // key words B, with KEYINUSE, of the difference and sum terms
        uint64_t HD, HS;             // their hashes
        uint64_t NEG;                // bit 0: the difference term's amplitude negated; bit 1: the sum term's
    } T[SIZE];

    // N, the count of pairs in the batch, is kept by the caller, so that it can live in a register.
    // D and S with KEYINUSE.
    void ADDKEYED(int &N, const TAMP *AA, const TAMP *AB, uint64_t POWERS, uint64_t D, uint64_t S,
                  uint64_t NEG)
    {
        const uint64_t hd = KEYHASH(POWERS, D), hs = KEYHASH(POWERS, S);
        KEYINDEXPREFETCH(hd);
        KEYINDEXPREFETCH(hs);
        T[N] = {AA, AB, POWERS, D, S, hd, hs, NEG};
        ++N;
    }
    // Applies the N pairs and empties the batch.
    void APPLY(int &N)
    {
        if (KEYSPLIT)
            APPLYAS<true>(N);
        else
            APPLYAS<false>(N);
        N = 0;
    }
    template <bool SPLIT>
    void APPLYAS(int N)
    {
        for (int i = 0; i < N; ++i) {
            const auto &t = T[i];
            long double P;
            AMPLMULTS(AMPVALUE<SPLIT>(*t.AA), AMPVALUE<SPLIT>(*t.AB), P);
            // The floor applies to the full product, before halving.
            if (std::fabs(P) < PRODFLOOR) continue;
            AMPFACTOR(0.5L, P);
            long double B = P;
            if (t.NEG & 1) AMPFACTOR(-1.0L, P);
            if (t.NEG & 2) AMPFACTOR(-1.0L, B);
            KEYINDEXAPPLY<SPLIT>(t.POWERS, t.D, t.HD, P);
            KEYINDEXAPPLY<SPLIT>(t.POWERS, t.S, t.HS, B);
        }
    }
};

// The product-to-sum rule on the types FA and FB (in byte 6 of a word): the type word of both
// product terms, with KEYINUSE; the signs of their amplitudes (bit 0: the difference term negated,
// bit 1: the sum term); and the bits of those signs that turn again with negated multipliers. Cos
// cos and sin sin give cosines, sin sin subtracting the sum term; sin cos and cos sin give sines,
// cos sin subtracting the difference term, and a sine whose multipliers were negated changes sign.
struct TPAIRTYPE {
    uint64_t TYPE, NEG, FLIPS;
};
inline TPAIRTYPE PAIRTYPE(uint64_t FA, uint64_t FB)
{
    constexpr uint64_t COS = (uint64_t)'C' << 48, SIN = (uint64_t)'S' << 48;
    if (FA == FB) return {COS | KEYINUSE, FA == SIN ? 2u : 0u, 0};
    return {SIN | KEYINUSE, FA == COS ? 1u : 0u, 3};
}

// TOMULTROW on packed terms of equal tags within the order, with the same result; only the bytes
// are handled a word at a time, and the amplitudes later, when the batch is applied. Negating by -1
// is exact, so two negations of one amplitude are none. A pair whose powers or multipliers leave
// the signed byte goes through TOMULTROW itself, which stops the run there or, below the floor,
// passes over the pair.
void FORMPAIR(const TPACKED &UA, const TPACKED &UB, int32_t MA, int32_t MB, TBATCH &batch, int &N)
{
    uint64_t OV = 0;
    const uint64_t powers = LANEADD(UA.A & LANES, UB.A & LANES, OV) | (UA.A & ~LANES);
    bool flipd, flips;
    const uint64_t d = LANECANON(LANESUB(UA.B & LANES, UB.B & LANES, OV), flipd, OV);
    const uint64_t s = LANECANON(LANEADD(UA.B & LANES, UB.B & LANES, OV), flips, OV);
    if (OV != 0) {
        batch.APPLY(N);
        TROWVAR X = ROWONE[MA];
        X.AMP = KEYSPLIT ? AMPVALUE<true>(UA.AMP) : AMPVALUE<false>(UA.AMP);
        TOMULTROW(X, ROWTWO[MB]);
        return;
    }
    const TPAIRTYPE t = PAIRTYPE(UA.B & ~LANES, UB.B & ~LANES);
    const uint64_t neg = t.NEG ^ (t.FLIPS & ((uint64_t)flipd | (uint64_t)flips << 1));
    batch.ADDKEYED(N, &UA.AMP, &UB.AMP, powers, d | t.TYPE, s | t.TYPE, neg);
}

// Which of the two types, from a word with the type in byte 6: 'C' and 'S' differ in bit 4 alone.
inline int TYPEBIT(uint64_t W)
{
    return (int)(W >> 52) & 1;
}

// FORMPAIR for biased lanes, which need no overflow test; what depends on the first factor's term
// alone is worked out once for all its pairs.
struct TFIRSTTERM {
    const TAMP *AMP;
    uint64_t TAGS;            // NPA and NPB
    uint64_t POWERS;          // biased powers
    uint64_t MULT, NEGMULT;   // biased multipliers, and the same negated
    // PAIRTYPE by the type of the second factor's term (TYPEBIT), field by field.
    uint64_t TYPE[2], NEG[2], FLIPS[2];

    explicit TFIRSTTERM(const TPACKED &UA)
    {
        constexpr uint64_t COS = (uint64_t)'C' << 48, SIN = (uint64_t)'S' << 48;
        AMP = &UA.AMP;
        TAGS = UA.A & ~LANES;
        POWERS = UA.A & LANES;
        MULT = UA.B & LANES;
        NEGMULT = LANES128 - MULT;
        for (uint64_t fb : {COS, SIN}) {
            const TPAIRTYPE t = PAIRTYPE(UA.B & ~LANES, fb);
            const int i = TYPEBIT(fb);
            TYPE[i] = t.TYPE;
            NEG[i] = t.NEG;
            FLIPS[i] = t.FLIPS;
        }
    }
};

// The first non-zero lane of M negative; all lanes zero, the bit past them stops the count.
inline uint64_t LANEFLIP(uint64_t M)
{
    return (M >> (std::countr_zero(M | 1ull << 48) & ~7) >> 7) & 1;
}

inline void FORMSMALLPAIR(const TFIRSTTERM &UA, const TPACKED &UB, TBATCH &batch, int &N)
{
    const uint64_t powers = LANEUNBIAS(UA.POWERS + (UB.A & LANES)) | UA.TAGS;
    const uint64_t mb = UB.B & LANES, nb = LANES128 - mb;
    const uint64_t d = LANEUNBIAS(UA.MULT + nb), s = LANEUNBIAS(UA.MULT + mb);
    const uint64_t flipd = LANEFLIP(d), flips = LANEFLIP(s);
    const uint64_t dcanon = flipd ? LANEUNBIAS(UA.NEGMULT + mb) : d;
    const uint64_t scanon = flips ? LANEUNBIAS(UA.NEGMULT + nb) : s;
    const int t = TYPEBIT(UB.B);
    const uint64_t neg = UA.NEG[t] ^ (UA.FLIPS[t] & (flipd | flips << 1));
    batch.ADDKEYED(N, UA.AMP, &UB.AMP, powers, dcanon | UA.TYPE[t], scanon | UA.TYPE[t], neg);
}

template <bool SMALL>
void VISITPACKED(TPROGRESS &progress)
{
    TBATCH batch;
    int N = 0;
    for (int32_t MA = 1; MA <= MECONE; ++MA) {
        const TPACKED &UA = PACKONE[MA];
        const int j = POWERLIST(MA);
        if (j < 0) continue;
        const TFIRSTTERM first(UA);
        const uint64_t tags = UA.A >> 48;
        const TPACKED *list = PACKLISTS[j].data();
        const size_t n = PACKLISTS[j].size();
        const int32_t *pos = POWERLISTS.POS[j].data();
        for (size_t k = 0; k < n; ++k) {
            const TPACKED &UB = list[k];
            if ((UB.A >> 48) == tags) {
                if (SMALL)
                    FORMSMALLPAIR(first, UB, batch, N);
                else
                    FORMPAIR(UA, UB, MA, pos[k], batch, N);
            }
            if (N == TBATCH::SIZE) batch.APPLY(N);
            if (progress.DUE()) {
                batch.APPLY(N);
                PROGRESSLINE(MA, pos[k]);
            }
        }
    }
    batch.APPLY(N);
}

// The pairs each first-factor term walks, in all.
int64_t PAIRSWALKED()
{
    int64_t pairs = 0;
    for (int32_t MA = 1; MA <= MECONE; ++MA) {
        const int j = POWERLIST(MA);
        if (j >= 0) pairs += (int64_t)POWERLISTS.POS[j].size();
    }
    return pairs;
}

// Split amplitudes stay exact, in the factors and in the index, through a product whose factors'
// amplitudes are zero or within 2^-900..2^900 (EXPS as of PACKFACTORS).
bool SPLITSAFE(const int EXPS[4], int64_t PAIRS)
{
    for (int f = 0; f < 4; f += 2)
        if (EXPS[f] > 16382 + 900 || EXPS[f + 1] < 16383 - 900) return false;
    // A bound on every product term.
    const long double most = std::ldexp(1.0L, EXPS[0] - 16382 + EXPS[2] - 16382 - 1);
    return KEYSPLITSAFE(most, 2 * PAIRS);
}

// The factors' amplitudes split, as the index holds its sums.
void SPLITFACTORS()
{
    for (int32_t MA = 1; MA <= MECONE; ++MA) SETAMP<true>(PACKONE[MA].AMP, PACKONE[MA].AMP.EXT);
    for (size_t j = 0; j < POWERLISTS.P.size(); ++j)
        for (TPACKED &t : PACKLISTS[j]) SETAMP<true>(t.AMP, t.AMP.EXT);
}

// The same order, leaving out only the pairs beyond the truncation order. The index has room for two
// new terms a pair, up to as many as ROWTRE holds.
void VISITADMISSIBLEPAIRS(long double AM, TPROGRESS &progress)
{
    BUILDPOWERLISTS();
    int exps[4];
    const bool small = PACKFACTORS(AM, exps);
    const int64_t pairs = PAIRSWALKED();
    KEYINDEXSCOPE index((int32_t)std::min<int64_t>(2 * pairs, INT32_MAX), SPLITSAFE(exps, pairs));
    if (KEYSPLIT) SPLITFACTORS();
    if (small)
        VISITPACKED<true>(progress);
    else
        VISITPACKED<false>(progress);
}

} // namespace

void MULTFORROW(long double AM)
{
    TPROGRESS progress;
    if (PLAINPRODUCT) {
        VISITALLPAIRS(AM, progress);
    } else if (POWERSKIPSAFE()) {
        VISITADMISSIBLEPAIRS(AM, progress);
    } else {
        KEYINDEXSCOPE index;
        VISITALLPAIRS(AM, progress);
    }
    FORAMPNUL();
    CONLINE("to multiply  " + std::to_string(MECONE) + " terms * " + std::to_string(MECTWO) +
            " terms = " + std::to_string(MECTRE) + " terms" + "  power = " + std::to_string(MAXSUM));
}

void FORAMPNUL()
{
    ROWROOM(ROWAUX, MECTRE);
    MECAUX = 0;
    for (int32_t M = 1; M <= MECTRE; ++M) {
        if (std::fabs(ROWTRE[M].AMP) > AMPLIM) {
            MECAUX = MECAUX + 1;
            ROWAUX[MECAUX] = ROWTRE[M];
        }
    }
    if (MECAUX < MECTRE) LOWERAUX(3);
}
