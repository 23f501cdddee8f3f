// Series evaluated at many points: terms grouped by argument and monomial, points four at a time.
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
constexpr int ANGAT[6] = {3, 4, 5, 9, 10, 11};

// Six signed bytes as one word that orders as they do, the first the most significant.
uint64_t KEYOF(const int8_t *V)
{
    uint64_t k = 0;
    for (int i = 0; i < 6; ++i) k = k << 8 | (uint8_t)(V[i] + 128);
    return k;
}

// Points at a time: the terms' amplitudes and monomials are read once for all of them, and their
// sums are independent chains.
constexpr int B = 4;

// The lowest power of variable V in its table: 0, or one below the lowest (negative) power, which
// the gradient's x^(k - 1) needs.
int TABLELO(const TEVALPLAN &P, int V)
{
    return P.POWLO[V] < 0 ? P.POWLO[V] - 1 : 0;
}

// One thread's tables for a block of B points.
struct TBLOCK {
    std::vector<long double> POWT[6], EC[6], ES[6];
    std::vector<long double> MV, DMV, TM, PC, PS;
};

// The sums over the terms FROM..TO-1 of AMP times their monomial at each of the B points, in four
// named sums, which the compiler keeps in registers: sums in an array went through memory, each
// addition waiting for the store of the one before.
static_assert(B == 4, "SUMOFTERMS sums four points");
inline void SUMOFTERMS(const TEVALPLAN &P, const long double *MV, int64_t FROM, int64_t TO, long double OUT[B])
{
    long double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    const long double *amp = P.AMP.data();
    const int32_t *mono = P.MONOOF.data();
    for (int64_t t = FROM; t < TO; ++t) {
        const long double a = amp[t];
        const long double *mv = MV + (size_t)mono[t] * B;
        s0 += a * mv[0];
        s1 += a * mv[1];
        s2 += a * mv[2];
        s3 += a * mv[3];
    }
    OUT[0] = s0, OUT[1] = s1, OUT[2] = s2, OUT[3] = s3;
}

