// The packed series product: MULTFORROW's fast path, on one thread or divided among key owners.
#include "algebra/packmul.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "algebra/UnRowMul.h"
#include "store/unallvar.h"
#include "runtime/unfaults.h"
#include "runtime/unthreads.h"

namespace {

// The properties the product rests on, checked where DISTURB_PROPERTIES is defined (the sanitizer
// build) at every pair: in the others the checks are not compiled.
#if defined(DISTURB_PROPERTIES)
constexpr bool PROPERTIES = true;
#else
constexpr bool PROPERTIES = false;
#endif
void PROPERTY(bool HOLDS, const char *WHAT, const TSRCLOC &L = TSRCLOC::current())
{
    if (!HOLDS) FAULTAT(L, std::string("the packed product's property fails: ") + WHAT);
}

// The six powers or multipliers of a term as six bytes in the low 48 bits of a word. Packed, each lane
// v holds v + BIAS, its bias, which differs between the two factors. Within a lane, the biases of the
// two factors add up to 128 and each is at least the largest magnitude of the lane in its factor,
// while the two magnitudes add up to at most 127 (PACKEDFITS sees to it): so every biased lane, and
// its negation 2 BIAS minus it, lies in 0..255, the sum of two lies in 1..255 (a + b + 128, as
// |a + b| <= 127), so no lane carries into the next, and the sum with its top bit flipped
// (LANEUNBIAS) is the signed byte of a + b. Most products have every lane within -63..63, and then
// both biases are 64 (NARROWBIAS); a product with wider lanes has its own.
constexpr uint64_t LANES = 0x0000FFFFFFFFFFFFull;
constexpr uint64_t SIGNS = 0x0000808080808080ull;
constexpr uint64_t MAGNITUDES = 0x00007F7F7F7F7F7Full;
constexpr int NARROWBIAS = 64;
constexpr uint64_t NARROWBIASES = 0x0000404040404040ull;
static_assert(NARROWBIASES == (SIGNS >> 1), "the narrow bias is half of 128 in every lane");

// The lanes of W (low 48 bits) plus 64 each, modulo 256, without carries between lanes.
inline uint64_t LANEBIAS(uint64_t W)
{
    return ((W & MAGNITUDES) + NARROWBIASES) ^ (W & SIGNS);
}
inline uint64_t LANEUNBIAS(uint64_t SUM)
{
    return SUM ^ SIGNS;
}
// The lanes of X plus those of Y, each modulo 256, without carries between lanes.
inline uint64_t LANEADD(uint64_t X, uint64_t Y)
{
    return ((X & MAGNITUDES) + (Y & MAGNITUDES)) ^ ((X ^ Y) & SIGNS);
}

// Lanes of an unbiased word within -SMALLLANE..SMALLLANE: biased, each then lies in 1..127, its top
// bit clear, and set once 127 is added.
static_assert(SMALLLANE == NARROWBIAS - 1, "the lane test below is written for lanes biased by 64");
inline bool SMALLWORD(uint64_t W)
{
    const uint64_t b = LANEBIAS(W);
    return (b & SIGNS) == 0 && ((b + MAGNITUDES) & SIGNS) == SIGNS;
}

// The sign test of a pair's difference or sum term: SUM holds a + 128 in each lane, for the lanes a
// of that term. Its first non-zero lane is negative when, lane by lane from lane 0, SUM comes before
// 128 in every lane; with the bytes reversed that is one comparison of words.
constexpr uint64_t SIGNSREVERSED = 0x8080808080800000ull;
static_assert(SIGNSREVERSED == __builtin_bswap64(SIGNS), "the lanes of 128, bytes reversed");
inline bool FIRSTNEGATIVE(uint64_t SUM)
{
    return __builtin_bswap64(SUM) < SIGNSREVERSED;
}

// The doubled biases of the multiplier lanes of the product under way, 2 BIAS in each lane: a biased
// lane negated is its factor's word minus it.
struct TLANEBIAS {
    uint64_t NEGONE = SIGNS, NEGTWO = SIGNS;
};
TLANEBIAS LANEBIASES;

// The total power, and the sum of the magnitudes of the powers, of e, s, e', s' of a key word A.
inline int WORDPOWER(uint64_t A)
{
    return (int8_t)A + (int8_t)(A >> 8) + (int8_t)(A >> 16) + (int8_t)(A >> 24);
}
inline int WORDSPREAD(uint64_t A)
{
    return std::abs((int8_t)A) + std::abs((int8_t)(A >> 8)) + std::abs((int8_t)(A >> 16)) + std::abs((int8_t)(A >> 24));
}

// The exponent field (sign cleared) and the mantissa of an extended value, read as integers: the
// packing below tests every amplitude of both factors, where x87 loads and compares would cost more
// than the test. The x87 layout is asserted beside the term type.
inline void EXTBITS(const long double &V, uint32_t &E, uint64_t &M)
{
    uint16_t top;
    std::memcpy(&M, &V, 8);
    std::memcpy(&top, reinterpret_cast<const char *>(&V) + 8, 2);
    E = top & 0x7FFFu;
}

// SPLITFACTORLOW and SPLITFACTORHIGH as powers of two, for the test on the bits.
constexpr int FACTOREXP = 900;
static_assert(SPLITFACTORLOW == 0x1p-900L && SPLITFACTORHIGH == 0x1p900L, "FACTOREXP follows the split thresholds");

// AMPWITHIN(V, SPLITFACTORLOW, SPLITFACTORHIGH) on the bits E, M of V: zero, or a normal value
// m 2^x with 1 <= m < 2 and -900 <= x, and x < 900 or V exactly 2^900.
inline bool FACTORWITHIN(uint32_t E, uint64_t M)
{
    if (E == 0 && M == 0) return true;
    const int x = (int)E - 16383;
    if (E == 0x7FFF || (M >> 63) == 0 || x < -FACTOREXP || x > FACTOREXP) return false;
    return x < FACTOREXP || M == 1ull << 63;
}

// The slice of a key: a linear form of its six powers modulo SLICES. The powers of a product term
// are the sums of its factors' powers, so its slice is the sum of theirs modulo SLICES: known before
// the pair is formed, and shared by the difference and the sum term.
constexpr int SLICES = 64;
// The weights spread the pairs of a product evenly, so that no slice holds much more than a
// thread's share: in the products of 100000 pairs or more of the default run and of the runs with
// every order raised by 2, 4 and 6, the fullest slice holds 3 to 4 % of the pairs. (With 1, 5, 17, 29
// for e, s, e', s' it held up to 11 %: the many pairs of equal e + e' and s, s' met in one slice
// every 4 steps of e.) The powers of a and a' are the same in all terms of a factor.
constexpr int SLICEWEIGHT[6] = {29, 1, 62, 23, 41, 53};

// The slice of the powers in the low 48 bits of key word A. Its property: a linear form modulo
// SLICES, so that the slice of a product term is the sum of its factors' slices modulo SLICES.
inline int SLICEOF(uint64_t A)
{
    int s = 0;
    for (int i = 0; i < 6; ++i) s += SLICEWEIGHT[i] * (int8_t)(A >> (8 * i));
    return ((s % SLICES) + SLICES) % SLICES;
}
static_assert(SLICES == KEYSLICES && (SLICES & (SLICES - 1)) == 0, "a power of two, so that a sum of slices is masked");

// The slices of the terms of both factors, found while they are packed.
TWORK<int> SLICEONE, SLICETWO;

// Terms a thread takes at least when a series is packed or split on several.
constexpr int32_t PACKTERMSPERTHREAD = 4096;

// What packing a range of terms found.
// The total power of a term is four lanes of -63..63: -252..252, counted at POWERINDEX + power.
constexpr int POWERINDEX = 4 * SMALLLANE;
struct TPACKED1 {
    bool FITS = true;
    bool WIDE = false;  // a lane outside -63..63 (precondition 1)
    uint32_t MOSTE = 0;
    uint64_t MOSTM = 0;
    int32_t MOST = 0;
    int SPREAD = 0;
    int32_t BYPOWER[2 * POWERINDEX + 1] = {};
};

// Packs terms FROM..TO-1 of RO into PK, amplitudes times AM and split; stops at a term that breaks
// precondition 1, 2 or 4. POWER: the total power of each term; SLICE: its slice, for a product on
// slices (found here, in the pass that reads the terms anyway).
void PACKRANGE(TPACKED *PK, int *POWER, int *SLICE, const TROWPTR &RO, int32_t FROM, int32_t TO, long double AM,
               TPACKED1 &R)
{
    const bool unit = AM == 1.0L;
    for (int32_t k = FROM; k < TO; ++k) {
        const TROWVAR &T = RO[k];
        const TKEYWORDS key = KEYWORDS(T);
        if (T.FCS != 'C' && T.FCS != 'S') {
            R.FITS = false;
            return;
        }
        // A wide lane is biased by 64 too, modulo 256, and biased again once the product's biases
        // are known (WIDENLANES); the powers of e, s, e', s' stay narrow.
        if (__builtin_expect(!SMALLWORD(key.A) || !SMALLWORD(key.B), 0)) {
            R.WIDE = true;
            if (!SMALLWORD(key.A & 0xFFFFFFFFull)) {
                R.FITS = false;
                return;
            }
        }
        TPACKED &pk = PK[k];
        pk.A = LANEBIAS(key.A) | (key.A & ~LANES);
        pk.B = LANEBIAS(key.B) | (key.B & ~LANES);
        // Times 1 changes no bit of any value, so it is left out and the amplitude moved as bytes.
        if (unit) {
            std::memcpy(&pk.AMP.EXT, &T.AMP, sizeof pk.AMP.EXT);
        } else {
            TASKAT = (uint64_t)k;
            long double amp = T.AMP;
            AMPFACTOR(AM, amp);
            pk.AMP.EXT = amp;
        }
        uint32_t e;
        uint64_t m;
        EXTBITS(pk.AMP.EXT, e, m);
        if (!FACTORWITHIN(e, m)) {
            R.FITS = false;
            return;
        }
        // Split as the tables hold the sums, in the same pass: exact, as the value is within range
        // (and of no use if another term or test fails, when the factor is not taken this way).
        SETAMP<true>(pk.AMP, pk.AMP.EXT);
        // The largest magnitude by its bits: for normal values (E, M) orders as the magnitude does.
        if (e > R.MOSTE || (e == R.MOSTE && m > R.MOSTM)) {
            R.MOSTE = e;
            R.MOSTM = m;
            R.MOST = k;
        }
        R.SPREAD = std::max(R.SPREAD, WORDSPREAD(key.A));
        POWER[k] = WORDPOWER(key.A);
        SLICE[k] = SLICEOF(key.A);
        ++R.BYPOWER[POWER[k] + POWERINDEX];
    }
}

// Packs the series (ME, RO) into PK[1..ME]; false when a term breaks precondition 1, 2 or 4. MOST:
// the largest amplitude magnitude; SPREAD: the largest spread of the powers; BYPOWER: the terms of
// each total power, at POWERINDEX + power.
bool PACKROW(TWORK<TPACKED> &PK, TWORK<int> &POWER, TWORK<int> &SLICE, int32_t ME, const TROWPTR &RO, long double AM,
             long double &MOST, int &SPREAD, bool &WIDE, int32_t *BYPOWER)
{
    PK.ROOMFOR((size_t)ME + 1);
    POWER.ROOMFOR((size_t)ME + 1);
    SLICE.ROOMFOR((size_t)ME + 1);
    const int n = PARTSFOR(ME, PACKTERMSPERTHREAD);
    std::vector<TPACKED1> part((size_t)n);
    INPARTS(ME, n, [&](int T, int32_t FROM, int32_t TO) {
        PACKRANGE(PK.data(), POWER.data(), SLICE.data(), RO, FROM, TO, AM, part[(size_t)T]);
    });
    std::fill(BYPOWER, BYPOWER + 2 * POWERINDEX + 1, 0);
    TPACKED1 all;
    for (int t = 0; t < n; ++t) {
        const TPACKED1 &r = part[(size_t)t];
        if (!r.FITS) return false;
        if (r.MOST != 0 && (r.MOSTE > all.MOSTE || (r.MOSTE == all.MOSTE && r.MOSTM > all.MOSTM))) {
            all.MOSTE = r.MOSTE;
            all.MOSTM = r.MOSTM;
            all.MOST = r.MOST;
        }
        all.SPREAD = std::max(all.SPREAD, r.SPREAD);
        all.WIDE = all.WIDE || r.WIDE;
        for (int p = 0; p <= 2 * POWERINDEX; ++p) BYPOWER[p] += r.BYPOWER[p];
    }
    MOST = all.MOST == 0 ? 0.0L : std::fabs(AMPVALUE<true>(PK[(size_t)all.MOST].AMP));
    SPREAD = all.SPREAD;
    WIDE = all.WIDE;
    return true;
}

// The second factor packed, before it is laid out along the lists, and the powers of both factors.
TWORK<TPACKED> PACKTWO;
TWORK<int> POWERONE, POWERTWO;

// The distinct total powers of the second factor, ascending, and the size of each list, from its
// terms counted by power.
void FINDPOWERS(TPACKMUL &S, const int32_t *BYPOWER, std::vector<int32_t> &SIZES)
{
    std::vector<int> &P = S.POWERS;
    P.clear();
    SIZES.clear();
    S.LISTOFTWO.assign(2 * POWERINDEX + 1, -1);
    int32_t sofar = 0;
    for (int p = -POWERINDEX; p <= POWERINDEX; ++p) {
        if (BYPOWER[p + POWERINDEX] == 0) continue;
        sofar += BYPOWER[p + POWERINDEX];
        S.LISTOFTWO[(size_t)(p + POWERINDEX)] = (int)P.size();
        P.push_back(p);
        SIZES.push_back(sofar);
    }
}

// The largest magnitude of each lane of a factor's packed terms (lanes biased by 64): the six of
// word A in places 0..5, the six of word B in places 6..11.
using TLANEMOST = std::array<int, 12>;
TLANEMOST LANEMOST(const TPACKED *PK, int32_t ME)
{
    const int parts = PARTSFOR(ME, PACKTERMSPERTHREAD);
    std::vector<TLANEMOST> part((size_t)parts, TLANEMOST{});
    INPARTS(ME, parts, [&](int T, int32_t FROM, int32_t TO) {
        TLANEMOST &m = part[(size_t)T];
        for (int32_t k = FROM; k < TO; ++k)
            for (int i = 0; i < 6; ++i) {
                m[(size_t)i] = std::max(m[(size_t)i], std::abs((int8_t)(uint8_t)((PK[k].A >> (8 * i)) - NARROWBIAS)));
                m[(size_t)i + 6] = std::max(m[(size_t)i + 6], std::abs((int8_t)(uint8_t)((PK[k].B >> (8 * i)) - NARROWBIAS)));
            }
    });
    TLANEMOST all{};
    for (const TLANEMOST &m : part)
        for (size_t i = 0; i < all.size(); ++i) all[i] = std::max(all[i], m[i]);
    return all;
}

// Adds DELTA, lane by lane modulo 256, to the lanes of words A and B of the packed terms 1..ME.
void REBIAS(TPACKED *PK, int32_t ME, uint64_t DELTAA, uint64_t DELTAB)
{
    INPARTS(ME, PARTSFOR(ME, PACKTERMSPERTHREAD), [&](int, int32_t FROM, int32_t TO) {
        for (int32_t k = FROM; k < TO; ++k) {
            TPACKED &pk = PK[k];
            pk.A = LANEADD(pk.A & LANES, DELTAA) | (pk.A & ~LANES);
            pk.B = LANEADD(pk.B & LANES, DELTAB) | (pk.B & ~LANES);
        }
    });
}

// A product with a lane outside -63..63 (its factors packed with bias 64): false unless, lane by
// lane, the largest magnitudes of the two factors add up to at most 127 (precondition 1); else both
// factors biased again, each lane of the first by a bias of at least its magnitude there and that of
// the second by 128 minus it, and 64 where 64 will do.
bool WIDENLANES(TPACKMUL &S)
{
    const TLANEMOST one = LANEMOST(S.PACKONE.data(), MECONE), two = LANEMOST(PACKTWO.data(), MECTWO);
    uint64_t delta[2][2] = {}, neg[2] = {};
    for (int i = 0; i < 12; ++i) {
        const int a = one[(size_t)i], b = two[(size_t)i];
        if (a + b > WIDELANESUM) return false;
        // 1..127 keeps the doubled bias within a byte.
        const int bias = std::clamp(NARROWBIAS, std::max(a, 1), std::min(127, 128 - b));
        const int word = i / 6, shift = 8 * (i % 6);
        delta[0][word] |= (uint64_t)(uint8_t)(bias - NARROWBIAS) << shift;
        delta[1][word] |= (uint64_t)(uint8_t)(NARROWBIAS - bias) << shift;
        if (word == 1) {
            neg[0] |= (uint64_t)(2 * bias) << shift;
            neg[1] |= (uint64_t)(2 * (128 - bias)) << shift;
        }
    }
    REBIAS(S.PACKONE.data(), MECONE, delta[0][0], delta[0][1]);
    REBIAS(PACKTWO.data(), MECTWO, delta[1][0], delta[1][1]);
    LANEBIASES.NEGONE = neg[0];
    LANEBIASES.NEGTWO = neg[1];
    return true;
}

} // namespace

