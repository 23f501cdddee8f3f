// The expansion checked against the geometry itself.
#include "check/uncheck.h"

#include "check/unrandom.h"
#include "algebra/UnRowMul.h"
#include "check/uncoeff.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Evaluates a stored series numerically at random points and measures it against the exact
// function computed from the orbit geometry. CHKPOINTS draws the points, SERIESERR sums the series
// at each through SERIESAT, gets the exact value through GEOMAT, and builds a tolerance from
// truncation tail, cut and rounding. ERRFROMPOINTS reduces the points to one worst-case record,
// which VERDICTOF turns into pass, fail or undecided. The last two functions judge how fast the
// truncation error shrinks with eps.
static constexpr long double PI = std::numbers::pi_v<long double>;

// SEL and ARG are used from index 1, while GEOMOF gets zero-based arrays, hence the copy and the
// pointer to ARG[1].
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
    // Starting both bounds at 0 keeps exponent 0 in every table, and both recurrences below start
    // from it: exponents that are all -7 give the range -7..0.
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
        // Negative exponents divide, so SEL[i] must not be zero where a term has one.
        for (int p = -1; p >= lo[i]; --p) z[p] = z[p + 1] / P.SEL[i];
    }
    std::vector<long double> co[MAXARG + 1], si[MAXARG + 1];
    for (int j = 1; j <= MAXARG; ++j) {
        co[j].resize(2 * top[j] + 1);
        si[j].resize(2 * top[j] + 1);
        for (int k = -top[j]; k <= top[j]; ++k) {
            // The shift by top[j] makes negative multipliers valid indices: with top 5, multiplier
            // -3 sits at 2.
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
            // Angle addition, one argument at a time; c2 is held back because the new sine still
            // needs the old cosine.
            long double c2 = c * cj - s * sj;
            s = s * cj + c * sj;
            c = c2;
        }
        long double t = f * (T.FCS == 'S' ? s : c);
        sum += t;
        // The sum of magnitudes, not the possibly cancelled sum, sets the scale of the rounding
        // error.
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

// With a' = 1, the kinds other than "pol" carry a factor a^n: alpha 0.5 and n = 3 give 0.125.
long double FILESCALE(const std::string &S, int n, long double ALPHA)
{
    return S == "pol" ? 1.0L : std::pow(ALPHA, (long double)n);
}

// Bounds what the amplitude cut can change in the value: the allowance for each total power p is
// weighted by EPS^p, since e, s, e', s' are at most EPS. At EPS 0.01, power 2 weighs 1e-4.
long double VALUECUT(const std::string &S, int n, int N, const TROWVAR *T, int32_t M, const std::vector<long long> &INPUT,
                     long double EPS, long double ALPHA, long double CUT)
{
    std::vector<long double> l1(N + 1, 0);
    for (int32_t k = 0; k < M; ++k) {
        const int p = TOTALPOWER(T[k]);
        if (p >= 0 && p <= N) l1[p] += std::fabs(T[k].AMP);
    }
    const std::vector<long long> own = NEARCUT(T, M, N, CUT);
    long double sum = 0, ep = 1;
    for (int p = 0; p <= N; ++p, ep *= EPS) sum += CUTALLOWANCE(l1, INPUT, own, n, p, CUT) * ep;
    return sum * FILESCALE(S, n, ALPHA);
}

TVERDICT VERDICTOF(const TCHKERR &E)
{
    return !E.PASS ? VERDICTFAIL : E.DECIDES ? VERDICTPASS : VERDICTUNDECIDED;
}

// The three vectors run in parallel, one entry per point. With no points the result passes but
// does not decide.
TCHKERR ERRFROMPOINTS(const std::vector<long double> &ERR, const std::vector<long double> &TOL,
                      const std::vector<long double> &X, long double ROUND)
{
    TCHKERR e{0, 0, 0, ROUND, 0, 0, 0, true, false};
    for (size_t k = 0; k < ERR.size(); ++k) {
        e.ABSERR = std::max(e.ABSERR, ERR[k]);
        e.SCALE = std::max(e.SCALE, std::fabs(X[k]));
        e.MAXTOL = std::max(e.MAXTOL, TOL[k]);
        // NaN counts as a failure: no tolerance holds it.
        const long double q = TOL[k] > 0 ? ERR[k] / TOL[k] : (ERR[k] > 0 ? INFINITY : 0);
        // The negated comparison is also true for a NaN quotient; q > 1 would let it pass.
        if (!(q <= 1)) e.PASS = false;
        if (!(q <= e.RATIO) || k == 0) {
            e.RATIO = std::isnan(q) ? INFINITY : q;
            e.TOL = TOL[k];
        }
    }
    e.RELERR = e.SCALE > 0 ? e.ABSERR / e.SCALE : e.ABSERR;
    // A tolerance as large as the values themselves proves nothing: 0.02 against 1.5 decides, 2
    // against 1.5 does not.
    e.DECIDES = e.MAXTOL < e.SCALE;
    return e;
}

// TAILS is empty or holds one truncation bound per point; VALUES and TOLS may be null.
TCHKERR SERIESERR(const std::string &S, int n, const TROWVAR *R, int32_t M, const std::vector<TCHKPOINT> &PTS,
                  const std::vector<long double> &TAILS, long double CUTALLOW, std::vector<long double> *VALUES,
                  std::vector<long double> *TOLS)
{
    std::vector<long double> err(PTS.size()), tol(PTS.size()), x(PTS.size());
    if (VALUES) VALUES->assign(PTS.size(), 0);
    long double absmax = 0;
    for (size_t k = 0; k < PTS.size(); ++k) {
        long double abssum;
        const long double v = SERIESAT(R, M, PTS[k], &abssum);
        x[k] = EXACTOF(S, n, GEOMAT(PTS[k]));
        if (VALUES) (*VALUES)[k] = v;
        err[k] = std::fabs(v - x[k]);
        // The rounding of the series (its amplitudes and sum) and of the exact value.
        tol[k] = (TAILS.empty() ? 0 : TAILS[k]) + CUTALLOW + 1e-16L * abssum + FUNCROUNDING(n) * std::fabs(x[k]);
        absmax = std::max(absmax, abssum);
    }
    if (TOLS) *TOLS = tol;
    return ERRFROMPOINTS(err, tol, x, 1e-16L * absmax);
}

// An error proportional to eps^k falls by 2^k when eps is halved, so 1.28e-6 against 1e-8 gives 7.
// A zero error gives 0, which ORDERMATCHES rejects for N >= 0.
double OBSERVEDORDER(long double ERRAT, long double ERRATHALF)
{
    if (ERRAT <= 0 || ERRATHALF <= 0) return 0;
    return (double)std::log2(ERRAT / ERRATHALF);
}

// Truncation after total power N leaves an error of order N + 1; for N = 6, observed orders from
// 6.4 to 7.9 are accepted.
bool ORDERMATCHES(double OBS, int N)
{
    return OBS >= N + 1 - 0.6 && OBS <= N + 1 + 0.9;
}
