// The expansion checked against the geometry itself.
#include "check/uncheck.h"

#include <algorithm>
#include <cmath>
#include <numbers>

static constexpr long double PI = std::numbers::pi_v<long double>;

long double KEPLERE(long double e, long double l)
{
    // Reduced to (-pi, pi], where E and l have the same sign and Newton from l (or from pi for a large
    // e) converges without overshooting past a root of the other branch.
    long double m = std::remainder(l, 2 * PI);
    long double E = e < 0.8L ? m : (m < 0 ? -PI : PI);
    long double last = INFINITY;
    for (int it = 0; it < 100; ++it) {
        long double d = (E - e * std::sin(E) - m) / (1 - e * std::cos(E));
        E -= d;
        // Stop once a step no longer shrinks: the iterate sits at the rounding level.
        if (d == 0 || std::fabs(d) >= last) break;
        last = std::fabs(d);
    }
    return E + (l - m);
}

void BODYDIRCOS(long double e, long double s, long double l, long double g, long double h, long double X[3],
                long double &RA)
{
    long double E = KEPLERE(e, l);
    RA = 1 - e * std::cos(E);
    long double v = 2 * std::atan2(std::sqrt(1 + e) * std::sin(E / 2), std::sqrt(1 - e) * std::cos(E / 2));
    long double u = v + g;
    long double w = std::sqrt(1 - s * s);
    long double cu = std::cos(u), su = std::sin(u), ch = std::cos(h), sh = std::sin(h);
    X[0] = w * cu * ch - su * sh;
    X[1] = su * ch + w * cu * sh;
    X[2] = -s * cu;
}

TCHKGEOM GEOMAT(const TCHKPOINT &P)
{
    long double X1[3], X2[3], RA1, RA2;
    BODYDIRCOS(P.SEL[1], P.SEL[2], P.ARG[1], P.ARG[2], P.ARG[3], X1, RA1);
    BODYDIRCOS(P.SEL[3], P.SEL[4], P.ARG[4], P.ARG[5], P.ARG[6], X2, RA2);
    TCHKGEOM G;
    G.R1 = P.SEL[5] * RA1;
    G.R2 = P.SEL[6] * RA2;
    G.COSH = X1[0] * X2[0] + X1[1] * X2[1] + X1[2] * X2[2];
    return G;
}

long double LEGENDREP(int n, long double x)
{
    if (n == 0) return 1;
    long double p0 = 1, p1 = x;
    for (int k = 2; k <= n; ++k) {
        long double p2 = ((2 * k - 1) * x * p1 - (k - 1) * p0) / k;
        p0 = p1;
        p1 = p2;
    }
    return p1;
}

long double EXACTOF(const std::string &S, int n, const TCHKGEOM &G)
{
    long double pec = std::pow(G.R1 / G.R2, (long double)n) / G.R2;
    if (S == "pec") return pec;
    long double pol = LEGENDREP(n, G.COSH);
    if (S == "pol") return pol;
    return pec * pol;
}

long double RECDISTANCE(const TCHKGEOM &G)
{
    return 1 / std::sqrt(G.R1 * G.R1 + G.R2 * G.R2 - 2 * G.R1 * G.R2 * G.COSH);
}

long double LEGENDRETAIL(int m, const TCHKGEOM &G)
{
    long double q = G.R1 / G.R2;
    return std::pow(q, (long double)(m + 1)) / (1 - q) / G.R2;
}

long double SERIESAT(int32_t M, const TROWPTR &R, const TCHKPOINT &P, long double *ABSSUM)
{
    // Tables over the ranges the series uses: powers by repeated products from 1, and
    // exp(i k theta) for every multiplier k, so that a term costs a few products and no cosine.
    int lo[NUMSEL + 1], hi[NUMSEL + 1], top[MAXARG + 1];
    for (int i = 1; i <= NUMSEL; ++i) lo[i] = hi[i] = 0;
    for (int j = 1; j <= MAXARG; ++j) top[j] = 0;
    for (int32_t k = 1; k <= M; ++k) {
        const TROWVAR &T = R[k];
        for (int i = 1; i <= NUMSEL; ++i) {
            lo[i] = std::min(lo[i], (int)T.MEC[i]);
            hi[i] = std::max(hi[i], (int)T.MEC[i]);
        }
        for (int j = 1; j <= MAXARG; ++j) top[j] = std::max(top[j], std::abs((int)T.MAR[j]));
    }
    std::vector<long double> pw[NUMSEL + 1];
    for (int i = 1; i <= NUMSEL; ++i) {
        pw[i].assign(hi[i] - lo[i] + 1, 1);
        long double *z = pw[i].data() - lo[i];  // z[p] = x^p
        for (int p = 1; p <= hi[i]; ++p) z[p] = z[p - 1] * P.SEL[i];
        for (int p = -1; p >= lo[i]; --p) z[p] = z[p + 1] / P.SEL[i];
    }
    std::vector<long double> co[MAXARG + 1], si[MAXARG + 1];
    for (int j = 1; j <= MAXARG; ++j) {
        co[j].resize(2 * top[j] + 1);
        si[j].resize(2 * top[j] + 1);
        for (int k = -top[j]; k <= top[j]; ++k) {
            co[j][k + top[j]] = std::cos(k * P.ARG[j]);
            si[j][k + top[j]] = std::sin(k * P.ARG[j]);
        }
    }
    long double sum = 0, abssum = 0;
    for (int32_t k = 1; k <= M; ++k) {
        const TROWVAR &T = R[k];
        long double f = T.AMP;
        for (int i = 1; i <= NUMSEL; ++i) f *= pw[i][T.MEC[i] - lo[i]];
        long double c = 1, s = 0;
        for (int j = 1; j <= MAXARG; ++j) {
            int m = T.MAR[j];
            if (m == 0) continue;
            long double cj = co[j][m + top[j]], sj = si[j][m + top[j]];
            long double c2 = c * cj - s * sj;
            s = s * cj + c * sj;
            c = c2;
        }
        long double t = f * (T.FCS == 'S' ? s : c);
        sum += t;
        abssum += std::fabs(t);
    }
    if (ABSSUM) *ABSSUM = abssum;
    return sum;
}