bool PACKEDFITS(TPACKMUL &S, long double AM)
{
    long double mostone, mosttwo;
    int spreadone, spreadtwo;
    bool wideone, widetwo;
    int32_t byone[2 * POWERINDEX + 1], bytwo[2 * POWERINDEX + 1];
    if (MECTWO >= 1 << 30) return false;
    if (!PACKROW(S.PACKONE, POWERONE, SLICEONE, MECONE, ROWONE, AM, mostone, spreadone, wideone, byone)) return false;
    if (!PACKROW(PACKTWO, POWERTWO, SLICETWO, MECTWO, ROWTWO, 1.0L, mosttwo, spreadtwo, widetwo, bytwo)) return false;
    if (spreadone + spreadtwo > POWERSPREADMOST) return false;

    // The list of each first-factor term: the largest power P[J] with P[J] + p <= MAXSUM, looked up
    // by the term's total power p in a table worked out once.
    std::vector<int32_t> sizes;
    FINDPOWERS(S, bytwo, sizes);
    // Walked down from the highest power, the list only grows.
    int listofpower[2 * POWERINDEX + 1];
    for (int p = POWERINDEX, j = -1; p >= -POWERINDEX; --p) {
        while (j + 1 < (int)S.POWERS.size() && S.POWERS[(size_t)(j + 1)] <= MAXSUM - p) ++j;
        listofpower[p + POWERINDEX] = j;
    }
    S.LISTOF.ROOMFOR((size_t)MECONE + 1);
    const int parts = PARTSFOR(MECONE, PACKTERMSPERTHREAD);
    std::vector<int64_t> pairs((size_t)parts, 0);
    INPARTS(MECONE, parts, [&](int T, int32_t FROM, int32_t TO) {
        for (int32_t MA = FROM; MA < TO; ++MA) {
            const int j = listofpower[POWERONE[(size_t)MA] + POWERINDEX];
            S.LISTOF[(size_t)MA] = j;
            if (j >= 0) pairs[(size_t)T] += sizes[(size_t)j];
        }
    });
    S.PAIRS = 0;
    for (int64_t p : pairs) S.PAIRS += p;
    // Every product term is at most the product of the largest amplitudes.
    if (!KEYSPLITSAFE(mostone * mosttwo, 2 * S.PAIRS)) return false;

    LANEBIASES = TLANEBIAS{};
    return !(wideone || widetwo) || WIDENLANES(S);
}

