// The kernels that every walk of the packed product shares: a first-factor term read once for all its
// pairs, a pair's keys formed from the packed words (FORMPAIR), checked against the plain term product
// (PLAINKEYS), and its amplitude operations applied into a key table (APPLYPAIR, BATCHAPPLY). They
// call down only, into the term arithmetic (termrule.h), the key tables and the lanes.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

#include "algebra/keyindex.h"
#include "algebra/packlane.h"
#include "algebra/packpair.h"
#include "algebra/termrule.h"

// The product-to-sum rule of a first-factor term by its type, cosine (0) or sine (1): the TYPE, NEG
// and FLIPS of TFIRSTTERM, worked out once rather than for every first-factor term. Cos cos and sin
// sin give cosines, sin sin subtracting the sum term; sin cos and cos sin give sines, cos sin
// subtracting the difference term, and a sine whose multipliers were negated changes sign.
struct TPRODUCTRULE {
    uint64_t TYPE[2];
    uint8_t NEG[2], FLIPS[2];
};
inline constexpr uint64_t FIRSTCOS = (uint64_t)'C' << 48, FIRSTSIN = (uint64_t)'S' << 48;
constexpr TPRODUCTRULE PRODUCTRULEOF(uint64_t FA)
{
    TPRODUCTRULE R{};
    for (uint64_t fb : {FIRSTCOS, FIRSTSIN}) {
        const int i = TYPEBIT(fb);
        R.TYPE[i] = (FA == fb ? FIRSTCOS : FIRSTSIN) | KEYINUSE;
        R.NEG[i] = FA == fb ? (FA == FIRSTSIN ? 2u : 0u) : (FA == FIRSTCOS ? 1u : 0u);
        R.FLIPS[i] = FA == fb ? 0u : 3u;
    }
    return R;
}
inline constexpr TPRODUCTRULE PRODUCTRULES[2] = {PRODUCTRULEOF(FIRSTCOS), PRODUCTRULEOF(FIRSTSIN)};

// The first-factor term UA as its pairs with the terms of a list of biases BIAS read it (TFIRSTTERM).
inline TFIRSTTERM FIRSTTERMOF(const TPACKED &UA, const TLISTBIAS &BIAS)
{
    TFIRSTTERM F;
    F.AMPV = UA.AMP;
    F.AMP = &UA.AMP;
    F.A = LANEADD(UA.A & LANES, BIAS.ONEA) | (UA.A & ~LANES);
    F.MULT = LANEADD(UA.B & LANES, BIAS.ONEB);
    const TPRODUCTRULE &r = PRODUCTRULES[(UA.B & ~LANES) == FIRSTSIN];
    F.TYPE[0] = r.TYPE[0];
    F.TYPE[1] = r.TYPE[1];
    std::memcpy(F.NEG, r.NEG, sizeof F.NEG);
    std::memcpy(F.FLIPS, r.FLIPS, sizeof F.FLIPS);
    return F;
}

// The pair formed: both product terms' keys, their hashes and signs, as TOMULTROW would form them.
struct TPAIRKEYS {
    uint64_t POWERS, D, S, HD, HS;
    uint32_t NEG;
};

// The pair of UA and UB. NA: the first factor term's multipliers negated (the list's doubled biases
// minus them); NEGTWO: the doubled biases of the list's terms.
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
bool PLAINKEYS(int32_t MA, int32_t MB, const TPAIRKEYS &P);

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

// The N pairs of BATCH applied into TABLE, strictly in the order they were formed; N becomes 0.
void BATCHAPPLY(TBATCH &BATCH, int &N, TKEYTABLE &TABLE);
