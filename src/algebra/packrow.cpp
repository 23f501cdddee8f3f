// Packing the factors of the packed product, and the test of its preconditions.
#include "algebra/packrow.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "algebra/keyindex.h"
#include "algebra/packlane.h"
#include "algebra/termrule.h"
#include "runtime/unthreads.h"
#include "store/unallvar.h"

TWORK<TPACKED> PACKTWO;
TWORK<int> POWERTWO, SLICEONE, SLICETWO;

namespace {

// The total power of each term of the first factor.
TWORK<int> POWERONE;

// Lanes of an unbiased word within -SMALLLANE..SMALLLANE: biased, each then lies in 1..127, its top
// bit clear, and set once 127 is added.
static_assert(SMALLLANE == NARROWBIAS - 1, "the lane test below is written for lanes biased by 64");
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
// The lanes within -63..63: their magnitudes side by side (a negative lane's bits turned and 1
// added, which carries into no other), then summed by one multiplication, at most 252 in a byte.
inline int WORDSPREAD(uint64_t A)
{
    const uint32_t x = (uint32_t)A, negative = (x >> 7) & 0x01010101u;
    const uint32_t magnitudes = (x ^ (negative * 0xFFu)) + negative;
    return (int)((magnitudes * 0x01010101u) >> 24);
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

// The twelve lanes of a packed term unbiased, signed, as one vector: word A in bytes 0..5, word B in
// bytes 8..13 (the tags in the others are never read from it).
typedef int8_t TLANEVEC __attribute__((vector_size(16)));
typedef uint8_t TBYTEVEC __attribute__((vector_size(16)));
typedef uint64_t TWORDVEC __attribute__((vector_size(16)));
inline TLANEVEC LANEVEC(uint64_t A, uint64_t B)
{
    const TWORDVEC w = {A, B};
    // Unsigned, so that the bytes wrap as the lanes do.
    return (TLANEVEC)((TBYTEVEC)w - (uint8_t)NARROWBIAS);
}

// The least and largest value of each lane over the terms of one total power.
struct TLANERANGE {
    TLANEVEC LEAST, MOST;
};
using TPOWERLANES = std::array<TLANERANGE, 2 * POWERINDEX + 1>;

// What packing a range of terms found. LANES[p] is set where BYPOWER[p] is not zero.
struct TPACKED1 {
    bool FITS = true;
    bool WIDE = false;  // a lane outside -63..63 (precondition 1)
    uint32_t MOSTE = 0;
    uint64_t MOSTM = 0;
    int32_t MOST = 0;
    int SPREAD = 0;
    int32_t BYPOWER[2 * POWERINDEX + 1] = {};
    TPOWERLANES LANES;
};

// R takes the lanes V of one more term; FIRST: the first that R takes.
inline void TAKELANES(TLANERANGE &R, bool FIRST, TLANEVEC V)
{
    if (FIRST) {
        R.LEAST = R.MOST = V;
    } else {
        R.LEAST = V < R.LEAST ? V : R.LEAST;
        R.MOST = V > R.MOST ? V : R.MOST;
    }
}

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
        // A wide lane is biased by 64 too, modulo 256; each list's pairs then add biases of their own
        // (WIDENLISTS). The powers of e, s, e', s' stay narrow.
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
        const int p = WORDPOWER(key.A) + POWERINDEX;
        POWER[k] = p - POWERINDEX;
        SLICE[k] = SLICEOF(key.A);
        // The lanes' extremes by power, for the wide lanes' biases: a power is all a term's list
        // depends on, so no later pass over the terms is needed for them.
        TAKELANES(R.LANES[(size_t)p], R.BYPOWER[p]++ == 0, LANEVEC(pk.A, pk.B));
    }
}

// Packs the series (ME, RO) into PK[1..ME]; false when a term breaks precondition 1, 2 or 4. MOST:
// the largest amplitude magnitude; SPREAD: the largest spread of the powers; BYPOWER: the terms of
// each total power, at POWERINDEX + power; LANES: their lanes' extremes, where BYPOWER is not zero.
bool PACKROW(TWORK<TPACKED> &PK, TWORK<int> &POWER, TWORK<int> &SLICE, int32_t ME, const TROWPTR &RO, long double AM,
             long double &MOST, int &SPREAD, bool &WIDE, int32_t *BYPOWER, TPOWERLANES &LANES)
{
    PK.ROOMFOR((size_t)ME + 1);
    POWER.ROOMFOR((size_t)ME + 1);
    SLICE.ROOMFOR((size_t)ME + 1);
    const int n = PARTSFOR(ME, PACKTERMSPERTHREAD);
    // Default-initialised, not zeroed: a part's lanes by power are set where its counts say, so
    // zeroing them (18 kB a part, on the calling thread) would be work for nothing.
    std::unique_ptr<TPACKED1[]> part(new TPACKED1[(size_t)n]);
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
        for (int p = 0; p <= 2 * POWERINDEX; ++p) {
            if (r.BYPOWER[p] == 0) continue;
            const TLANERANGE &l = r.LANES[(size_t)p];
            TAKELANES(LANES[(size_t)p], BYPOWER[p] == 0, l.LEAST);
            TAKELANES(LANES[(size_t)p], false, l.MOST);
            BYPOWER[p] += r.BYPOWER[p];
        }
    }
    MOST = all.MOST == 0 ? 0.0L : std::fabs(AMPVALUE<true>(PK[(size_t)all.MOST].AMP));
    SPREAD = all.SPREAD;
    WIDE = all.WIDE;
    return true;
}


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