int64_t OWNERPAIRS = PAIRSPEROWNER;
#if defined(__x86_64__)
bool WIDEWALK = __builtin_cpu_supports("avx2");
#else
bool WIDEWALK = false;
#endif
int64_t SLICEDFROM = SLICEDPAIRS;
int64_t SPREADPAIRSPERTERM = SPREADPAIRS;

int KEYSLICE(uint64_t A)
{
    return SLICEOF(A);
}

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
// Sixty-four bytes, so that a slice's walk, which meets the terms it has pairs with here and there,
// reads each in one line; the amplitude is copied in for the same reason.
struct alignas(64) TFIRSTTERM {
    TAMP AMPV;
    const TAMP *AMP;          // the amplitude the pairs read: AMPV, or the packed term's own
    uint64_t A;               // biased powers, NPA and NPB: key word A as the pairs add to it
    uint64_t MULT;            // biased multipliers
    uint64_t TYPE[2];
    uint8_t NEG[2], FLIPS[2];

    TFIRSTTERM() = default;
    explicit TFIRSTTERM(const TPACKED &UA)
    {
        constexpr uint64_t COS = (uint64_t)'C' << 48, SIN = (uint64_t)'S' << 48;
        AMPV = UA.AMP;
        AMP = &UA.AMP;
        A = UA.A;
        MULT = UA.B & LANES;
        const uint64_t fa = UA.B & ~LANES;
        for (uint64_t fb : {COS, SIN}) {
            const int i = TYPEBIT(fb);
            TYPE[i] = (fa == fb ? COS : SIN) | KEYINUSE;
            NEG[i] = fa == fb ? (fa == SIN ? 2u : 0u) : (fa == COS ? 1u : 0u);
            FLIPS[i] = fa == fb ? 0u : 3u;
        }
    }
};
static_assert(sizeof(TFIRSTTERM) == 64, "a first-factor term fills one line");

// One pair into TABLE: the amplitude operations of TOMULTROW in their order, difference term before
// sum term (ATNEG as in TBATCH).
[[gnu::always_inline]] inline void APPLYPAIR(TKEYTABLE &TABLE, uint64_t POWERS, uint64_t D, uint64_t S, uint64_t HD,
                                             uint64_t HS, uint64_t ATNEG, const TAMP &AA, const TAMP &AB)
{
    long double P;
    AMPLMULTS(AMPVALUE<true>(AA), AMPVALUE<true>(AB), P);
    // The floor applies to the full product, before halving.
    if (std::fabs(P) < PRODFLOOR) return;
    AMPFACTOR(0.5L, P);
    long double B = P;
    if (ATNEG & 1) AMPFACTOR(-1.0L, P);
    if (ATNEG & 2) AMPFACTOR(-1.0L, B);
    KEYTABLEADD<true>(TABLE, POWERS, D, HD, P, ATNEG & ~3ull);
    KEYTABLEADD<true>(TABLE, POWERS, S, HS, B, (ATNEG & ~3ull) | 1);
}

// Pairs on their way into the table: up to a batch of them is formed first, keys only, with the
// slots of the product terms fetched while the next pairs are formed; then the batch is applied
// strictly in the order it was formed, each pair with the amplitude operations of TOMULTROW in its
// order, difference term before sum term.
struct TBATCH {
    static constexpr int SIZE = 64;
    // Each field of the pairs in an array of its own, so that four pairs formed side by side go in
    // with one store a field; room for four more than SIZE, as four go in before the count is tested.
    static constexpr int ROOM = SIZE + 4;
    alignas(32) uint64_t POWERS[ROOM];  // key word A of both product terms
    alignas(32) uint64_t D[ROOM];       // key words B, with KEYINUSE, of the difference and sum terms
    alignas(32) uint64_t S[ROOM];
    alignas(32) uint64_t HD[ROOM];      // their hashes
    alignas(32) uint64_t HS[ROOM];
    // The pair's place (the first factor's position in bits 32 up, the list index from bit 2) and,
    // in bits 0 and 1, whether the difference and the sum term's amplitudes are negated. The places of
    // the two terms, the word with bits 0 and 1 cleared and the same plus 1, keep the pair order,
    // difference before sum.
    alignas(32) uint64_t ATNEG[ROOM];
    alignas(32) const TAMP *AA[ROOM];   // the amplitudes of the two factor terms
    alignas(32) const TAMP *AB[ROOM];

    // Applies the N pairs into TABLE and empties the batch.
    void APPLY(int &N, TKEYTABLE &TABLE)
    {
        for (int i = 0; i < N; ++i) APPLYPAIR(TABLE, POWERS[i], D[i], S[i], HD[i], HS[i], ATNEG[i], *AA[i], *AB[i]);
        N = 0;
    }
};

