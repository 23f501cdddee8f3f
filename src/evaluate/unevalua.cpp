// Series evaluated at many points: terms grouped by argument and monomial, points six at a time.
#include "evaluate/unevalua.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include "runtime/unfaults.h"
#include "runtime/unthreads.h"

const char *const EVALNAMES[EVALDIM] = {"e", "s", "a", "l", "g", "h", "e_out", "s_out", "a_out", "l_out", "g_out", "h_out"};

namespace {

// Where the six powers (e, s, e', s', a, a') and the six angles (l, g, h, l', g', h') stand in a point.
constexpr int POWAT[6] = {0, 1, 6, 7, 2, 8};
// The variables of the two halves of a monomial (indices among e, s, e', s', a, a').
constexpr int HALFVARS[2][3] = {{0, 1, 4}, {2, 3, 5}};
constexpr int ANGAT[6] = {3, 4, 5, 9, 10, 11};

// Six signed bytes as one word that orders as they do, the first the most significant.
uint64_t KEYOF(const int8_t *V)
{
    uint64_t k = 0;
    for (int i = 0; i < 6; ++i) k = k << 8 | (uint8_t)(V[i] + 128);
    return k;
}

// Points at a time: the terms' amplitudes and monomials are read once for all of them, and their
// sums are independent chains. Six sums, the amplitude and a product fill the eight x87 registers:
// the 80-bit loads of the amplitudes are the cost, and six points share each.
constexpr int B = 6;

// The lowest power of variable V in its table: 0, or one below the lowest (negative) power, which
// the gradient's x^(k - 1) needs.
int TABLELO(const TEVALPLAN &P, int V)
{
    return P.POWLO[V] < 0 ? P.POWLO[V] - 1 : 0;
}

// One thread's tables for a block of B points.
struct TBLOCK {
    std::vector<long double> POWT[6], EC[6], ES[6];
    std::vector<long double> HV[2], DHV[2], MV, DMV, TM, PC, PS, CS, TR, WA;
};

// The sums over the terms FROM..TO-1 of AMP[t] times row AT[t] of TABLE (B values a row: a monomial's
// or a cosine's at the B points), in six named sums, which the compiler keeps in registers: sums in an
// array went through memory, each addition waiting for the store of the one before.
static_assert(B == 6, "SUMOFTERMS sums six points");
inline void SUMOFTERMS(const long double *AMP, const int32_t *AT, const long double *TABLE, int64_t FROM, int64_t TO,
                       long double OUT[B])
{
    long double s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0, s5 = 0;
    for (int64_t t = FROM; t < TO; ++t) {
        const long double a = AMP[t];
        const long double *mv = TABLE + (size_t)AT[t] * B;
        s0 += a * mv[0];
        s1 += a * mv[1];
        s2 += a * mv[2];
        s3 += a * mv[3];
        s4 += a * mv[4];
        s5 += a * mv[5];
    }
    OUT[0] = s0, OUT[1] = s1, OUT[2] = s2, OUT[3] = s3, OUT[4] = s4, OUT[5] = s5;
}

// x^k for each variable at the B points, k from its table's lowest power to its highest.
void POWERTABLES(const TEVALPLAN &P, const long double *X, TBLOCK &W)
{
    for (int v = 0; v < 6; ++v) {
        const int lo = TABLELO(P, v), hi = std::max(P.POWHI[v], 0);
        std::vector<long double> &t = W.POWT[v];
        t.resize((size_t)(hi - lo + 1) * B);
        for (int p = 0; p < B; ++p) {
            const long double x = X[p * EVALDIM + POWAT[v]];
            t[(size_t)(0 - lo) * B + p] = 1.0L;
            long double y = 1.0L;
            for (int k = 1; k <= hi; ++k) t[(size_t)(k - lo) * B + p] = y *= x;
            if (lo < 0) {
                const long double inv = 1.0L / x;
                y = 1.0L;
                for (int k = -1; k >= lo; --k) t[(size_t)(k - lo) * B + p] = y *= inv;
            }
        }
    }
}

// cos and sin of m x for each angle and each multiplier it has.
void ANGLETABLES(const TEVALPLAN &P, const long double *X, TBLOCK &W)
{
    for (int j = 0; j < 6; ++j) {
        const int n = P.MULHI[j] - P.MULLO[j] + 1;
        W.EC[j].resize((size_t)n * B);
        W.ES[j].resize((size_t)n * B);
        for (int m = P.MULLO[j]; m <= P.MULHI[j]; ++m)
            for (int p = 0; p < B; ++p) {
                const long double a = (long double)m * X[p * EVALDIM + ANGAT[j]];
                W.EC[j][(size_t)(m - P.MULLO[j]) * B + p] = cosl(a);
                W.ES[j][(size_t)(m - P.MULLO[j]) * B + p] = sinl(a);
            }
    }
}

// The halves of the monomials, with GRAD their derivatives by each of their three variables; then the
// monomials, and their derivatives by each variable as products of halves.
void MONOMIALS(const TEVALPLAN &P, bool GRAD, TBLOCK &W)
{
    const size_t nmono = P.MONO.size() / 6;
    for (int h = 0; h < 2; ++h) {
        const size_t nhalf = P.HALF[h].size() / 3;
        const int *vars = HALFVARS[h];
        const long double *t[3] = {W.POWT[vars[0]].data(), W.POWT[vars[1]].data(), W.POWT[vars[2]].data()};
        const int lo[3] = {TABLELO(P, vars[0]), TABLELO(P, vars[1]), TABLELO(P, vars[2])};
        W.HV[h].resize(nhalf * B);
        if (GRAD) W.DHV[h].assign(nhalf * 3 * B, 0.0L);
        for (size_t k = 0; k < nhalf; ++k) {
            const int8_t *pw = &P.HALF[h][k * 3];
            const size_t i0 = (size_t)(pw[0] - lo[0]) * B, i1 = (size_t)(pw[1] - lo[1]) * B, i2 = (size_t)(pw[2] - lo[2]) * B;
            for (int p = 0; p < B; ++p) W.HV[h][k * B + p] = t[0][i0 + p] * t[1][i1 + p] * t[2][i2 + p];
            if (!GRAD) continue;
            for (int v = 0; v < 3; ++v) {
                if (pw[v] == 0) continue;
                const size_t d = (size_t)(pw[v] - 1 - lo[v]) * B;
                const int u1 = v == 0 ? 1 : 0, u2 = v == 2 ? 1 : 2;
                const size_t j1 = (size_t)(pw[u1] - lo[u1]) * B, j2 = (size_t)(pw[u2] - lo[u2]) * B;
                for (int p = 0; p < B; ++p)
                    W.DHV[h][(k * 3 + (size_t)v) * B + p] = (long double)pw[v] * t[v][d + p] * t[u1][j1 + p] * t[u2][j2 + p];
            }
        }
    }
    W.MV.resize(nmono * B);
    if (GRAD) {
        W.DMV.resize(nmono * 6 * B);
        W.TM.resize(nmono * B);
    }
    for (size_t k = 0; k < nmono; ++k) {
        const size_t i = (size_t)P.MONOHALF[2 * k], o = (size_t)P.MONOHALF[2 * k + 1];
        const long double *x = &W.HV[0][i * B], *y = &W.HV[1][o * B];
        for (int p = 0; p < B; ++p) W.MV[k * B + p] = x[p] * y[p];
        if (!GRAD) continue;
        for (int h = 0; h < 2; ++h) {
            const long double *other = h == 0 ? y : x;
            const size_t at = h == 0 ? i : o;
            for (int v = 0; v < 3; ++v) {
                const long double *d = &W.DHV[h][(at * 3 + (size_t)v) * B];
                long double *out = &W.DMV[(k * 6 + (size_t)HALFVARS[h][v]) * B];
                for (int p = 0; p < B; ++p) out[p] = d[p] * other[p];
            }
        }
    }
}

// e^(i m . x) of each distinct inner and outer part of the arguments.
void PARTTURNS(const TEVALPLAN &P, TBLOCK &W)
{
    const size_t ninner = P.INNERMULT.size() / 3, nouter = P.OUTERMULT.size() / 3;
    W.PC.resize((ninner + nouter) * B);
    W.PS.resize((ninner + nouter) * B);
    for (size_t k = 0; k < ninner + nouter; ++k) {
        const bool inner = k < ninner;
        const int8_t *mu = inner ? &P.INNERMULT[k * 3] : &P.OUTERMULT[(k - ninner) * 3];
        const int at = inner ? 0 : 3;
        for (int p = 0; p < B; ++p) {
            long double c = 1.0L, s = 0.0L;
            for (int j = 0; j < 3; ++j) {
                const size_t i = (size_t)(mu[j] - P.MULLO[at + j]) * B + (size_t)p;
                const long double ec = W.EC[at + j][i], es = W.ES[at + j][i];
                const long double c2 = c * ec - s * es;
                s = c * es + s * ec;
                c = c2;
            }
            W.PC[k * B + p] = c;
            W.PS[k * B + p] = s;
        }
    }
}

// Group by group of one inner part: C_A and S_A of its arguments, W_I, and the value's share into VAL;
// with GRAD the rows of cos A and sin A and the angles' derivatives into GANG.
void ARGUMENTSUMS(const TEVALPLAN &P, bool GRAD, TBLOCK &W, long double VAL[B], long double GANG[6][B])
{
    const size_t ninner = P.INNERMULT.size() / 3;
    W.CS.resize((size_t)P.MAXGROUP * 2 * B);
    long double *cs = W.CS.data();
    // With the gradient, cos A (sin A) of every argument that has cosines (sines), in row TRROW[2A]
    // (TRROW[2A + 1]); and S_A cos A - C_A sin A of each argument of a group.
    if (GRAD) {
        W.TR.resize((size_t)P.TRROWS * B);
        W.WA.resize((size_t)P.MAXGROUP * B);
    }
    const size_t ngroups = P.GROUPAT.empty() ? 0 : P.GROUPAT.size() - 1;
    for (size_t g = 0; g < ngroups; ++g) {
        const int64_t a0 = P.GROUPAT[g], a1 = P.GROUPAT[g + 1];
        const size_t ia = (size_t)P.INNER[(size_t)a0] * B;
        // C_A and S_A of the group's arguments at the B points.
        for (int64_t a = a0; a < a1; ++a) {
            long double *c = cs + (size_t)(a - a0) * 2 * B;
            SUMOFTERMS(P.AMP.data(), P.MONOOF.data(), W.MV.data(), P.FIRST[(size_t)a], P.SINEAT[(size_t)a], c);
            SUMOFTERMS(P.AMP.data(), P.MONOOF.data(), W.MV.data(), P.SINEAT[(size_t)a], P.FIRST[(size_t)a + 1], c + B);
            if (!GRAD) continue;
            const size_t ob = (ninner + (size_t)P.OUTER[(size_t)a]) * B;
            long double ca[B], sa[B], *wa = &W.WA[(size_t)(a - a0) * B];
            for (int p = 0; p < B; ++p) {
                const long double ac = W.PC[ia + p], as = W.PS[ia + p], bc = W.PC[ob + p], bs = W.PS[ob + p];
                ca[p] = ac * bc - as * bs;
                sa[p] = ac * bs + as * bc;
                wa[p] = c[B + p] * ca[p] - c[p] * sa[p];
            }
            const int32_t rc = P.TRROW[2 * (size_t)a], rs = P.TRROW[2 * (size_t)a + 1];
            if (rc >= 0) std::copy(ca, ca + B, &W.TR[(size_t)rc * B]);
            if (rs >= 0) std::copy(sa, sa + B, &W.TR[(size_t)rs * B]);
        }
        // W_I point by point, in the arguments' order, its two sums in registers.
        for (int p = 0; p < B; ++p) {
            long double wr = 0, wi = 0;
            for (int64_t a = a0; a < a1; ++a) {
                const long double *c = cs + (size_t)(a - a0) * 2 * B;
                const size_t ob = (ninner + (size_t)P.OUTER[(size_t)a]) * B + (size_t)p;
                const long double x = W.PC[ob], y = W.PS[ob], ct = c[p], st = c[B + p];
                wr += ct * x + st * y;
                wi += ct * y - st * x;
            }
            VAL[p] += wr * W.PC[ia + p] - wi * W.PS[ia + p];
        }
        if (!GRAD) continue;
        // dF/d(angle) = sum over A of m (S_A cos A - C_A sin A): the inner multipliers are the group's,
        // the outer ones each argument's.
        const int8_t *mi = &P.INNERMULT[(size_t)P.INNER[(size_t)a0] * 3];
        for (int p = 0; p < B; ++p) {
            long double ws = 0, g3 = 0, g4 = 0, g5 = 0;
            for (int64_t a = a0; a < a1; ++a) {
                const long double w = W.WA[(size_t)(a - a0) * B + (size_t)p];
                const float *mo = &P.OUTERMUF[(size_t)a * 3];
                ws += w;
                g3 += mo[0] * w;
                g4 += mo[1] * w;
                g5 += mo[2] * w;
            }
            for (int j = 0; j < 3; ++j) GANG[j][p] += (long double)mi[j] * ws;
            GANG[3][p] += g3;
            GANG[4][p] += g4;
            GANG[5][p] += g5;
        }
    }
}

// T_M = sum of AMP * (cos or sin) over the terms of monomial M, in its terms' order.
void MONOMIALSUMS(const TEVALPLAN &P, TBLOCK &W)
{
    const size_t nmono = P.MONO.size() / 6;
    for (size_t k = 0; k < nmono; ++k)
        SUMOFTERMS(P.MAMP.data(), P.MTRIG.data(), W.TR.data(), P.MFIRST[k], P.MFIRST[k + 1], &W.TM[k * B]);
}

// The gradient of the B points into G: by the powers from the monomials' derivatives and T_M, by the
// angles from GANG.
void GRADIENT(const TEVALPLAN &P, const TBLOCK &W, const long double GANG[6][B], long double *G)
{
    const size_t nmono = P.MONO.size() / 6;
    long double gpow[6][B] = {};
    for (size_t k = 0; k < nmono; ++k)
        for (int v = 0; v < 6; ++v)
            for (int p = 0; p < B; ++p) gpow[v][p] += W.DMV[(k * 6 + (size_t)v) * B + p] * W.TM[k * B + p];
    for (int p = 0; p < B; ++p) {
        for (int v = 0; v < 6; ++v) G[p * EVALDIM + POWAT[v]] = gpow[v][p];
        for (int j = 0; j < 6; ++j) G[p * EVALDIM + ANGAT[j]] = GANG[j][p];
    }
}

// The value (and with G the gradient) at B points, stage by stage.
void EVALBLOCK(const TEVALPLAN &P, const long double *X, long double *V, long double *G, TBLOCK &W)
{
    const bool grad = G != nullptr;
    POWERTABLES(P, X, W);
    ANGLETABLES(P, X, W);
    MONOMIALS(P, grad, W);
    PARTTURNS(P, W);
    long double val[B] = {}, gang[6][B] = {};
    ARGUMENTSUMS(P, grad, W, val, gang);
    if (grad) MONOMIALSUMS(P, W);
    for (int p = 0; p < B; ++p) V[p] = val[p];
    if (grad) GRADIENT(P, W, gang, G);
}

} // namespace

