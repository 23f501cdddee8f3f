// The error figures of the collected families.
#include "collect/unfamerr.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "geometry/unmajor.h"

long double RATIOBOUND(long double X, long double E, long double EP)
{
    return X * (1 + E) / (1 - EP);
}

long double SUMTAILBOUND(int M, long double X, long double E, long double EP)
{
    const long double q = RATIOBOUND(X, E, EP);
    if (!(q < 1)) return INFINITY;
    return std::pow(q, (long double)(M + 1)) / ((1 - q) * (1 - EP));
}

int FAMLASTDEGREE(const TCOLRUN &R, int P)
{
    int last = -1;
    for (int n = 0; n <= R.DEGREE; ++n)
        if (ORDEROF(R.ORDERS, (uint8_t)n) >= P) last = n;
    return last;
}

long double ZEROORDERAMP(int N)
{
    long double a = 1;
    for (int k = 0; k < N; ++k) a *= (2 * k + 1) / (2.0L * k + 2);
    // The bound is reached at cos N psi: room for the rounding of this product and of the amplitudes.
    return 2 * a * (1 + 1e-15L);
}

long double ZEROORDERBOUND(int M, long double X)
{
    return ZEROORDERAMP(M + 1) * std::pow(X, (long double)(M + 1)) / (1 - X);
}

bool LOWORDERAMP(const int8_t POW[NUMPOW], bool SIGMA, long double C[3])
{
    const long double r5 = 2 * std::sqrt(5.0L), q = SIGMA ? 1 : 0.25L;
    // Powers of e, s, e', s' and the bound's coefficients of N^0, N^1, N^2.
    const struct { int P[NUMPOW]; long double C0, C1, C2; } table[] = {
        {{1, 0, 0, 0}, r5, r5, 0},        {{0, 0, 1, 0}, r5, r5, 0},        {{2, 0, 0, 0}, 0, 3.5L, 7},
        {{0, 0, 2, 0}, 2, 7.5L, 7},       {{1, 0, 1, 0}, 0, 6, 18},         {{0, 2, 0, 0}, 0, 2 * q, 2 * q},
        {{0, 0, 0, 2}, 0, 2 * q, 2 * q},  {{0, 1, 0, 1}, 0, 4 * q, 4 * q},
    };
    for (const auto &t : table)
        if (POW[0] == t.P[0] && POW[1] == t.P[1] && POW[2] == t.P[2] && POW[3] == t.P[3]) {
            C[0] = t.C0;
            C[1] = t.C1;
            C[2] = t.C2;
            return true;
        }
    return false;
}

long double LOWORDERBOUND(const int8_t POW[NUMPOW], bool SIGMA, int M, long double X)
{
    long double C[3];
    if (!LOWORDERAMP(POW, SIGMA, C)) return INFINITY;
    // sum over n >= m of X^n, n X^n and n^2 X^n.
    const long double m = M + 1, xm = std::pow(X, m), y = 1 - X;
    const long double s0 = xm / y, s1 = xm * (m - (m - 1) * X) / (y * y);
    const long double s2 = xm * (m * m - (2 * m * m - 2 * m - 1) * X + (m - 1) * (m - 1) * X * X) / (y * y * y);
    return C[0] * s0 + C[1] * s1 + C[2] * s2;
}

// The bound for one pair of radii (0 for a variable the family has no power of).
static long double FAMBOUNDAT(const int8_t POW[NUMPOW], bool SIGMA, int M, long double X, long double RHO,
                              long double TAU)
{
    const long double r1 = POW[0] ? RHO : 0, r2 = POW[2] ? RHO : 0, t1 = POW[1] ? TAU : 0, t2 = POW[3] ? TAU : 0;
    // s = 2 sigma sqrt(1 - sigma^2): |s| <= 2 |sigma| sqrt(1 + |sigma|^2).
    auto sof = [&](long double t) { return SIGMA ? 2 * t * std::sqrt(1 + t * t) : t; };
    const TBODYMAJ A = BODYMAJORANT(r1, sof(t1)), B = BODYMAJORANT(r2, sof(t2));
    const long double d1 = DELTAMAJ(r1, sof(t1)), d2 = DELTAMAJ(r2, sof(t2));
    // Outside the majorants' reach nothing is bounded (and infinities are kept out of the arithmetic,
    // which traps an invalid operation).
    if (!std::isfinite(A.UNIT) || !std::isfinite(B.UNIT) || !std::isfinite(d1) || !std::isfinite(d2)) return INFINITY;
    const long double delta = d1 * (1 + d2) + d2;
    const long double ell = 1 + delta + std::sqrt(2 * delta + delta * delta);
    const long double q = X * A.ROVERA * B.AOVERR * ell;
    if (!(q < 1)) return INFINITY;
    long double den = 1;
    for (int i = 0; i < NUMPOW; ++i) den *= std::pow(i % 2 ? TAU : RHO, (long double)POW[i]);
    return 2 * B.AOVERR * std::pow(q, (long double)(M + 1)) / (1 - q) / den;
}