// The pair formed: both product terms' keys, their hashes and signs, as TOMULTROW would form them.
struct TPAIRKEYS {
    uint64_t POWERS, D, S, HD, HS;
    uint32_t NEG;
};

// NA: the first factor term's multipliers negated (its doubled biases minus them); NEGTWO: the
// doubled biases of the second factor.
inline TPAIRKEYS FORMPAIR(const TFIRSTTERM &UA, uint64_t NA, uint64_t NEGTWO, const TPACKED &UB)
{
    // The biased lanes add without a carry out of the low 48 bits, so the tags above stay as they are.
    const uint64_t powers = LANEUNBIAS(UA.A + (UB.A & LANES));
    const uint64_t mb = UB.B & LANES, nb = NEGTWO - mb;
    const uint64_t dsum = UA.MULT + nb, ssum = UA.MULT + mb;
    const uint64_t flipd = FIRSTNEGATIVE(dsum), flips = FIRSTNEGATIVE(ssum);
    const uint64_t dcanon = LANEUNBIAS(flipd ? NA + mb : dsum);
    const uint64_t scanon = LANEUNBIAS(flips ? NA + nb : ssum);
    const int t = TYPEBIT(UB.B);
    const uint64_t D = dcanon | UA.TYPE[t], S = scanon | UA.TYPE[t];
    return {powers, D, S, KEYHASH(powers, D), KEYHASH(powers, S),
            (uint32_t)(UA.NEG[t] ^ (UA.FLIPS[t] & (flipd | flips << 1)))};
}

// The property the pair's keys rest on (the lanes add without carries, the sign test reads the sums):
// the keys of the pair of ROWONE[MA] and ROWTWO[MB] are those TOMULTROW forms.
bool PLAINKEYS(int32_t MA, int32_t MB, const TPAIRKEYS &P)
{
    const TROWVAR &a = ROWONE[MA], &b = ROWTWO[MB];
    TROWVAR x = RECNUL;
    POWERPARM(a, b, x);
    x.FCS = a.FCS == b.FCS ? 'C' : 'S';
    for (int j = 1; j <= MAXARG; ++j) x.MAR[j] = TOI8(a.MAR[j] - b.MAR[j]);
    TOPOSITIVEA(x);
    const TKEYWORDS d = KEYWORDS(x);
    for (int j = 1; j <= MAXARG; ++j) x.MAR[j] = TOI8(a.MAR[j] + b.MAR[j]);
    TOPOSITIVEA(x);
    const TKEYWORDS s = KEYWORDS(x);
    return d.A == P.POWERS && (d.B | KEYINUSE) == P.D && (s.B | KEYINUSE) == P.S;
}

// The new keys a slice's table is first opened for.
constexpr int64_t SLICEKEYSAHEAD = 2048;

// A new key of a slice as the write reads it: the place of its first arrival, the key (B with
// KEYINUSE) and the summed amplitude, split as the table held it.
struct TNEWKEY {
    uint64_t AT, A, B;
    double HI, LO;
};

// The keys of one slice: its table, the count of new keys published for the progress line, and its
// new keys in the order of first arrival, copied out of the table by the thread that walked it, so
// that the write reads them in sequence.
struct alignas(64) TSLICE {
    TKEYTABLE TABLE;
    std::atomic<int64_t> NEWKEYS{0};
    std::vector<std::pair<uint64_t, uint32_t>> NEWAT;
    std::vector<TNEWKEY> NEW;
};
std::vector<std::unique_ptr<TSLICE>> SLICE;

// The slices that each first-factor term has pairs in, bit R for slice R: a slice's walk passes over
// the other terms on one word each.
TWORK<uint64_t> SLICESOF;
// The slices that the terms of each list fall in, by the list's place in S.POWERS.
std::vector<uint64_t> LISTSLICES;
// The first factor's terms as the pair loop reads them, formed once for all slices.
TWORK<TFIRSTTERM> FIRST;
// The positions of ROWTRE's terms by slice (OLDFROM[R] .. OLDFROM[R + 1] in OLDLIST), and the
// slices in the order they are handed out.
TWORK<int32_t> OLDLIST;
int32_t OLDFROM[SLICES + 1];
int ORDER[SLICES];

// The second factor's lists laid out in buckets: bucket J * GROUPS + G holds, in order, the terms of
// list J (power at most POWERS[J]) of group G (a slice, or 0 when the lists are whole), each with its
// position in the factor. Filled in two passes over parts of the factor, counting then placing, so
// that every bucket comes out in order whatever the number of threads.
struct TBUCKET {
    const TPACKED *TERMS;
    const int32_t *AT;
    int32_t SIZE;
};
// The buckets of one layout side by side in two arrays, bucket B from FROM[B] on, kept from product
// to product and grown to twice the room when too small, their entries left uninitialised: the
// placing pass writes every entry the walk reads. (A vector a bucket, grown as a vector grows, cleared
// and copied its entries on the calling thread, and freed its old arrays, for nothing.)
struct TLAYOUT {
    std::unique_ptr<TPACKED[]> TERMS;
    std::unique_ptr<int32_t[]> AT;
    size_t ROOM = 0;
    std::vector<size_t> FROM;
    TBUCKET operator[](size_t B) const
    {
        return {TERMS.get() + FROM[B], AT.get() + FROM[B], (int32_t)(FROM[B + 1] - FROM[B])};
    }
};
// The lists whole, for the walk on one table, and divided by slice: SUB[J * SLICES + R].
TLAYOUT LISTS, SUB;

void LAYOUT(TLAYOUT &L, const TPACKMUL &S, int GROUPS, const int *GROUPOF)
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
            for (size_t b = bucketof(MB); b < B; b += (size_t)GROUPS) {
                const size_t i = next[b]++;
                terms[i] = PACKTWO[(size_t)MB];
                place[i] = MB;
            }
    });
}

// What the threads of one product share.
struct TWALK {
    const TPACKMUL *S;
    int32_t BASE;
    TPROGRESS *PROGRESS;
    std::atomic<int> NEXT{0};
};

// The count of ROWTRE as far as the product has come, for the progress line.
int32_t COUNTSOFAR(const TWALK &W)
{
    int64_t n = W.BASE;
    for (const auto &s : SLICE) n += s->NEWKEYS.load(std::memory_order_relaxed);
    return (int32_t)std::min<int64_t>(n, INT32_MAX);
}

// The pairs of first-factor term MA with the second-factor terms of bucket L (from its FROM-th on),
// into TABLE through BATCH; the progress line, when PROGRESS is given, checked after every pair as on
// one thread. A pair's place is MA and the second term's position: in the order of the pairs, as a
// bucket is in order. On one table the places are never compared (new keys go in as they come), so
// they are left out (PLACES false) and the position looked up for the progress line alone.
template <bool PLACES>
[[gnu::always_inline]] inline void WALKLIST(const TWALK &W, int32_t MA, const TFIRSTTERM &UA, const TBUCKET &L,
                                            TBATCH &BATCH, int &N, TKEYTABLE &TABLE, std::atomic<int64_t> &NEWKEYS,
                                            TPROGRESS *PROGRESS, int32_t FROM = 0)
{
    const uint64_t tags = UA.A >> 48, na = LANEBIASES.NEGONE - UA.MULT, negtwo = LANEBIASES.NEGTWO;
    const TPACKED *terms = L.TERMS;
    const int32_t *place = L.AT;
    for (int32_t k = FROM; k < L.SIZE; ++k) {
        const TPACKED &UB = terms[k];
        const uint64_t at = PLACES ? (uint64_t)place[k] : 0;
        if ((UB.A >> 48) == tags) {
            const TPAIRKEYS p = FORMPAIR(UA, na, negtwo, UB);
            if constexpr (PROPERTIES) PROPERTY(PLAINKEYS(MA, place[k], p), "keys of a pair");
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
            if (++N == TBATCH::SIZE) BATCH.APPLY(N, TABLE);
        }
        if (PROGRESS != nullptr && PROGRESS->DUE()) {
            BATCH.APPLY(N, TABLE);
            NEWKEYS.store((int64_t)(TABLE.SLOTOF.size() - TABLE.OLD), std::memory_order_relaxed);
            PROGRESSLINE(MA, place[k], COUNTSOFAR(W));
        }
    }
}