int CHKORDER(int n)
{
    return n <= 2 ? 10 : n <= 6 ? 8 : n <= 12 ? 6 : 4;
}

// splitmix64: the same stream on every platform, unlike the standard distributions.
static uint64_t NEXTRANDOM(uint64_t &state)
{
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

static long double UNIFORM(uint64_t &state)
{
    return (long double)(NEXTRANDOM(state) >> 11) * 0x1p-53L;
}

std::vector<TCHKPOINT> CHKPOINTS(int N, uint64_t SEED, long double EPS, long double ALPHA)
{
    std::vector<TCHKPOINT> pts(N);
    uint64_t state = SEED;
    for (TCHKPOINT &P : pts) {
        for (int i = 1; i <= 4; ++i) P.SEL[i] = EPS * (0.5L + 0.5L * UNIFORM(state));
        P.SEL[5] = ALPHA;
        P.SEL[6] = 1;
        for (int j = 1; j <= MAXARG; ++j) P.ARG[j] = 2 * PI * UNIFORM(state);
    }
    return pts;
}

long double FILESCALE(const std::string &S, int n, long double ALPHA)
{
    return S == "pol" ? 1.0L : std::pow(ALPHA, (long double)n);
}

long double TRUNCBOUND(const std::string &S, int n, long double EPS, long double ALPHA)
{
    int N = CHKORDER(n);
    // (r/r')^n / r' grows through r and r' alone, P_n(cos H) through the angle, which each body's
    // equation of centre moves by 2e at first order: hence the faster growth of "pol" and "puf".
    long double x = (S == "pec" ? 2 * n + 7 : 3 * n + 7) * EPS;
    // The tail summed term by term: exp(x) less its first terms would cancel to nothing for small x.
    long double t = 1, tail = 0;
    for (int k = 1; k <= N + 200; ++k) {
        t *= x / k;
        if (k > N) tail += t;
        if (k > N && t < tail * 1e-21L) break;
    }
    return 10 * FILESCALE(S, n, ALPHA) * tail;
}

int CUTDEGREE(int32_t M, const TROWPTR &R, int N)
{
    int q = N + 1;
    for (int32_t k = 1; k <= M; ++k) {
        const TROWVAR &T = R[k];
        if (std::fabs(T.AMP) <= 1e-6L) q = std::min(q, T.MEC[1] + T.MEC[2] + T.MEC[3] + T.MEC[4]);
    }
    return std::max(q, 0);
}

long double CUTFLOOR(const std::string &S, int n, int32_t M, const TROWPTR &R, long double EPS, long double ALPHA)
{
    int q = CUTDEGREE(M, R, CHKORDER(n));
    return 1e-9L * M * FILESCALE(S, n, ALPHA) * std::pow(EPS, (long double)q);
}

TCHKERR SERIESERR(const std::string &S, int n, int32_t M, const TROWPTR &R, const std::vector<TCHKPOINT> &PTS,
                  long double EPS, long double ALPHA, std::vector<long double> *VALUES)
{
    TCHKERR e{0, 0, 0, 0, 0, true};
    if (VALUES) VALUES->assign(PTS.size(), 0);
    long double absmax = 0;
    for (size_t k = 0; k < PTS.size(); ++k) {
        long double abssum;
        long double v = SERIESAT(M, R, PTS[k], &abssum);
        long double x = EXACTOF(S, n, GEOMAT(PTS[k]));
        if (VALUES) (*VALUES)[k] = v;
        e.ABSERR = std::max(e.ABSERR, std::fabs(v - x));
        e.SCALE = std::max(e.SCALE, std::fabs(x));
        absmax = std::max(absmax, abssum);
    }
    e.RELERR = e.SCALE > 0 ? e.ABSERR / e.SCALE : e.ABSERR;
    e.ROUND = 1e-16L * absmax;
    e.TOL = TRUNCBOUND(S, n, EPS, ALPHA) + CUTFLOOR(S, n, M, R, EPS, ALPHA) + e.ROUND;
    e.PASS = e.ABSERR <= e.TOL;
    return e;
}

double OBSERVEDORDER(long double ERRAT, long double ERRATHALF)
{
    if (ERRAT <= 0 || ERRATHALF <= 0) return 0;
    return (double)std::log2(ERRAT / ERRATHALF);
}

bool ORDERMATCHES(double OBS, int N)
{
    return OBS >= N + 1 - 0.6 && OBS <= N + 1 + 0.9;
}