long double FAMBOUND(const int8_t POW[NUMPOW], bool SIGMA, int M, long double X)
{
    // The bound depends on the powers, M and X only: kept for the many families that share them.
    static std::mutex lock;
    static std::map<std::vector<long double>, long double> known;
    const std::vector<long double> key = {(long double)POW[0], (long double)POW[1], (long double)POW[2],
                                          (long double)POW[3], (long double)SIGMA, (long double)M, X};
    {
        std::lock_guard<std::mutex> g(lock);
        auto it = known.find(key);
        if (it != known.end()) return it->second;
    }
    const bool hasrho = POW[0] || POW[2], hastau = POW[1] || POW[3];
    long double best = INFINITY;
    for (int a = 0; a <= (hasrho ? 24 : 0); ++a)
        for (int b = 0; b <= (hastau ? 24 : 0); ++b) {
            // Radii from 1e-8 up to the majorant's reach, a third of a decade apart.
            const long double rho = MAJRHO * std::pow(10.0L, -a / 3.0L), tau = 0.45L * std::pow(10.0L, -b / 3.0L);
            best = std::min(best, FAMBOUNDAT(POW, SIGMA, M, X, rho, tau));
        }
    best = std::min(best, LOWORDERBOUND(POW, SIGMA, M, X));
    if (!hasrho && !hastau) best = std::min(best, ZEROORDERBOUND(M, X));
    std::lock_guard<std::mutex> g(lock);
    known[key] = best;
    return best;
}

// The highest degree of the polynomial factor of the estimate's model.
static constexpr int ESTDEG = 4;

// The sums T_p = sum_(k >= 1) H_k k^p X^(2k), p = 0 .. ESTDEG, H_k the Laplace shape of lowest degree
// N0 and parameter S at the degree N + 2k over its value at N: the same for every family of that shape,
// so kept. Empty where they do not settle within a million degrees.
static std::vector<long double> SHAPESUMS(int N0, int N, long double S, long double X)
{
    static std::mutex lock;
    static std::map<std::vector<long double>, std::vector<long double>> known;
    const std::vector<long double> key = {(long double)N0, (long double)N, S, X};
    {
        std::lock_guard<std::mutex> g(lock);
        auto it = known.find(key);
        if (it != known.end()) return it->second;
    }
    std::vector<long double> T(ESTDEG + 1, 0);
    const long double x2 = X * X;
    long double u = (N - N0) / 2, v = (N + N0) / 2, h = 1;
    bool settled = false;
    for (long k = 1; k <= 1000000 && !settled; ++k) {
        h *= (u + S) * (v + S) / ((u + 1) * (v + 1)) * x2;
        u += 1;
        v += 1;
        long double t = h;
        for (int p = 0; p <= ESTDEG; ++p, t *= k) T[p] += t;
        // Every later term shrinks by rho at least: ((k + 1)/k)^p shrinks, and so does the shape's
        // ratio for S > 1, which stays below 1 for S <= 1.
        const long double r = S <= 1 ? 1 : (u + S) * (v + S) / ((u + 1) * (v + 1));
        const long double kk = (long double)(k + 1) / k, rho = r * x2 * kk * kk * kk * kk;
        if (!(rho < 1)) continue;
        settled = true;
        t = h;
        for (int p = 0; p <= ESTDEG; ++p, t *= k) settled = settled && t * rho / (1 - rho) <= 1e-21L * T[p];
    }
    if (!settled) T.clear();
    std::lock_guard<std::mutex> g(lock);
    known[key] = T;
    return T;
}

long double FAMESTIMATE(const TFAMKEY &K, const TFAMILY &F, int M, long double X)
{
    // The degrees up to M of the parity of the last (d'Alembert's rule gives a family one parity).
    std::vector<std::pair<int, long double>> a;
    for (const auto &[n, v] : F)
        if (n <= M && v != 0) a.push_back({n, v});
    if (a.empty()) return 0;
    const int N = a.back().first;
    std::erase_if(a, [&](const std::pair<int, long double> &p) { return (N - p.first) % 2 != 0; });
    const int N0 = a.front().first;
    const long double S = 0.5L + (K.POW[1] + K.POW[3]) / 2;
    // The shape at each degree over its value at N, by its ratios from N0 up.
    std::map<int, long double> shape;
    long double h = 1, u = 0, v = N0;
    for (int n = N0; n <= N; n += 2, u += 1, v += 1) {
        shape[n] = h;
        h *= (u + S) * (v + S) / ((u + 1) * (v + 1));
    }
    // The polynomial in x = (n - N)/2 through the last D + 1 amplitudes over the shape: Newton's divided
    // differences, then its coefficients of x^p.
    const int D = std::min((int)a.size() - 1, std::clamp(FAMPOWER(K), 1, ESTDEG));
    std::vector<long double> x(D + 1), c(D + 1);
    for (int i = 0; i <= D; ++i) {
        const auto &[n, amp] = a[a.size() - 1 - D + i];
        x[i] = (n - N) / 2;
        c[i] = amp / (shape[n] / shape[N]);
    }
    for (int j = 1; j <= D; ++j)
        for (int i = D; i >= j; --i) c[i] = (c[i] - c[i - 1]) / (x[i] - x[i - j]);
    std::vector<long double> P(D + 1, 0);
    P[0] = c[D];
    for (int i = D - 1; i >= 0; --i) {
        // P <- P (x - x_i) + c_i
        for (int p = D; p >= 1; --p) P[p] = P[p - 1] - x[i] * P[p];
        P[0] = c[i] - x[i] * P[0];
    }
    const std::vector<long double> T = SHAPESUMS(N0, N, S, X);
    if (T.empty()) return INFINITY;
    long double sum = 0;
    for (int p = 0; p <= D; ++p) sum += P[p] * T[p];
    return std::fabs(sum) * std::pow(X, (long double)N);
}