#if defined(__x86_64__)

// Four lanes of 64 bits times the constant K (halves KLO, KHI), modulo 2^64, from the products of
// 32-bit halves that AVX2 has.
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i TIMES64(__m256i X, __m256i KLO, __m256i KHI)
{
    const __m256i lo = _mm256_mul_epu32(X, KLO);
    const __m256i cross = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(X, 32), KLO), _mm256_mul_epu32(X, KHI));
    return _mm256_add_epi64(lo, _mm256_slli_epi64(cross, 32));
}

[[gnu::target("avx2"), gnu::always_inline]] inline __m256i ALL64(uint64_t V)
{
    return _mm256_set1_epi64x((long long)V);
}
[[gnu::target("avx2"), gnu::always_inline]] inline void PUT64(uint64_t *TO, __m256i V)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(TO), V);
}

// For each set of four pairs, by which of them have equal tags: the 32-bit lanes that move the
// 64-bit lanes of those pairs to the front, in order.
struct TPACKLANES {
    alignas(32) int32_t LANE[16][8];
    constexpr TPACKLANES() : LANE{}
    {
        for (int m = 0; m < 16; ++m) {
            int n = 0;
            for (int j = 0; j < 4; ++j)
                if (m >> j & 1) {
                    LANE[m][2 * n] = 2 * j;
                    LANE[m][2 * n + 1] = 2 * j + 1;
                    ++n;
                }
        }
    }
};
constexpr TPACKLANES PACKLANES;

// WALKLIST with the second-factor terms four at a time, the four pairs formed side by side in the
// lanes of AVX2 words: the same operations as FORMPAIR on each, the same keys, hashes, signs and
// places, entered into the batch in the order of the pairs. The terms after the last four go one by
// one. The progress line is checked after every pair, as there, once the four are in the batch.
template <bool PLACES>
[[gnu::target("avx2"), gnu::always_inline]] inline void WALKLISTWIDE(const TWALK &W, int32_t MA, const TFIRSTTERM &UA,
                                                                    const TBUCKET &L, TBATCH &BATCH, int &N,
                                                                    TKEYTABLE &TABLE, std::atomic<int64_t> &NEWKEYS,
                                                                    TPROGRESS *PROGRESS)
{
    const __m256i tags = ALL64(UA.A >> 48), ua = ALL64(UA.A), mult = ALL64(UA.MULT);
    const __m256i na = ALL64(LANEBIASES.NEGONE - UA.MULT), negtwo = ALL64(LANEBIASES.NEGTWO);
    const __m256i signs = ALL64(SIGNS), lanes = ALL64(LANES), one = ALL64(1), two = ALL64(2);
    // FIRSTNEGATIVE by a signed comparison: the top bits of both sides flipped.
    const __m256i top = ALL64(1ull << 63), reversedsigns = ALL64(SIGNSREVERSED ^ (1ull << 63));
    const __m256i type0 = ALL64(UA.TYPE[0]), type1 = ALL64(UA.TYPE[1]);
    const __m256i neg0 = ALL64(UA.NEG[0]), neg1 = ALL64(UA.NEG[1]), flips0 = ALL64(UA.FLIPS[0]), flips1 = ALL64(UA.FLIPS[1]);
    const __m256i ma = ALL64((uint64_t)MA << 32), aa = ALL64((uint64_t)(uintptr_t)UA.AMP);
    // KEYHASH, lane by lane.
    const __m256i k1lo = ALL64(KEYHASHA & 0xFFFFFFFFu), k1hi = ALL64(KEYHASHA >> 32);
    const __m256i k2lo = ALL64(KEYHASHB & 0xFFFFFFFFu), k2hi = ALL64(KEYHASHB >> 32);
    // The bytes of each 64-bit lane reversed.
    const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,
                                             15, 14, 13, 12, 11, 10, 9, 8);
    const __m256i steps = _mm256_setr_epi64x(0, (long long)sizeof(TPACKED), 2 * (long long)sizeof(TPACKED),
                                             3 * (long long)sizeof(TPACKED));
    const TPACKED *terms = L.TERMS;
    const int32_t *place = L.AT;
    // The count of the batch in a register: stores into the batch might reach N, as far as the
    // compiler knows, so it would read N again after each.
    int n = N;
    int32_t k = 0;
    for (; k + 4 <= L.SIZE; k += 4) {
        // Words A and B of four terms: each term's pair of them, then the A's and the B's together.
        const __m128i *q = reinterpret_cast<const __m128i *>(&terms[k].A);
        constexpr size_t STRIDE = sizeof(TPACKED) / sizeof(__m128i);
        const __m256i t02 = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(q)), _mm_loadu_si128(q + 2 * STRIDE), 1);
        const __m256i t13 = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(q + STRIDE)), _mm_loadu_si128(q + 3 * STRIDE), 1);
        const __m256i ub = _mm256_unpacklo_epi64(t02, t13), vb = _mm256_unpackhi_epi64(t02, t13);
        const int mask = _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(_mm256_srli_epi64(ub, 48), tags)));
        if (mask != 0) {
            const __m256i powers = _mm256_xor_si256(_mm256_add_epi64(ua, _mm256_and_si256(ub, lanes)), signs);
            const __m256i mb = _mm256_and_si256(vb, lanes), nb = _mm256_sub_epi64(negtwo, mb);
            const __m256i dsum = _mm256_add_epi64(mult, nb), ssum = _mm256_add_epi64(mult, mb);
            const __m256i flipd = _mm256_cmpgt_epi64(reversedsigns, _mm256_xor_si256(_mm256_shuffle_epi8(dsum, reverse), top));
            const __m256i flips = _mm256_cmpgt_epi64(reversedsigns, _mm256_xor_si256(_mm256_shuffle_epi8(ssum, reverse), top));
            const __m256i dcanon = _mm256_xor_si256(_mm256_blendv_epi8(dsum, _mm256_add_epi64(na, mb), flipd), signs);
            const __m256i scanon = _mm256_xor_si256(_mm256_blendv_epi8(ssum, _mm256_add_epi64(na, nb), flips), signs);
            const __m256i sin = _mm256_cmpeq_epi64(_mm256_and_si256(_mm256_srli_epi64(vb, 52), one), one);
            const __m256i type = _mm256_blendv_epi8(type0, type1, sin);
            const __m256i D = _mm256_or_si256(dcanon, type), S = _mm256_or_si256(scanon, type);
            const __m256i turned = _mm256_or_si256(_mm256_and_si256(flipd, one), _mm256_and_si256(flips, two));
            const __m256i neg = _mm256_xor_si256(_mm256_blendv_epi8(neg0, neg1, sin),
                                                 _mm256_and_si256(_mm256_blendv_epi8(flips0, flips1, sin), turned));
            __m256i atneg = _mm256_or_si256(ma, neg);
            if constexpr (PLACES)
                atneg = _mm256_or_si256(atneg, _mm256_slli_epi64(_mm256_cvtepu32_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i *>(place + k))), 2));
            const __m256i pk = TIMES64(powers, k1lo, k1hi);
            __m256i hd = TIMES64(_mm256_xor_si256(pk, D), k2lo, k2hi), hs = TIMES64(_mm256_xor_si256(pk, S), k2lo, k2hi);
            __m256i ab = _mm256_add_epi64(ALL64((uint64_t)(uintptr_t)&terms[k].AMP), steps);
            __m256i pw = powers, dd = D, ss = S;
            if (mask != 15) {
                const __m256i to = _mm256_load_si256(reinterpret_cast<const __m256i *>(PACKLANES.LANE[mask]));
                pw = _mm256_permutevar8x32_epi32(pw, to);
                dd = _mm256_permutevar8x32_epi32(dd, to);
                ss = _mm256_permutevar8x32_epi32(ss, to);
                hd = _mm256_permutevar8x32_epi32(hd, to);
                hs = _mm256_permutevar8x32_epi32(hs, to);
                atneg = _mm256_permutevar8x32_epi32(atneg, to);
                ab = _mm256_permutevar8x32_epi32(ab, to);
            }
            PUT64(BATCH.POWERS + n, pw);
            PUT64(BATCH.D + n, dd);
            PUT64(BATCH.S + n, ss);
            PUT64(BATCH.HD + n, hd);
            PUT64(BATCH.HS + n, hs);
            PUT64(BATCH.ATNEG + n, atneg);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(BATCH.AA + n), aa);
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(BATCH.AB + n), ab);
            const int m = n + __builtin_popcount((unsigned)mask);
            for (int i = n; i < m; ++i) {
                KEYTABLEPREFETCH(TABLE, BATCH.HD[i]);
                KEYTABLEPREFETCH(TABLE, BATCH.HS[i]);
            }
            n = m;
            if (n >= TBATCH::SIZE) BATCH.APPLY(n, TABLE);
        }
        if (PROGRESS != nullptr)
            for (int j = 0; j < 4; ++j)
                if (PROGRESS->DUE()) {
                    BATCH.APPLY(n, TABLE);
                    NEWKEYS.store((int64_t)(TABLE.SLOTOF.size() - TABLE.OLD), std::memory_order_relaxed);
                    PROGRESSLINE(MA, place[k + j], COUNTSOFAR(W));
                }
    }
    N = n;
    WALKLIST<PLACES>(W, MA, UA, L, BATCH, N, TABLE, NEWKEYS, PROGRESS, k);
}