void EVALPREPARE(const TROWVAR *T, int64_t M, TEVALPLAN &P)
{
    P = TEVALPLAN{};
    P.TERMS = M;
    std::vector<int64_t> order((size_t)M);
    std::iota(order.begin(), order.end(), 0);
    std::vector<uint64_t> argkey((size_t)M);
    for (int64_t i = 0; i < M; ++i) argkey[(size_t)i] = KEYOF(T[i].MAR.V);
    // By argument, cosines before sines, then as they stand.
    std::sort(order.begin(), order.end(), [&](int64_t x, int64_t y) {
        if (argkey[(size_t)x] != argkey[(size_t)y]) return argkey[(size_t)x] < argkey[(size_t)y];
        const bool sx = T[x].FCS == 'S', sy = T[y].FCS == 'S';
        if (sx != sy) return !sx;
        return x < y;
    });
    std::unordered_map<uint64_t, int32_t> monos;
    P.AMP.reserve((size_t)M);
    P.MONOOF.reserve((size_t)M);
    for (int v = 0; v < 6; ++v) P.POWLO[v] = P.POWHI[v] = P.MULLO[v] = P.MULHI[v] = 0;
    std::unordered_map<uint64_t, int32_t> inner, outer, halves[2];
    const auto partof = [](std::unordered_map<uint64_t, int32_t> &parts, std::vector<int8_t> &mult, const int8_t *m) {
        const uint64_t k = (uint64_t)(uint8_t)m[0] << 16 | (uint64_t)(uint8_t)m[1] << 8 | (uint8_t)m[2];
        const auto got = parts.emplace(k, (int32_t)parts.size());
        if (got.second) mult.insert(mult.end(), m, m + 3);
        return got.first->second;
    };
    // Each term's row among the cosines and sines of the arguments that have them.
    std::vector<int32_t> rowof;
    rowof.reserve((size_t)M);
    const int8_t *last = nullptr;
    for (int64_t n = 0; n < M; ++n) {
        const TROWVAR &X = T[order[(size_t)n]];
        if (last == nullptr || KEYOF(last) != KEYOF(X.MAR.V)) {
            if (!P.FIRST.empty() && P.SINEAT.size() < P.FIRST.size()) P.SINEAT.push_back(n);
            P.FIRST.push_back(n);
            P.ARGMULT.insert(P.ARGMULT.end(), X.MAR.V, X.MAR.V + 6);
            for (int j = 3; j < 6; ++j) P.OUTERMUF.push_back((float)X.MAR.V[j]);
            const int32_t in = partof(inner, P.INNERMULT, X.MAR.V);
            if (P.INNER.empty() || P.INNER.back() != in) P.GROUPAT.push_back((int64_t)P.INNER.size());
            P.INNER.push_back(in);
            P.OUTER.push_back(partof(outer, P.OUTERMULT, X.MAR.V + 3));
            for (int j = 0; j < 6; ++j) {
                P.MULLO[j] = std::min(P.MULLO[j], (int)X.MAR.V[j]);
                P.MULHI[j] = std::max(P.MULHI[j], (int)X.MAR.V[j]);
            }
            last = X.MAR.V;
        }
        if (X.FCS == 'S' && P.SINEAT.size() < P.FIRST.size()) P.SINEAT.push_back(n);
        const auto got = monos.emplace(KEYOF(X.MEC.V), (int32_t)monos.size());
        if (got.second) {
            P.MONO.insert(P.MONO.end(), X.MEC.V, X.MEC.V + 6);
            for (int h = 0; h < 2; ++h) {
                const int8_t half[3] = {X.MEC.V[HALFVARS[h][0]], X.MEC.V[HALFVARS[h][1]], X.MEC.V[HALFVARS[h][2]]};
                P.MONOHALF.push_back(partof(halves[h], P.HALF[h], half));
            }
            for (int v = 0; v < 6; ++v) {
                P.POWLO[v] = std::min(P.POWLO[v], (int)X.MEC.V[v]);
                P.POWHI[v] = std::max(P.POWHI[v], (int)X.MEC.V[v]);
            }
        }
        P.AMP.push_back(X.AMP);
        P.MONOOF.push_back(got.first->second);
        const size_t r = 2 * (P.FIRST.size() - 1) + (X.FCS == 'S' ? 1 : 0);
        if (P.TRROW.size() <= r) P.TRROW.resize(2 * P.FIRST.size(), -1);
        if (P.TRROW[r] < 0) P.TRROW[r] = P.TRROWS++;
        rowof.push_back(P.TRROW[r]);
    }
    if (P.SINEAT.size() < P.FIRST.size()) P.SINEAT.push_back(M);
    P.FIRST.push_back(M);
    if (!P.GROUPAT.empty()) P.GROUPAT.push_back((int64_t)P.INNER.size());
    P.TRROW.resize(2 * P.INNER.size(), -1);
    for (size_t g = 0; g + 1 < P.GROUPAT.size(); ++g) P.MAXGROUP = std::max(P.MAXGROUP, P.GROUPAT[g + 1] - P.GROUPAT[g]);
    // The terms by monomial, each monomial's in the order above.
    const size_t nmono = P.MONO.size() / 6;
    P.MFIRST.assign(nmono + 1, 0);
    for (int64_t t = 0; t < M; ++t) ++P.MFIRST[(size_t)P.MONOOF[(size_t)t] + 1];
    for (size_t k = 0; k < nmono; ++k) P.MFIRST[k + 1] += P.MFIRST[k];
    std::vector<int64_t> at(P.MFIRST.begin(), P.MFIRST.end() - 1);
    P.MAMP.resize((size_t)M);
    P.MTRIG.resize((size_t)M);
    for (int64_t t = 0; t < M; ++t) {
        const int64_t k = at[(size_t)P.MONOOF[(size_t)t]]++;
        P.MAMP[(size_t)k] = P.AMP[(size_t)t];
        P.MTRIG[(size_t)k] = rowof[(size_t)t];
    }
}

