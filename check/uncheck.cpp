// The expansion checked against the geometry itself.
#include "check/uncheck.h"

#include "check/unrandom.h"
#include "algebra/UnRowMul.h"

#include <algorithm>
#include <cmath>
#include <numbers>

static constexpr long double PI = std::numbers::pi_v<long double>;

TCHKGEOM GEOMAT(const TCHKPOINT &P)
{
    const long double sel[4] = {P.SEL[1], P.SEL[2], P.SEL[3], P.SEL[4]};
    return GEOMOF<long double>(sel, P.SEL[5], P.SEL[6], &P.ARG[1]);
}

long double SERIESAT(const TROWVAR *R, int32_t M, const TCHKPOINT &P, long double *ABSSUM)
{
    // Tables over the ranges the series uses: powers by repeated products from 1, and
    // exp(i k theta) for every multiplier k, so that a term costs a few products and no cosine.
    int lo[NUMSEL + 1], hi[NUMSEL + 1], top[MAXARG + 1];
    for (int i = 1; i <= NUMSEL; ++i) lo[i] = hi[i] = 0;
    for (int j = 1; j <= MAXARG; ++j) top[j] = 0;
    for (int32_t k = 0; k < M; ++k) {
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
    for (int32_t k = 0; k < M; ++k) {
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

long double TRUNCBOUND(const std::string &S, int n, int N, long double EPS, long double ALPHA)
{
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

int CUTDEGREE(const TROWVAR *R, int32_t M, int N, long double CUT)
{
    int q = N + 1;
    for (int32_t k = 0; k < M; ++k) {
        const TROWVAR &T = R[k];
        if (std::fabs(T.AMP) <= 1000 * CUT) q = std::min(q, TOTALPOWER(T));
    }
    return std::max(q, 0);
}

long double CUTFLOOR(const std::string &S, int n, int N, const TROWVAR *R, int32_t M, long double EPS,
                     long double ALPHA, long double CUT)
{
    int q = CUTDEGREE(R, M, N, CUT);
    return CUT * M * FILESCALE(S, n, ALPHA) * std::pow(EPS, (long double)q);
}

TCHKERR SERIESERR(const std::string &S, int n, int N, const TROWVAR *R, int32_t M, const std::vector<TCHKPOINT> &PTS,
                  long double EPS, long double ALPHA, long double CUT, std::vector<long double> *VALUES)
{
    TCHKERR e{0, 0, 0, 0, 0, true};
    if (VALUES) VALUES->assign(PTS.size(), 0);
    long double absmax = 0;
    for (size_t k = 0; k < PTS.size(); ++k) {
        long double abssum;
        long double v = SERIESAT(R, M, PTS[k], &abssum);
        long double x = EXACTOF(S, n, GEOMAT(PTS[k]));
        if (VALUES) (*VALUES)[k] = v;
        e.ABSERR = std::max(e.ABSERR, std::fabs(v - x));
        e.SCALE = std::max(e.SCALE, std::fabs(x));
        absmax = std::max(absmax, abssum);
    }
    e.RELERR = e.SCALE > 0 ? e.ABSERR / e.SCALE : e.ABSERR;
    e.ROUND = 1e-16L * absmax;
    e.TOL = TRUNCBOUND(S, n, N, EPS, ALPHA) + CUTFLOOR(S, n, N, R, M, EPS, ALPHA, CUT) + e.ROUND;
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