#endif

// The term at ROWTRE position K entered into TABLE as one the product adds to.
inline void ENTEROLD(TKEYTABLE &TABLE, int32_t K)
{
    const TROWVAR &X = ROWTRE[K];
    TKEYWORDS key = KEYWORDS(X);
    key.B |= KEYINUSE;
    KEYTABLEOLD(TABLE, key.A, key.B, KEYHASH(key.A, key.B), K, X.AMP);
}

// The pairs of the walk on one table: every first-factor term's list, in order. Twice, the same but
// for the list walk: the one with four pairs side by side runs on processors with AVX2 alone.
void SERIALPAIRS(const TWALK &W, TBATCH &BATCH, int &N, TKEYTABLE &TABLE, std::atomic<int64_t> &NEWKEYS)
{
    for (int32_t MA = 1; MA <= MECONE; ++MA)
        if (const int j = W.S->LISTOF[(size_t)MA]; j >= 0)
            WALKLIST<false>(W, MA, TFIRSTTERM(W.S->PACKONE[(size_t)MA]), LISTS[(size_t)j], BATCH, N, TABLE, NEWKEYS, W.PROGRESS);
}
#if defined(__x86_64__)
[[gnu::target("avx2")]] void SERIALPAIRSWIDE(const TWALK &W, TBATCH &BATCH, int &N, TKEYTABLE &TABLE,
                                             std::atomic<int64_t> &NEWKEYS)
{
    for (int32_t MA = 1; MA <= MECONE; ++MA)
        if (const int j = W.S->LISTOF[(size_t)MA]; j >= 0)
            WALKLISTWIDE<false>(W, MA, TFIRSTTERM(W.S->PACKONE[(size_t)MA]), LISTS[(size_t)j], BATCH, N, TABLE, NEWKEYS, W.PROGRESS);
}
#endif

// The product on one thread: every pair in the defined order into one table.
void SERIALWALK(const TWALK &W)
{
    const TPACKMUL &S = *W.S;
    TSLICE &one = *SLICE[0];
    TKEYTABLE &table = one.TABLE;
    KEYTABLEOPEN(table, (uint32_t)W.BASE, (uint32_t)std::min<int64_t>(2 * S.PAIRS, INT32_MAX), true);
    for (int32_t k = 1; k <= W.BASE; ++k) ENTEROLD(table, k);
    TBATCH batch;
    int N = 0;
#if defined(__x86_64__)
    if (WIDEWALK)
        SERIALPAIRSWIDE(W, batch, N, table, one.NEWKEYS);
    else
#endif
        SERIALPAIRS(W, batch, N, table, one.NEWKEYS);
    batch.APPLY(N, table);
}

// The list of first-factor term MA in slice R: its second-factor terms whose pairs fall there.
inline TBUCKET SLICELIST(const TPACKMUL &S, int R, int32_t MA)
{
    const int r = R - SLICEONE[(size_t)MA];
    return SUB[(size_t)S.LISTOF[(size_t)MA] * SLICES + (size_t)(r < 0 ? r + SLICES : r)];
}
// The count of new keys of a slice, published now and then for the progress line.
inline void PUBLISH(TSLICE &OWN, uint32_t &VISITS)
{
    if ((++VISITS & 255) == 0) OWN.NEWKEYS.store((int64_t)(OWN.TABLE.SLOTOF.size() - OWN.TABLE.OLD), std::memory_order_relaxed);
}

// The pairs of slice R: for every first-factor term in order, those that fall in the slice. Twice,
// as SERIALPAIRS.
void SLICEPAIRS(const TWALK &W, int R, TBATCH &BATCH, int &N, TSLICE &OWN, TPROGRESS *PROGRESS)
{
    uint32_t visits = 0;
    for (int32_t MA = 1; MA <= MECONE; ++MA) {
        if ((SLICESOF[(size_t)MA] >> R & 1) == 0) continue;
        TASKAT = (uint64_t)MA;
        WALKLIST<true>(W, MA, FIRST[(size_t)MA], SLICELIST(*W.S, R, MA), BATCH, N, OWN.TABLE, OWN.NEWKEYS, PROGRESS);
        PUBLISH(OWN, visits);
    }
}
#if defined(__x86_64__)
[[gnu::target("avx2")]] void SLICEPAIRSWIDE(const TWALK &W, int R, TBATCH &BATCH, int &N, TSLICE &OWN,
                                            TPROGRESS *PROGRESS)
{
    uint32_t visits = 0;
    for (int32_t MA = 1; MA <= MECONE; ++MA) {
        if ((SLICESOF[(size_t)MA] >> R & 1) == 0) continue;
        TASKAT = (uint64_t)MA;
        WALKLISTWIDE<true>(W, MA, FIRST[(size_t)MA], SLICELIST(*W.S, R, MA), BATCH, N, OWN.TABLE, OWN.NEWKEYS, PROGRESS);
        PUBLISH(OWN, visits);
    }
}
#endif

// Slice R's table opened over the terms of ROWTRE of slice R.
void OPENSLICE(const TPACKMUL &S, int R)
{
    TKEYTABLE &table = SLICE[(size_t)R]->TABLE;
    const int32_t olds = OLDFROM[R + 1] - OLDFROM[R];
    // A slice holds a share of the new keys; its table grows if the share is more.
    KEYTABLEOPEN(table, (uint32_t)olds, (uint32_t)std::min<int64_t>(2 * S.PAIRS / SLICES, SLICEKEYSAHEAD), true);
    for (int32_t i = OLDFROM[R]; i < OLDFROM[R + 1]; ++i) ENTEROLD(table, OLDLIST[(size_t)i]);
}

// A slice walked: its count of new keys published, and its new keys copied out in the order of their
// first arrival.
void SLICENEWKEYS(TSLICE &slice)
{
    TKEYTABLE &table = slice.TABLE;
    slice.NEWKEYS.store((int64_t)(table.SLOTOF.size() - table.OLD), std::memory_order_relaxed);
    // The new entries by first arrival: one slice's come MA by MA, sorted within each already but for
    // the keys of both terms, so the sort has little to do.
    slice.NEWAT.clear();
    for (uint32_t e = table.OLD; e < (uint32_t)table.AT.size(); ++e) slice.NEWAT.push_back({table.AT[e], e});
    std::sort(slice.NEWAT.begin(), slice.NEWAT.end());
    slice.NEW.resize(slice.NEWAT.size());
    for (size_t i = 0; i < slice.NEWAT.size(); ++i) {
        const auto &e = slice.NEWAT[i];
        const TKEYSLOT &k = table.SLOTS[table.SLOTOF[e.second]];
        slice.NEW[i] = {e.first, k.A, k.B, k.AMP.SPLIT.HI, k.AMP.SPLIT.LO};
    }
}