void EVALPOINTS(const TEVALPLAN &P, const long double *X, int64_t NP, long double *V, long double *G)
{
    const int64_t blocks = (NP + B - 1) / B;
    if (blocks == 0) return;
    // Pieces of consecutive blocks, four a thread, taken by whichever thread is free: on a busy
    // machine a descheduled thread holds up only its piece. A point's value depends on its block
    // alone, so the pieces change no bit.
    const int64_t pieces = std::min<int64_t>(blocks, (int64_t)THREADCOUNT * 4);
    PARALLELTASKS(TOI32(pieces), THREADCOUNT, [&](int piece) {
        TBLOCK w;
        long double x[B * EVALDIM], v[B], g[B * EVALDIM];
        for (int64_t b = blocks * piece / pieces; b < blocks * (piece + 1) / pieces; ++b) {
            POLLSTOP();
            const int64_t first = b * B, n = std::min<int64_t>(B, NP - first);
            // A last block of fewer points is filled with copies of its last point.
            for (int p = 0; p < B; ++p)
                std::copy(X + (first + std::min<int64_t>(p, n - 1)) * EVALDIM,
                          X + (first + std::min<int64_t>(p, n - 1) + 1) * EVALDIM, x + p * EVALDIM);
            EVALBLOCK(P, x, v, G != nullptr ? g : nullptr, w);
            for (int p = 0; p < n; ++p) {
                V[first + p] = v[p];
                if (G != nullptr) std::copy(g + p * EVALDIM, g + (p + 1) * EVALDIM, G + (first + p) * EVALDIM);
            }
        }
    });
}
