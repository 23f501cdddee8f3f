// The truncation bound of the value test, from samples on the ray through a point and a majorant.
#include "check/untrunc.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

static constexpr long double PI = std::numbers::pi_v<long double>;

long double FUNCMAJORANT(const std::string &S, int n, const TCHKPOINT &P, long double R2)
{
    const TBODYMAJ A = BODYMAJORANT(R2 * P.SEL[1], R2 * P.SEL[2]), B = BODYMAJORANT(R2 * P.SEL[3], R2 * P.SEL[4]);
    // Infinities kept out of the arithmetic, where a trapped invalid operation would stop the run.
    if (!std::isfinite(A.UNIT) || !std::isfinite(B.UNIT)) return INFINITY;
    long double pec = 1, pol = 1;
    if (S != "pol") {
        const long double q = P.SEL[5] * A.ROVERA * B.AOVERR / P.SEL[6];
        pec = B.AOVERR / P.SEL[6] * std::pow(q, (long double)n);
    }
    if (S != "pec") {
        // |cos H| <= |unit| |unit'| (Cauchy-Schwarz), and |z +- sqrt(z^2 - 1)| <= |z| + sqrt(|z|^2 + 1).
        const long double Z = A.UNIT * B.UNIT;
        pol = n == 0 ? 1 : std::pow(Z + std::sqrt(Z * Z + 1), (long double)n);
    }
    return pec * pol;
}

// The discrete Fourier sums A[p] = sum over k of G[k] w^(-kp), w = exp(2 pi i / K), by halving.
static void FOURIER(std::vector<TCPLX> &A)
{
    const size_t K = A.size();
    for (size_t i = 1, j = 0; i < K; ++i) {
        size_t bit = K >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(A[i], A[j]);
    }
    for (size_t len = 2; len <= K; len <<= 1) {
        std::vector<TCPLX> w(len / 2);
        for (size_t k = 0; k < len / 2; ++k) w[k] = std::polar(1.0L, -2 * PI * k / len);
        for (size_t i = 0; i < K; i += len)
            for (size_t k = 0; k < len / 2; ++k) {
                const TCPLX u = A[i + k], v = A[i + k + len / 2] * w[k];
                A[i + k] = u + v;
                A[i + k + len / 2] = u - v;
            }
    }
}

// The majorant's share of the bound: the aliased powers and those from K on.
static long double MAJSHARE(long double M2, long double R2, int K)
{
    if (!std::isfinite(M2)) return INFINITY;
    const long double rk = std::pow(R2, -(long double)K);
    return 2 * M2 * rk / ((1 - 1 / R2) * (1 - rk));
}

long double TAILFROMSAMPLES(const std::vector<TCPLX> &G, int N, long double ROUNDREL, long double M2, long double R2)
{
    const int K = (int)G.size();
    long double gmax = 0;
    for (const TCPLX &g : G) gmax = std::max(gmax, std::abs(g));
    std::vector<TCPLX> A = G;
    FOURIER(A);
    long double sum = 0;
    for (int p = N + 1; p < K; ++p) sum += std::abs(A[p]);
    sum /= K;
    const long double round = std::sqrt((long double)K) * (ROUNDREL + 8 * std::log2((long double)K) * LDBL_EPSILON) * gmax;
    // The sum's own rounding: a few units of its last place.
    return sum * (1 + 64 * LDBL_EPSILON) + round + MAJSHARE(M2, R2, K);
}

std::vector<long double> TAILBOUNDS(const TCHKPOINT &P, const std::vector<TCHKFUNC> &FUNCS)
{
    const size_t NF = FUNCS.size();
    std::vector<long double> out(NF, INFINITY);
    // The largest R2 the majorant allows on this ray.
    long double rmax = 1e6L;
    for (int i = 1; i <= 4; ++i)
        if (P.SEL[i] > 0) rmax = std::min(rmax, (i % 2 ? MAJRHO : MAJSIG) / P.SEL[i]);
    if (!(rmax > 1)) return out;
    // For each K, the R2 of a few on a geometric grid up to rmax whose majorant share is least; the
    // first K at which every function's share is below a thousandth of its rounding is taken.
    int nmax = 0;
    for (const TCHKFUNC &f : FUNCS) nmax = std::max(nmax, f.N);
    std::vector<long double> r2(NF, 0), m2(NF, 0), scale(NF, 0);
    for (size_t f = 0; f < NF; ++f) scale[f] = FUNCROUNDING(FUNCS[f].N) * FILESCALE(FUNCS[f].PREFIX, FUNCS[f].N, P.SEL[5]);
    int K = 64;
    for (;; K *= 2) {
        bool enough = true;
        for (size_t f = 0; f < NF; ++f) {
            long double best = INFINITY;
            for (int j = 1; j <= 16; ++j) {
                const long double R = std::pow(rmax, j / 16.0L) * (j == 16 ? 1 - 1e-9L : 1);
                const long double M = FUNCMAJORANT(FUNCS[f].PREFIX, FUNCS[f].N, P, R);
                const long double share = MAJSHARE(M, R, K);
                if (share < best) {
                    best = share;
                    r2[f] = R;
                    m2[f] = M;
                }
            }
            enough = enough && best <= 1e-3L * scale[f];
        }
        if (enough || K == 4096) break;
    }
    std::vector<std::vector<TCPLX>> G(NF, std::vector<TCPLX>(K));
    std::vector<TCPLX> pec, pol, v;
    for (int k = 0; k < K; ++k) {
        const TCPLX t = std::polar(1.0L, 2 * PI * k / K);
        const TCPLX sel[4] = {t * P.SEL[1], t * P.SEL[2], t * P.SEL[3], t * P.SEL[4]};
        FUNCVALUES(GEOMOF<TCPLX>(sel, P.SEL[5], P.SEL[6], &P.ARG[1]), FUNCS, nmax, pec, pol, v);
        for (size_t f = 0; f < NF; ++f) G[f][k] = v[f];
    }
    for (size_t f = 0; f < NF; ++f) {
        if (!(m2[f] < INFINITY)) continue;
        out[f] = TAILFROMSAMPLES(G[f], FUNCS[f].ORDER, FUNCROUNDING(FUNCS[f].N), m2[f], r2[f]);
    }
    return out;
}