// Slice R of a product on several threads: its table opened over the terms of ROWTRE of slice R,
// then, for every first-factor term in order, the pairs that fall in slice R, in order.
void SLICEWALK(const TWALK &W, int R, TPROGRESS *PROGRESS)
{
    TSLICE &slice = *SLICE[(size_t)R];
    TKEYTABLE &table = slice.TABLE;
    OPENSLICE(*W.S, R);
    TBATCH batch;
    int N = 0;
#if defined(__x86_64__)
    if (WIDEWALK)
        SLICEPAIRSWIDE(W, R, batch, N, slice, PROGRESS);
    else
#endif
        SLICEPAIRS(W, R, batch, N, slice, PROGRESS);
    batch.APPLY(N, table);
    SLICENEWKEYS(slice);
}

// Task T: the slices in ORDER as they come free; the progress line on the calling thread.
void WALKTASK(void *CTX, int T)
{
    TWALK &W = *static_cast<TWALK *>(CTX);
    for (int g; (g = W.NEXT.fetch_add(1, std::memory_order_relaxed)) < SLICES;)
        SLICEWALK(W, ORDER[g], T == 0 ? W.PROGRESS : nullptr);
}

// Everything the slices need: the slices of both factors' terms and of ROWTRE's, the second factor's
// lists divided by slice, and the order in which the slices are handed out, most pairs first, so
// that the last to finish is a small one. Which thread takes a slice decides nothing but the time.
// ROWTRE's terms by slice, in order within each: counted in parts, then placed.
void SLICEOLDS()
{
    while (SLICE.size() < (size_t)SLICES) SLICE.push_back(std::make_unique<TSLICE>());
    {
        static TWORK<int> old;
        old.ROOMFOR((size_t)MECTRE + 1);
        const int parts = PARTSFOR(MECTRE, PACKTERMSPERTHREAD);
        std::vector<std::array<int32_t, SLICES>> at((size_t)parts);
        INPARTS(MECTRE, parts, [&](int T, int32_t FROM, int32_t TO) {
            std::array<int32_t, SLICES> &n = at[(size_t)T];
            n.fill(0);
            for (int32_t k = FROM; k < TO; ++k) ++n[(size_t)(old[(size_t)k] = SLICEOF(KEYWORDS(ROWTRE[k]).A))];
        });
        int32_t sofar = 0;
        for (int r = 0; r < SLICES; ++r) {
            OLDFROM[r] = sofar;
            for (int t = 0; t < parts; ++t) {
                const int32_t n = at[(size_t)t][(size_t)r];
                at[(size_t)t][(size_t)r] = sofar;
                sofar += n;
            }
        }
        OLDFROM[SLICES] = sofar;
        OLDLIST.ROOMFOR((size_t)MECTRE);
        INPARTS(MECTRE, parts, [&](int T, int32_t FROM, int32_t TO) {
            std::array<int32_t, SLICES> &next = at[(size_t)T];
            for (int32_t k = FROM; k < TO; ++k) OLDLIST[(size_t)next[(size_t)old[(size_t)k]]++] = k;
        });
    }
}

void PREPARESLICES(const TPACKMUL &S)
{
    SLICEOLDS();

    // The lists divided by slice, the slices each list has terms in, and the first factor's terms
    // formed with the slices each has pairs in.
    LAYOUT(SUB, S, SLICES, SLICETWO.data());
    LISTSLICES.assign(S.POWERS.size(), 0);
    for (size_t j = 0; j < S.POWERS.size(); ++j)
        for (int r = 0; r < SLICES; ++r)
            if (SUB[j * SLICES + (size_t)r].SIZE != 0) LISTSLICES[j] |= 1ull << r;
    FIRST.ROOMFOR((size_t)MECONE + 1);
    SLICESOF.ROOMFOR((size_t)MECONE + 1);
    INPARTS(MECONE, PARTSFOR(MECONE, PACKTERMSPERTHREAD), [&](int, int32_t FROM, int32_t TO) {
        for (int32_t MA = FROM; MA < TO; ++MA) {
            TFIRSTTERM &first = FIRST[(size_t)MA];
            first = TFIRSTTERM(S.PACKONE[(size_t)MA]);
            first.AMP = &first.AMPV;
            const int j = S.LISTOF[(size_t)MA];
            SLICESOF[(size_t)MA] = j < 0 ? 0 : std::rotl(LISTSLICES[(size_t)j], SLICEONE[(size_t)MA]);
        }
    });

    // The pairs of each slice: the first-factor terms counted by list and slice, then each count
    // times the sizes of that list's parts.
    const size_t cells = S.POWERS.size() * SLICES;
    const int parts = PARTSFOR(MECONE, PACKTERMSPERTHREAD);
    std::vector<int64_t> terms((size_t)parts * cells, 0);
    INPARTS(MECONE, parts, [&](int T, int32_t FROM, int32_t TO) {
        int64_t *n = terms.data() + (size_t)T * cells;
        for (int32_t MA = FROM; MA < TO; ++MA) {
            const int j = S.LISTOF[(size_t)MA];
            if (j >= 0) ++n[(size_t)j * SLICES + (size_t)SLICEONE[(size_t)MA]];
        }
    });
    for (int t = 1; t < parts; ++t)
        for (size_t c = 0; c < cells; ++c) terms[c] += terms[(size_t)t * cells + c];
    int64_t load[SLICES] = {};
    for (size_t j = 0; j < S.POWERS.size(); ++j)
        for (int a = 0; a < SLICES; ++a) {
            const int64_t c = terms[j * SLICES + (size_t)a];
            if (c == 0) continue;
            for (int r = 0; r < SLICES; ++r) load[(a + r) % SLICES] += c * (int64_t)SUB[j * SLICES + (size_t)r].SIZE;
        }
    for (int s = 0; s < SLICES; ++s) ORDER[s] = s;
    std::stable_sort(ORDER, ORDER + SLICES, [&](int x, int y) { return load[x] > load[y]; });
}

// A product on several threads with few pairs a first-factor term (SPREADPAIRSPERTERM): a slice's walk
// would visit most first-factor terms for a pair or two each, and every visit costs as much as a
// pair. Instead the pairs are formed on the threads by consecutive parts of the first factor, each
// part's into one array a slice, in order; then each slice's arrays are applied part after part. So
// a slice meets its pairs in the order of the walk on one table, as SLICEWALK does.
struct TPAIR {
    uint64_t POWERS, D, S, ATNEG;  // as in TBATCH; the hashes and amplitudes found again from them
};
// The pairs of part P in slice R: SPREAD[P * SLICES + R]; kept from product to product for their room.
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
    std::vector<TPAIR> *out = SPREAD.data() + (size_t)T * SLICES;
    for (int r = 0; r < SLICES; ++r) out[r].clear();
    const uint64_t negtwo = LANEBIASES.NEGTWO;
    for (int32_t MA = from; MA < to; ++MA) {
        const int j = S.LISTOF[(size_t)MA];
        if (j < 0) continue;
        TASKAT = (uint64_t)MA;
        const TFIRSTTERM UA(S.PACKONE[(size_t)MA]);
        const uint64_t tags = UA.A >> 48, na = LANEBIASES.NEGONE - UA.MULT;
        const int sa = SLICEONE[(size_t)MA];
        const TBUCKET L = LISTS[(size_t)j];
        for (int32_t k = 0; k < L.SIZE; ++k) {
            const TPACKED &UB = L.TERMS[k];
            if ((UB.A >> 48) != tags) continue;
            const TPAIRKEYS p = FORMPAIR(UA, na, negtwo, UB);
            const int32_t mb = L.AT[k];
            // The slice of a pair's terms from its factors' slices (SLICEOF).
            const int r = (sa + SLICETWO[(size_t)mb]) & (SLICES - 1);
            if constexpr (PROPERTIES) {
                PROPERTY(PLAINKEYS(MA, mb, p), "keys of a pair");
                PROPERTY(SLICEOF(p.POWERS) == r, "slice of a product term");
            }
            out[(size_t)r].push_back(
                {p.POWERS, p.D, p.S, (uint64_t)MA << 32 | (uint64_t)mb << 2 | p.NEG});
        }
    }
}

// The pairs ahead of the one applied whose slots are fetched.
constexpr size_t SPREADAHEAD = 32;

