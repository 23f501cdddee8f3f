// The column reader: a term line in the writer's layout read by its columns, its fields parsed four at
// a time by SSE2, without a branch on a field's form.
#include "text/uncolsse.h"

#include <cstdint>
#include <cstring>
#include <emmintrin.h>

#include "text/uncolumn.h"

namespace {

// 10^k, k = 0..27: exact in extended precision (5^27 < 2^64).
struct TPOW10L {
    long double V[28];
    TPOW10L()
    {
        long double p = 1;
        for (int k = 0; k < 28; ++k, p *= 10) V[k] = p;
    }
};
const TPOW10L POW10L;

// The bytes of X that are decimal digits, as all-ones bytes. (Signed bytes: 0x80..0xFF are negative,
// never digits.)
inline __m128i DIGITBYTES(__m128i X)
{
    return _mm_and_si128(_mm_cmpgt_epi8(X, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(X, _mm_set1_epi8('9' + 1)));
}

// The 4-character fields of a term line, four at a time in the 32-bit lanes of an SSE2 word: each is
// taken when it is as the writer fills it, blanks, an optional minus, then at least one digit to the
// field's end, within -128..127; their values go to V[0..3]. Without a branch on a field's form,
// which varies from term to term and would be guessed wrong.
inline bool FOURFIELDS(__m128i F, int8_t *V)
{
    const __m128i digit = DIGITBYTES(F);
    const __m128i minus = _mm_cmpeq_epi8(F, _mm_set1_epi8('-'));
    const __m128i blank = _mm_cmpeq_epi8(F, _mm_set1_epi8(' '));
    // The form: each character a blank (rank 0), a minus (1) or a digit (2), the ranks never falling
    // within a field and no minus after a minus, and the field's last character a digit.
    const __m128i rank = _mm_or_si128(_mm_and_si128(minus, _mm_set1_epi8(1)), _mm_and_si128(digit, _mm_set1_epi8(2)));
    const __m128i before = _mm_slli_si128(rank, 1);  // the rank of the character before, by byte
    const __m128i inside = _mm_set1_epi32((int)0xFFFFFF00u), last = _mm_set1_epi32((int)0xFF000000u);
    const __m128i one = _mm_set1_epi8(1);
    __m128i bad = _mm_or_si128(_mm_cmplt_epi8(rank, before), _mm_and_si128(_mm_cmpeq_epi8(before, one), _mm_cmpeq_epi8(rank, one)));
    bad = _mm_or_si128(_mm_and_si128(bad, inside), _mm_andnot_si128(digit, last));
    bad = _mm_or_si128(bad, _mm_andnot_si128(_mm_or_si128(_mm_or_si128(digit, minus), blank), _mm_set1_epi8(-1)));
    if (_mm_movemask_epi8(bad) != 0) return false;
    // The digits' values, the characters before them 0, weighted 1000, 100, 10, 1 in each field.
    const __m128i d = _mm_and_si128(_mm_sub_epi8(F, _mm_set1_epi8('0')), digit);
    const __m128i weights = _mm_setr_epi16(1000, 100, 10, 1, 1000, 100, 10, 1);
    const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(d, _mm_setzero_si128()), weights);
    const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(d, _mm_setzero_si128()), weights);
    // Lanes 0 and 2 of each: the sums of the two halves of fields 0 and 1, 2 and 3.
    const __m128i slo = _mm_add_epi32(lo, _mm_shuffle_epi32(lo, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m128i shi = _mm_add_epi32(hi, _mm_shuffle_epi32(hi, _MM_SHUFFLE(2, 3, 0, 1)));
    __m128i v = _mm_unpacklo_epi64(_mm_shuffle_epi32(slo, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_epi32(shi, _MM_SHUFFLE(2, 0, 2, 0)));
    // A field with a minus is negative.
    const __m128i negative = _mm_xor_si128(_mm_cmpeq_epi32(minus, _mm_setzero_si128()), _mm_set1_epi8(-1));
    v = _mm_sub_epi32(_mm_xor_si128(v, negative), negative);
    const __m128i out = _mm_or_si128(_mm_cmpgt_epi32(v, _mm_set1_epi32(127)), _mm_cmplt_epi32(v, _mm_set1_epi32(-128)));
    if (_mm_movemask_epi8(out) != 0) return false;
    const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(v, v), _mm_setzero_si128());
    const int32_t four = _mm_cvtsi128_si32(bytes);
    std::memcpy(V, &four, 4);
    return true;
}

// Eight digit characters at P as a number (each byte a digit, checked by the caller).
inline uint32_t EIGHTDIGITS(const char *P)
{
    uint64_t v;
    std::memcpy(&v, P, 8);
    v = (v & 0x0F0F0F0F0F0F0F0Full) * 2561 >> 8;
    v = (v & 0x00FF00FF00FF00FFull) * 6553601 >> 16;
    return (uint32_t)((v & 0x0000FFFF0000FFFFull) * 42949672960001ull >> 32);
}

// The positions of a term line's first 32 bytes that hold digits whatever the term: the amplitude's
// digits and exponent.
constexpr uint32_t AMPDIGITS()
{
    uint32_t m = 1u << COLLEAD | 3u << COLEXPDIGITS;
    for (int i = 0; i < COLFRACDIGITS; ++i) m |= 1u << (COLFRACTION + i);
    return m;
}
constexpr uint32_t LINEDIGITS = AMPDIGITS();
static_assert(COLEXPDIGITS + 1 < 32, "the amplitude lies in the first 32 bytes");
// The powers and multipliers are read as three words of four fields: the powers' first four, the
// powers' last two with the multipliers' first two, the multipliers' last four.
static_assert(4 * COLFIELD == 16 && 2 * COLFIELD == 8, "four fields fill an SSE2 word");

// The digits among the 32 bytes at L, a bit each.
inline uint32_t DIGITS32(const char *L)
{
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(L));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(L + 16));
    return (uint32_t)_mm_movemask_epi8(DIGITBYTES(a)) | (uint32_t)_mm_movemask_epi8(DIGITBYTES(b)) << 16;
}

} // namespace