// The largest magnitude of each lane of packed terms (lanes biased by 64): the six of word A in places
// 0..5, the six of word B in places 6..11.
using TLANEMOST = std::array<int, 12>;

// The largest lane magnitudes of the terms of each list, from the lanes' extremes by power (BYPOWER,
// LANES); LISTOFPOWER: the list of a power at POWERINDEX + power, below 0 none.
std::vector<TLANEMOST> MOSTBYLIST(size_t LISTS, const int32_t *BYPOWER, const TPOWERLANES &LANES, const int *LISTOFPOWER)
{
    std::vector<TLANEMOST> all(LISTS, TLANEMOST{});
    for (int p = 0; p <= 2 * POWERINDEX; ++p) {
        const int g = LISTOFPOWER[p];
        if (BYPOWER[p] == 0 || g < 0) continue;
        const TLANERANGE &l = LANES[(size_t)p];
        for (int i = 0; i < 12; ++i) {
            const int at = i < 6 ? i : i + 2;
            const int most = std::max<int>(l.MOST[at], -(int)l.LEAST[at]);
            all[(size_t)g][(size_t)i] = std::max(all[(size_t)g][(size_t)i], most);
        }
    }
    return all;
}

// A product with a lane outside -63..63 (its factors packed with bias 64): false unless, list by list
// and lane by lane, the largest magnitudes of the first factor's terms that walk the list and of the
// list's terms add up to at most 127 (precondition 1); else the biases of each list's pairs, those
// of the first factor's terms at least their magnitude there and those of the list's terms 128
// minus them, and 64 where 64 will do.
bool WIDENLISTS(TPACKMUL &S, const int32_t *BYONE, const TPOWERLANES &LANESONE, const int *LISTOFPOWER,
                const int32_t *BYTWO, const TPOWERLANES &LANESTWO)
{
    const size_t lists = S.POWERS.size();
    const std::vector<TLANEMOST> one = MOSTBYLIST(lists, BYONE, LANESONE, LISTOFPOWER);
    std::vector<TLANEMOST> two = MOSTBYLIST(lists, BYTWO, LANESTWO, S.LISTOFTWO.data());
    // A term of list J is in every list after it.
    for (size_t J = 1; J < lists; ++J)
        for (size_t i = 0; i < 12; ++i) two[J][i] = std::max(two[J][i], two[J - 1][i]);
    for (size_t J = 0; J < lists; ++J) {
        uint64_t delta[2][2] = {}, neg[2] = {};
        for (int i = 0; i < 12; ++i) {
            const int a = one[J][(size_t)i], b = two[J][(size_t)i];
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
        S.LISTBIAS[J] = {delta[0][0], delta[0][1], delta[1][0], delta[1][1], {neg[0], neg[1]}};
    }
    S.NARROW = false;
    return true;
}

} // namespace

bool PACKEDFITS(TPACKMUL &S, long double AM)
{
    long double mostone, mosttwo;
    int spreadone, spreadtwo;
    bool wideone, widetwo;
    int32_t byone[2 * POWERINDEX + 1], bytwo[2 * POWERINDEX + 1];
    TPOWERLANES lanesone, lanestwo;
    if (MECTWO >= 1 << 30) return false;
    if (!PACKROW(S.PACKONE, POWERONE, SLICEONE, MECONE, ROWONE, AM, mostone, spreadone, wideone, byone, lanesone)) return false;
    if (!PACKROW(PACKTWO, POWERTWO, SLICETWO, MECTWO, ROWTWO, 1.0L, mosttwo, spreadtwo, widetwo, bytwo, lanestwo)) return false;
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

    S.LISTBIAS.assign(S.POWERS.size(), NARROWLISTBIAS);
    S.NARROW = true;
    return !(wideone || widetwo) || WIDENLISTS(S, byone, lanesone, listofpower, bytwo, lanestwo);
}

