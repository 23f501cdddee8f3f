// The packed product's pairs formed four at a time in AVX2 words. Built with -mavx2 and called only
// where the processor has AVX2: see packavx2.h for why nothing here may be shared with other files.
#include "algebra/packavx2.h"

#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>

namespace {

// Four lanes of 64 bits times the constant K (halves KLO, KHI), modulo 2^64, from the products of
// 32-bit halves that AVX2 has.
inline __m256i TIMES64(__m256i X, __m256i KLO, __m256i KHI)
{
    const __m256i lo = _mm256_mul_epu32(X, KLO);
    const __m256i cross = _mm256_add_epi64(_mm256_mul_epu32(_mm256_srli_epi64(X, 32), KLO), _mm256_mul_epu32(X, KHI));
    return _mm256_add_epi64(lo, _mm256_slli_epi64(cross, 32));
}

inline __m256i ALL64(uint64_t V)
{
    return _mm256_set1_epi64x((long long)V);
}
inline void PUT64(uint64_t *TO, __m256i V)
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

// WIDEPAIRS with the places read (PLACES) or left out: the same operations as FORMPAIR on each of
// four pairs side by side.
template <bool PLACES>
inline int32_t WIDEFOURS(const TFIRSTTERM &UA, int32_t MA, TLANEBIAS NEG, const TPACKED *terms, const int32_t *place, int32_t FROM,
                         int32_t TO, TBATCH &BATCH, int &N, TSLOTVIEW SLOTS)
{
    const __m256i tags = ALL64(UA.A >> 48), ua = ALL64(UA.A), mult = ALL64(UA.MULT);
    const __m256i na = ALL64(NEG.NEGONE - UA.MULT), negtwo = ALL64(NEG.NEGTWO);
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
    // The slots of the pairs' hashes, fetched ahead as KEYTABLEPREFETCH fetches each: their addresses
    // formed four at a time, then read back one by one.
    static_assert((KEYSLOTBYTES & (KEYSLOTBYTES - 1)) == 0, "a slot's offset is a shift of its index");
    constexpr int SLOTSHIFT = __builtin_ctz(KEYSLOTBYTES);
    const __m256i slotmask = ALL64(SLOTS.MASK), slotbase = ALL64((uint64_t)(uintptr_t)SLOTS.SLOTS);
    alignas(32) uint64_t slotat[8];
    const __m256i steps = _mm256_setr_epi64x(0, (long long)sizeof(TPACKED), 2 * (long long)sizeof(TPACKED),
                                             3 * (long long)sizeof(TPACKED));
    // The count of the batch in a register: stores into the batch might reach N, as far as the
    // compiler knows, so it would read N again after each.
    int n = N;
    int32_t k = FROM;
    while (k < TO) {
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
            _mm256_store_si256(reinterpret_cast<__m256i *>(slotat),
                               _mm256_add_epi64(slotbase, _mm256_slli_epi64(_mm256_and_si256(_mm256_srli_epi64(hd, 32), slotmask), SLOTSHIFT)));
            _mm256_store_si256(reinterpret_cast<__m256i *>(slotat + 4),
                               _mm256_add_epi64(slotbase, _mm256_slli_epi64(_mm256_and_si256(_mm256_srli_epi64(hs, 32), slotmask), SLOTSHIFT)));
            for (int i = 0; i < m - n; ++i) {
                __builtin_prefetch(reinterpret_cast<const void *>(slotat[i]));
                __builtin_prefetch(reinterpret_cast<const void *>(slotat[4 + i]));
            }
            n = m;
        }
        k += 4;
        // Full: the caller applies the batch, which may move the slots.
        if (n >= TBATCH::SIZE) break;
    }
    N = n;
    return k;
}

} // namespace

int32_t WIDEPAIRS(const TFIRSTTERM &UA, int32_t MA, TLANEBIAS NEG, const TPACKED *TERMS, const int32_t *PLACES, int32_t FROM,
                  int32_t TO, TBATCH &BATCH, int &N, TSLOTVIEW SLOTS)
{
    return PLACES != nullptr ? WIDEFOURS<true>(UA, MA, NEG, TERMS, PLACES, FROM, TO, BATCH, N, SLOTS)
                             : WIDEFOURS<false>(UA, MA, NEG, TERMS, PLACES, FROM, TO, BATCH, N, SLOTS);
}

#endif