// Task T: the slices in ORDER as they come free, each slice's pairs applied part after part; the
// progress line on the calling thread.
void APPLYTASK(void *CTX, int T)
{
    const TSPREAD &c = *static_cast<const TSPREAD *>(CTX);
    TPROGRESS *progress = T == 0 ? c.W->PROGRESS : nullptr;
    for (int g; (g = c.W->NEXT.fetch_add(1, std::memory_order_relaxed)) < SLICES;) {
        const int R = ORDER[g];
        TSLICE &slice = *SLICE[(size_t)R];
        TKEYTABLE &table = slice.TABLE;
        OPENSLICE(*c.W->S, R);
        for (int part = 0; part < c.PARTS; ++part) {
            const std::vector<TPAIR> &in = SPREAD[(size_t)part * SLICES + (size_t)R];
            const size_t n = in.size();
            // The hashes of the pairs ahead, their slots fetched, in a ring.
            uint64_t hd[SPREADAHEAD], hs[SPREADAHEAD];
            const auto ahead = [&](size_t I) {
                const TPAIR &q = in[I];
                hd[I % SPREADAHEAD] = KEYHASH(q.POWERS, q.D);
                hs[I % SPREADAHEAD] = KEYHASH(q.POWERS, q.S);
                KEYTABLEPREFETCH(table, hd[I % SPREADAHEAD]);
                KEYTABLEPREFETCH(table, hs[I % SPREADAHEAD]);
            };
            for (size_t i = 0; i < std::min(n, SPREADAHEAD); ++i) ahead(i);
            for (size_t i = 0; i < n; ++i) {
                const TPAIR &p = in[i];
                const uint64_t HD = hd[i % SPREADAHEAD], HS = hs[i % SPREADAHEAD];
                if (i + SPREADAHEAD < n) ahead(i + SPREADAHEAD);
                const uint32_t ma = (uint32_t)(p.ATNEG >> 32), mb = (uint32_t)(p.ATNEG >> 2 & 0x3FFFFFFF);
                TASKAT = ma;
                APPLYPAIR(table, p.POWERS, p.D, p.S, HD, HS, p.ATNEG, c.W->S->PACKONE[ma].AMP, PACKTWO[mb].AMP);
                if (progress != nullptr && progress->DUE()) {
                    slice.NEWKEYS.store((int64_t)(table.SLOTOF.size() - table.OLD), std::memory_order_relaxed);
                    PROGRESSLINE((int32_t)ma, (int32_t)mb, COUNTSOFAR(*c.W));
                }
            }
        }
        SLICENEWKEYS(slice);
    }
}

// The spread product's walk: ROWTRE's terms by slice, the pairs formed in parts, the slices handed
// out most pairs first.
void SPREADWALK(TWALK &W, int N)
{
    SLICEOLDS();
    LAYOUT(LISTS, *W.S, 1, nullptr);
    TSPREAD c{&W, N};
    if (SPREAD.size() < (size_t)N * SLICES) SPREAD.resize((size_t)N * SLICES);
    RUNTASKS(N, FORMTASK, &c);
    int64_t load[SLICES] = {};
    for (int t = 0; t < N; ++t)
        for (int r = 0; r < SLICES; ++r) load[r] += (int64_t)SPREAD[(size_t)t * SLICES + (size_t)r].size();
    for (int r = 0; r < SLICES; ++r) ORDER[r] = r;
    std::stable_sort(ORDER, ORDER + SLICES, [&](int x, int y) { return load[x] > load[y]; });
    RUNTASKS(N, APPLYTASK, &c);
}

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
    for (const auto &s : SLICE) total += (int64_t)s->NEW.size();
    const size_t step = (size_t)std::max<int64_t>(1, total / SPLITSAMPLES);
    std::vector<uint64_t> sample;
    for (const auto &s : SLICE)
        for (size_t i = step / 2; i < s->NEW.size(); i += step) sample.push_back(s->NEW[i].AT);
    std::sort(sample.begin(), sample.end());
    W.FROM.assign((size_t)W.N + 1, ~0ull);
    W.FROM[0] = 0;
    for (int t = 1; t < W.N && !sample.empty(); ++t) W.FROM[(size_t)t] = sample[sample.size() * (size_t)t / (size_t)W.N];
}

void WRITETASK(void *CTX, int T)
{
    const TMERGE &w = *static_cast<const TMERGE *>(CTX);
    for (int r = T; r < SLICES; r += w.N) KEYTABLEWRITEOLD(SLICE[(size_t)r]->TABLE);
    const uint64_t lo = w.FROM[(size_t)T], hi = w.FROM[(size_t)T + 1];
    if (lo >= hi) return;
    using THEAD = std::pair<uint64_t, uint32_t>;  // AT, slice
    std::vector<THEAD> heap;
    size_t next[SLICES], stop[SLICES];
    for (int r = 0; r < SLICES; ++r) {
        const std::vector<TNEWKEY> &in = SLICE[(size_t)r]->NEW;
        const auto first = [](const TNEWKEY &e, uint64_t v) { return e.AT < v; };
        next[r] = (size_t)(std::lower_bound(in.begin(), in.end(), lo, first) - in.begin());
        stop[r] = (size_t)(std::lower_bound(in.begin(), in.end(), hi, first) - in.begin());
        if (next[r] < stop[r]) heap.push_back({in[next[r]].AT, (uint32_t)r});
    }
    const auto later = [](const THEAD &x, const THEAD &y) { return x.first > y.first; };
    std::make_heap(heap.begin(), heap.end(), later);
    // The new keys of the places before this range, in every slice, come first.
    int64_t before = 0;
    for (int r = 0; r < SLICES; ++r) before += (int64_t)next[r];
    int32_t k = w.BASE + 1 + (int32_t)before;
    while (!heap.empty()) {
        std::pop_heap(heap.begin(), heap.end(), later);
        const uint32_t r = heap.back().second;
        const std::vector<TNEWKEY> &in = SLICE[r]->NEW;
        const TNEWKEY &e = in[next[r]];
        TERMOFKEY(ROWTRE[k++], TKEYWORDS{e.A, e.B & ~KEYINUSE}, (long double)e.HI + e.LO);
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
    for (int r = T; r < SLICES; r += w.N) KEYTABLECLEAR(SLICE[(size_t)r]->TABLE);
}

} // namespace

void PACKEDMULTIPLY(const TPACKMUL &S, TPROGRESS &PROGRESS)
{
    const int n = PACKEDOWNERS(S.PAIRS);
    if (SLICE.empty()) SLICE.push_back(std::make_unique<TSLICE>());
    TWALK walk;
    walk.S = &S;
    walk.BASE = MECTRE;
    walk.PROGRESS = &PROGRESS;
    for (const auto &s : SLICE) s->NEWKEYS.store(0, std::memory_order_relaxed);
    // PAIRS < K * MECONE as PAIRS / MECONE < K (the same for whole numbers), which cannot overflow when
    // a test sets K to its largest value.
    if (n == 1 && (S.PAIRS < SLICEDFROM || (MECONE > 0 && S.PAIRS / MECONE < SLICEDPAIRSPERTERM))) {
        LAYOUT(LISTS, S, 1, nullptr);
        SERIALWALK(walk);
        TKEYTABLE &tb = SLICE[0]->TABLE;
        const int32_t count = ADD32(MECTRE, TOI32((long long)(tb.SLOTOF.size() - tb.OLD)));
        ROWROOM(ROWTRE, count);
        KEYTABLEWRITEOLD(tb);
        KEYTABLEWRITENEWALL(tb, MECTRE + 1);
        KEYTABLECLEAR(tb);
        MECTRE = count;
        return;
    }
    if (MECONE > 0 && S.PAIRS / MECONE < SPREADPAIRSPERTERM) {
        SPREADWALK(walk, n);
    } else {
        PREPARESLICES(S);
        RUNTASKS(n, WALKTASK, &walk);
    }
    int32_t count = MECTRE;
    for (const auto &s : SLICE) count = ADD32(count, TOI32((long long)(s->TABLE.SLOTOF.size() - s->TABLE.OLD)));
    ROWROOM(ROWTRE, count);
    TMERGE w;
    w.N = n;
    w.BASE = MECTRE;
    SPLITNEW(w);
    RUNTASKS(n, WRITETASK, (void *)&w);
    RUNTASKS(n, CLEARTASK, (void *)&w);
    MECTRE = count;
}