void EVALBLOCK(const TEVALPLAN &P, const long double *X, long double *V, long double *G, TBLOCK &W)
{
    const size_t nmono = P.MONO.size() / 6;
    // x^k for each variable, k from its table's lowest power to its highest.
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
    // cos and sin of m x for each angle and each multiplier it has.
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
    // The monomials, and with the gradient their derivatives by each variable.
    W.MV.resize(nmono * B);
    if (G != nullptr) {
        W.DMV.assign(nmono * 6 * B, 0.0L);
        W.TM.assign(nmono * B, 0.0L);
    }
    for (size_t k = 0; k < nmono; ++k) {
        const int8_t *pw = &P.MONO[k * 6];
        for (int p = 0; p < B; ++p) {
            long double f[6];
            for (int v = 0; v < 6; ++v) f[v] = W.POWT[v][(size_t)(pw[v] - TABLELO(P, v)) * B + p];
            long double m = f[0];
            for (int v = 1; v < 6; ++v) m *= f[v];
            W.MV[k * B + p] = m;
            if (G == nullptr) continue;
            for (int v = 0; v < 6; ++v) {
                if (pw[v] == 0) continue;
                long double d = (long double)pw[v] * W.POWT[v][(size_t)(pw[v] - 1 - TABLELO(P, v)) * B + p];
                for (int u = 0; u < 6; ++u)
                    if (u != v) d *= f[u];
                W.DMV[(k * 6 + (size_t)v) * B + p] = d;
            }
        }
    }
    // e^(i m . x) of each distinct inner and outer part of the arguments.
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
    long double val[B] = {0, 0, 0, 0}, gang[6][B] = {};
    const size_t nargs = P.INNER.size();
    for (size_t a = 0; a < nargs; ++a) {
        const int8_t *mu = &P.ARGMULT[a * 6];
        const size_t ia = (size_t)P.INNER[a] * B, ob = (ninner + (size_t)P.OUTER[a]) * B;
        long double cs[B], sn[B];
        for (int p = 0; p < B; ++p) {
            const long double ac = W.PC[ia + p], as = W.PS[ia + p], bc = W.PC[ob + p], bs = W.PS[ob + p];
            cs[p] = ac * bc - as * bs;
            sn[p] = ac * bs + as * bc;
        }
        long double c[B], s[B];
        const int64_t from = P.FIRST[a], sine = P.SINEAT[a], to = P.FIRST[a + 1];
        SUMOFTERMS(P, W.MV.data(), from, sine, c);
        SUMOFTERMS(P, W.MV.data(), sine, to, s);
        for (int p = 0; p < B; ++p) val[p] += c[p] * cs[p] + s[p] * sn[p];
        if (G == nullptr) continue;
        for (int p = 0; p < B; ++p) {
            const long double w = s[p] * cs[p] - c[p] * sn[p];
            for (int j = 0; j < 6; ++j)
                if (mu[j] != 0) gang[j][p] += (long double)mu[j] * w;
        }
        for (int64_t t = from; t < to; ++t) {
            const long double amp = P.AMP[(size_t)t];
            const long double *f = t < sine ? cs : sn;
            long double *tm = &W.TM[(size_t)P.MONOOF[(size_t)t] * B];
            for (int p = 0; p < B; ++p) tm[p] += amp * f[p];
        }
    }
    for (int p = 0; p < B; ++p) V[p] = val[p];
    if (G == nullptr) return;
    long double gpow[6][B] = {};
    for (size_t k = 0; k < nmono; ++k)
        for (int v = 0; v < 6; ++v)
            for (int p = 0; p < B; ++p) gpow[v][p] += W.DMV[(k * 6 + (size_t)v) * B + p] * W.TM[k * B + p];
    for (int p = 0; p < B; ++p) {
        for (int v = 0; v < 6; ++v) G[p * EVALDIM + POWAT[v]] = gpow[v][p];
        for (int j = 0; j < 6; ++j) G[p * EVALDIM + ANGAT[j]] = gang[j][p];
    }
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
    std::unordered_map<uint64_t, int32_t> inner, outer;
    const auto partof = [](std::unordered_map<uint64_t, int32_t> &parts, std::vector<int8_t> &mult, const int8_t *m) {
        const uint64_t k = (uint64_t)(uint8_t)m[0] << 16 | (uint64_t)(uint8_t)m[1] << 8 | (uint8_t)m[2];
        const auto got = parts.emplace(k, (int32_t)parts.size());
        if (got.second) mult.insert(mult.end(), m, m + 3);
        return got.first->second;
    };
    const int8_t *last = nullptr;
    for (int64_t n = 0; n < M; ++n) {
        const TROWVAR &X = T[order[(size_t)n]];
        if (last == nullptr || KEYOF(last) != KEYOF(X.MAR.V)) {
            if (!P.FIRST.empty() && P.SINEAT.size() < P.FIRST.size()) P.SINEAT.push_back(n);
            P.FIRST.push_back(n);
            P.ARGMULT.insert(P.ARGMULT.end(), X.MAR.V, X.MAR.V + 6);
            P.INNER.push_back(partof(inner, P.INNERMULT, X.MAR.V));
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
            for (int v = 0; v < 6; ++v) {
                P.POWLO[v] = std::min(P.POWLO[v], (int)X.MEC.V[v]);
                P.POWHI[v] = std::max(P.POWHI[v], (int)X.MEC.V[v]);
            }
        }
        P.AMP.push_back(X.AMP);
        P.MONOOF.push_back(got.first->second);
    }
    if (P.SINEAT.size() < P.FIRST.size()) P.SINEAT.push_back(M);
    P.FIRST.push_back(M);
}

void EVALPOINTS(const TEVALPLAN &P, const long double *X, int64_t NP, long double *V, long double *G)
{
    const int64_t blocks = (NP + B - 1) / B;
    if (blocks == 0) return;
    const int parts = (int)std::min<int64_t>(THREADCOUNT, blocks);
    INPARTS(TOI32(blocks), parts, [&](int, int32_t FROM, int32_t TO) {
        TBLOCK w;
        long double x[B * EVALDIM], v[B], g[B * EVALDIM];
        for (int32_t b = FROM; b < TO; ++b) {
            POLLSTOP();
            const int64_t first = (int64_t)(b - 1) * B, n = std::min<int64_t>(B, NP - first);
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
