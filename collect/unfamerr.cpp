// The error figures of the collected families.
#include "collect/unfamerr.h"

#include <cmath>
#include <map>
#include <mutex>

#include "check/untrunc.h"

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

long double DELTAMAJ(long double RHO, long double SIG)
{
    const long double x1 = KEPLERX1(RHO);
    if (!(x1 < 1) || !(SIG <= MAJSIG)) return INFINITY;
    const long double ch = std::cosh(x1), b = 1 / (1 - x1);
    // cos v - cos l = (cos E - cos l - e + e cos E cos l) a/r, |cos E - cos l| <= |E - l| cosh x1;
    // sin v - sin l = ((sqrt(1 - e^2) - 1) sin E + sin E - sin l + e cos E sin l) a/r, with
    // |sqrt(1 - e^2) - 1| <= |e|^2.
    const long double dc = (x1 * ch + RHO + RHO * ch) * b, ds = (RHO * RHO * ch + x1 * ch + x1) * b;
    const long double dv = std::sqrt(dc * dc + ds * ds);
    // (x/r, y/r) is (w cos u, sin u) turned by the real h, (cos u, sin u) is (cos v, sin v) turned by
    // the real g; w = sqrt(1 - s^2), |w - 1| <= |s|^2; z/r = -s cos u.
    return std::sqrt(1 + SIG * SIG) * dv + SIG * SIG + SIG * (1 + dv);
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
    std::lock_guard<std::mutex> g(lock);
    known[key] = best;
    return best;
}

// The limit of the partial sums S[0..L-1] by Wynn's epsilon algorithm, from its highest even column
// (Shanks' transformations): exact for a sum of geometric sequences, and good where amplitudes that
// grow like a power of the degree cross zero.
static long double WYNNLIMIT(const std::vector<long double> &S)
{
    std::vector<long double> prev(S.size() + 1, 0), cur(S.begin(), S.end());
    long double best = S.back();
    for (size_t k = 1; cur.size() > 1; ++k) {
        std::vector<long double> next(cur.size() - 1);
        for (size_t i = 0; i + 1 < cur.size(); ++i) {
            const long double d = cur[i + 1] - cur[i];
            // Sums that no longer change (or nearly so) end the columns: 1/d would overflow.
            if (!(std::fabs(d) > 1e-4000L) || !(std::fabs(prev[i + 1]) < 1e4000L)) return best;
            next[i] = prev[i + 1] + 1 / d;
        }
        prev = cur;
        cur = next;
        if (k % 2 == 0) best = cur.back();
    }
    return best;
}

long double FAMESTIMATE(const TFAMILY &F, int M, long double X)
{
    std::vector<std::pair<int, long double>> a;
    for (const auto &[n, v] : F)
        if (n <= M) a.push_back({n, v});
    if (a.empty()) return 0;
    // The step of the degrees: the least gap (a degree whose amplitude the cut removed leaves a
    // wider one).
    int step = 0;
    for (size_t i = 1; i < a.size(); ++i) step = step == 0 ? a[i].first - a[i - 1].first : std::min(step, a[i].first - a[i - 1].first);
    // The partial sums at X after the last gap, which the sums' transformation needs evenly spaced.
    size_t from = 0;
    for (size_t i = 1; i < a.size(); ++i)
        if (a[i].first - a[i - 1].first != step) from = i;
    if (a.size() - from >= 3) {
        std::vector<long double> S;
        long double s = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            s += a[i].second * std::pow(X, (long double)a[i].first);
            if (i >= from) S.push_back(s);
        }
        if (S.size() % 2 == 0) S.erase(S.begin());
        return std::fabs(WYNNLIMIT(S) - S.back());
    }
    const size_t z = a.size() - 1;
    // One degree: the step of the parity of the Fourier modes, and no growth.
    const int d = z > 0 ? a[z].first - a[z - 1].first : 2;
    const long double k2 = (long double)((a[z].first - a[0].first) / d);
    long double c = 0;
    if (z > 0) {
        if (a[z - 1].second == 0) return INFINITY;
        c = (std::fabs(a[z].second / a[z - 1].second) - 1) * k2;
    }
    const long double xd = std::pow(X, (long double)d);
    // Terms that do not shrink from the first: no estimate (and no growth towards an overflow).
    if (!(std::fabs(1 + c / (k2 + 1)) * xd < 1)) return INFINITY;
    long double amp = std::fabs(a[z].second), xn = std::pow(X, (long double)a[z].first), sum = 0;
    for (long double m = k2 + 1; m < k2 + 1e6L; m += 1) {
        amp *= std::fabs(1 + c / m);
        xn *= xd;
        const long double t = amp * xn;
        sum += t;
        if (t <= 1e-21L * sum || t == 0) break;
    }
    return sum;
}