bool COLUMNTERM(const char *L, size_t SIZE, TROWVAR &X, size_t &LEN)
{
    if (SIZE < (size_t)COLLINELF || (L[COLSIGN] != ' ' && L[COLSIGN] != '-') || L[COLPOINT] != '.' || L[COLEXP] != 'e' ||
        (L[COLEXPSIGN] != '+' && L[COLEXPSIGN] != '-') || (L[COLTYPE] != 'C' && L[COLTYPE] != 'S'))
        return false;
    if (L[COLCHARS] == '\n')
        LEN = COLLINELF;
    else if (L[COLCHARS] == '\r' && SIZE >= (size_t)COLLINECRLF && L[COLCHARS + 1] == '\n')
        LEN = COLLINECRLF;
    else
        return false;
    // The blanks: before the amplitude, after it, between the groups and before the type letter.
    static_assert(COLOPEN == 1 && COLGAPAMP == 1 && COLGAPGROUP == 1 && COLGAPTYPE == 2, "the blanks tested below");
    if ((DIGITS32(L) & LINEDIGITS) != LINEDIGITS || L[0] != ' ' || L[COLAMP] != ' ' || L[COLPOWERS - 1] != ' ' ||
        L[COLMULTS - 1] != ' ' || L[COLTYPE - 2] != ' ' || L[COLTYPE - 1] != ' ')
        return false;
    int8_t fields[12];
    const auto at = [&](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(L + i)); };
    const __m128i middle = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(L + COLPOWERS + 4 * COLFIELD)),
                                              _mm_loadl_epi64(reinterpret_cast<const __m128i *>(L + COLMULTS)));
    if (!FOURFIELDS(at(COLPOWERS), fields) || !FOURFIELDS(middle, fields + 4) || !FOURFIELDS(at(COLMULTS + 2 * COLFIELD), fields + 8))
        return false;
    // The amplitude is the 17-digit integer M times 10^k, k = exponent - 16; with |k| <= 27 both are
    // exact, so the one multiplication or division rounds as strtold does (to nearest), and gives the
    // same value.
    static_assert(COLFRACDIGITS == 16, "the digits after the point read as two words of eight");
    const uint64_t M = (uint64_t)(L[COLLEAD] - '0') * 10000000000000000ull + (uint64_t)EIGHTDIGITS(L + COLFRACTION) * 100000000ull +
                       EIGHTDIGITS(L + COLFRACTION + 8);
    const int exp10 = (L[COLEXPSIGN] == '-' ? -1 : 1) * ((L[COLEXPDIGITS] - '0') * 10 + (L[COLEXPDIGITS + 1] - '0'));
    const int k = exp10 - COLFRACDIGITS;
    if (k < -27 || k > 27) return false;
    long double amp = k >= 0 ? (long double)M * POW10L.V[k] : (long double)M / POW10L.V[-k];
    if (L[COLSIGN] == '-') amp = -amp;
    X.AMP = amp;
    std::memcpy(X.MEC.V, fields, 6);
    std::memcpy(X.MAR.V, fields + 6, 6);
    X.FCS = L[COLTYPE];
    return true;
}
