// The coefficient test: Taylor coefficients of the exact functions by discrete Cauchy integrals, and
// the parts of each power of a series along the same complex rays.
#include "check/uncoeff.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "check/unrandom.h"
#include "algebra/UnRowMul.h"

// Compares the parts of a series, grouped by total power, with Taylor coefficients taken from
// sampled values of the exact function. EXACTPARTS hands FUNCVALUES to CIRCLES, which samples
// every function on all the circles at once, and PICK then keeps, power by power, the radius with
// the least error estimate. SERIESPARTS sums the stored terms on the same ray, and COEFFERR sets
// the two against each other under a tolerance built from the coefficient error, amplitude
// rounding and the cut. CHKRAYS comes first, since the coefficients and the series must be taken
// on identical rays.
static constexpr long double PI = std::numbers::pi_v<long double>;

// Every radius lies below RTAIL, which the geometric aliasing sum in PICK needs. Even the widest
// gives (0.4/0.55)^128, about 2e-18. PICK pairs circle i with RADII[i], so the order here and in
// CIRCLES must agree.
const std::vector<long double> RADII = {0.4L, 0.3L, 0.21L, 0.147L, 0.103L, 0.072L, 0.05L, 0.035L, 0.025L, 0.017L, 0.012L};

std::vector<TCHKRAY> CHKRAYS(int N, uint64_t SEED)
{
    std::vector<TCHKRAY> rays(N);
    uint64_t state = SEED;
    for (TCHKRAY &Y : rays) {
        // One state runs through all the draws, phases before angles and ray after ray, so
        // reordering these loops would change the rays a seed gives.
        for (TCPLX &d : Y.D) d = std::polar(1.0L, 2 * PI * UNIFORM(state));
        for (long double &a : Y.ARG) a = 2 * PI * UNIFORM(state);
    }
    return rays;
}

// (a + ib)(c + id) written out: the library's complex product guards infinities at a cost this loop
// does not need (every factor here is finite and of modulus at most one).
struct TCX {
    long double R, I;
};
static inline TCX MUL(TCX a, TCX b)
{
    return {a.R * b.R - a.I * b.I, a.R * b.I + a.I * b.R};
}

void SERIESPARTS(const TROWVAR *T, int32_t M, const TCHKRAY &Y, int N, TCPLX *S)
{
    int hi[4] = {0, 0, 0, 0}, top[6] = {0, 0, 0, 0, 0, 0};
    for (int32_t k = 0; k < M; ++k) {
        // The maxima start at 0, so a negative exponent cannot shrink a table and entry 0, the
        // factor one, exists for every slot.
        for (int i = 0; i < 4; ++i) hi[i] = std::max(hi[i], (int)T[k].MEC[i + 1]);
        for (int j = 0; j < 6; ++j) top[j] = std::max(top[j], std::abs((int)T[k].MAR[j + 1]));
    }
    // D_j^k by repeated products, exp(i m theta_j) directly for every multiplier in use.
    std::vector<TCX> pw[4], ex[6];
    for (int i = 0; i < 4; ++i) {
        pw[i].resize(hi[i] + 1);
        pw[i][0] = {1, 0};
        const TCX d{Y.D[i].real(), Y.D[i].imag()};
        for (int k = 1; k <= hi[i]; ++k) pw[i][k] = MUL(pw[i][k - 1], d);
    }
    for (int j = 0; j < 6; ++j) {
        ex[j].resize(2 * top[j] + 1);
        // Multipliers may be negative, hence the shift by top[j]: with top 2, m = -2..2 lands on
        // indices 0..4.
        for (int m = -top[j]; m <= top[j]; ++m) ex[j][m + top[j]] = {std::cos(m * Y.ARG[j]), std::sin(m * Y.ARG[j])};
    }
    std::vector<TCX> acc(N + 1, TCX{0, 0});
    for (int32_t k = 0; k < M; ++k) {
        const TROWVAR &X = T[k];
        int p = 0;
        bool neg = false;
        for (int i = 1; i <= 4; ++i) {
            p += X.MEC[i];
            neg = neg || X.MEC[i] < 0;
        }
        // The sign needs its own test: powers 3 and -1 total 2 and would pass the limit, yet -1
        // would index before the start of pw.
        if (p > N || neg) continue;
        TCX a{1, 0};
        for (int j = 0; j < 6; ++j)
            if (X.MAR[j + 1] != 0) a = MUL(a, ex[j][X.MAR[j + 1] + top[j]]);
        // The cosine or sine must be taken here, before the powers of D come in: those are complex
        // too, and a real part taken after them would mix their phases into the angle factor.
        const long double f = X.AMP * (X.FCS == 'S' ? a.I : a.R);
        TCX m{f, 0};
        for (int i = 0; i < 4; ++i)
            if (X.MEC[i + 1] != 0) m = MUL(m, pw[i][X.MEC[i + 1]]);
        acc[p].R += m.R;
        acc[p].I += m.I;
    }
    for (int p = 0; p <= N; ++p) S[p] = TCPLX(acc[p].R, acc[p].I);
}

long double FUNCROUNDING(int n)
{
    // 2^-64 is the unit roundoff of a 64-bit mantissa; degree 2 gives 32 * 10 * 2^-64, about
    // 1.7e-17.
    return 32 * (n + 8) * 0x1p-64L;
}

// exp(-2 pi i j / K), j = 0..K-1.
static const std::vector<TCPLX> &ROOTS()
{
    static const std::vector<TCPLX> w = [] {
        std::vector<TCPLX> v(CAUCHYK);
        // Each root comes from its own angle, not from multiplying the previous one, so rounding
        // does not build up along the table.
        for (int j = 0; j < CAUCHYK; ++j) v[j] = std::polar(1.0L, -2 * PI * j / CAUCHYK);
        return v;
    }();
    return w;
}

// The sums of one circle: A[p] = sum over k of F(rho w^k) w^(-kp), and the largest |F| there.
struct TCIRCLE {
    std::vector<TCPLX> A;
    long double MAX = 0;
};

// The coefficients from the circles: candidates C[0..R-1] on RADII, and the wide one TAIL.
static TTAYLOR PICK(const std::vector<TCIRCLE> &C, const TCIRCLE &TAIL, int ORDER, long double ROUNDREL)
{
    TTAYLOR t;
    t.C.resize(ORDER + 1);
    // Infinity lets the first finite estimate win; the comparison below is strict, so a tie keeps
    // the earlier, wider radius.
    t.ERR.assign(ORDER + 1, INFINITY);
    t.RHO.assign(ORDER + 1, 0);
    // Cauchy's estimate |F_q| <= max|F| / RTAIL^q, the sampled maximum doubled for what the points miss.
    const long double mtail = 2 * TAIL.MAX;
    for (int p = 0; p <= ORDER; ++p) {
        for (size_t i = 0; i < C.size(); ++i) {
            const long double rho = RADII[i], rp = std::pow(rho, (long double)p);
            const long double qk = std::pow(rho / RTAIL, (long double)CAUCHYK);
            // The sum for F_p also picks up F_(p+K), F_(p+2K) and so on, weighted by rho^K,
            // rho^(2K); with Cauchy's estimate for each, these add up to the geometric series qk +
            // qk^2 + ... = qk / (1 - qk).
            const long double alias = mtail * std::pow(RTAIL, -(long double)p) * qk / (1 - qk);
            // The two pieces pull in opposite directions: dividing by rho^p magnifies rounding on
            // small circles, while aliasing grows with the radius. High powers therefore tend to
            // favour wider circles.
            const long double est = ROUNDREL * 2 * C[i].MAX / rp + alias;
            if (est < t.ERR[p]) {
                t.ERR[p] = est;
                t.RHO[p] = rho;
                t.C[p] = C[i].A[p] / ((long double)CAUCHYK * rp);
            }
        }
    }
    return t;
}

// F at the K points of each circle; EVAL(t, values) fills one value per function.
template <class EV>
static void CIRCLES(int NF, const std::vector<int> &ORDERS, EV EVAL, std::vector<std::vector<TCIRCLE>> &C,
                    std::vector<TCIRCLE> &TAIL)
{
    const std::vector<TCPLX> &w = ROOTS();
    C.assign(NF, std::vector<TCIRCLE>(RADII.size()));
    TAIL.assign(NF, TCIRCLE{});
    for (int f = 0; f < NF; ++f)
        for (TCIRCLE &c : C[f]) c.A.assign(ORDERS[f] + 1, TCPLX(0, 0));
    std::vector<TCPLX> v(NF);
    // The extra last pass is the circle RTAIL, where just the maximum is gathered and the sums A
    // stay zero.
    for (size_t i = 0; i <= RADII.size(); ++i) {
        const long double rho = i < RADII.size() ? RADII[i] : RTAIL;
        for (int k = 0; k < CAUCHYK; ++k) {
            // The table holds exp(-2 pi i j / K), so index K - k gives the point at angle +2 pi k
            // / K; the outer remainder brings k = 0 back to index 0.
            EVAL(rho * w[(CAUCHYK - k) % CAUCHYK], v);
            for (int f = 0; f < NF; ++f) {
                TCIRCLE &c = i < RADII.size() ? C[f][i] : TAIL[f];
                c.MAX = std::max(c.MAX, std::abs(v[f]));
                if (i == RADII.size()) continue;
                // The exponent is reduced modulo K because the roots repeat: k = 100, p = 3 gives
                // 300, which reads entry 44.
                for (int p = 0; p <= ORDERS[f]; ++p) c.A[p] += v[f] * w[(size_t)k * p % CAUCHYK];
            }
        }
    }
}

void FUNCVALUES(const TGEOM<TCPLX> &G, const std::vector<TCHKFUNC> &FUNCS, int NMAX, std::vector<TCPLX> &PEC,
                std::vector<TCPLX> &POL, std::vector<TCPLX> &V)
{
    PEC.resize(NMAX + 1);
    POL.resize(NMAX + 1);
    const TCPLX q = G.R1 / G.R2;
    PEC[0] = TCPLX(1) / G.R2;
    POL[0] = 1;
    if (NMAX >= 1) {
        PEC[1] = PEC[0] * q;
        POL[1] = G.COSH;
    }
    for (int n = 2; n <= NMAX; ++n) {
        PEC[n] = PEC[n - 1] * q;
        POL[n] = (TCPLX(2 * n - 1) * G.COSH * POL[n - 1] - TCPLX(n - 1) * POL[n - 2]) / TCPLX(n);
    }
    V.resize(FUNCS.size());
    for (size_t f = 0; f < FUNCS.size(); ++f) {
        const TCHKFUNC &s = FUNCS[f];
        // Any prefix other than "pec" and "pol" is taken as the product. Each N must be at most
        // NMAX, or the lookup runs past the tables.
        V[f] = s.PREFIX == "pec" ? PEC[s.N] : s.PREFIX == "pol" ? POL[s.N] : PEC[s.N] * POL[s.N];
    }
}

std::vector<TTAYLOR> EXACTPARTS(const TCHKRAY &Y, const std::vector<TCHKFUNC> &FUNCS)
{
    int nmax = 0;
    std::vector<int> orders;
    for (const TCHKFUNC &s : FUNCS) {
        nmax = std::max(nmax, s.N);
        orders.push_back(s.ORDER);
    }
    std::vector<TCPLX> pec, pol;
    auto eval = [&](TCPLX t, std::vector<TCPLX> &v) {
        const TCPLX sel[4] = {t * Y.D[0], t * Y.D[1], t * Y.D[2], t * Y.D[3]};
        // The geometry is solved once per sample point and shared by all functions; pec and pol
        // are work buffers reused from point to point.
        FUNCVALUES(GEOMOF<TCPLX>(sel, 1, 1, Y.ARG), FUNCS, nmax, pec, pol, v);
    };
    std::vector<std::vector<TCIRCLE>> C;
    std::vector<TCIRCLE> TAIL;
    CIRCLES((int)FUNCS.size(), orders, eval, C, TAIL);
    std::vector<TTAYLOR> out;
    for (size_t f = 0; f < FUNCS.size(); ++f)
        out.push_back(PICK(C[f], TAIL[f], FUNCS[f].ORDER, FUNCROUNDING(FUNCS[f].N)));
    return out;
}

TTAYLOR TAYLORBYCAUCHY(const std::function<TCPLX(TCPLX)> &F, int ORDER, long double ROUNDREL)
{
    std::vector<std::vector<TCIRCLE>> C;
    std::vector<TCIRCLE> TAIL;
    CIRCLES(1, {ORDER}, [&](TCPLX t, std::vector<TCPLX> &v) { v[0] = F(t); }, C, TAIL);
    return PICK(C[0], TAIL[0], ORDER, ROUNDREL);
}


std::vector<long long> NEARCUT(const TROWVAR *T, int32_t M, int N, long double CUT)
{
    std::vector<long long> near(N + 1, 0);
    for (int32_t k = 0; k < M; ++k) {
        const int p = TOTALPOWER(T[k]);
        if (p >= 0 && p <= N && std::fabs(T[k].AMP) <= 10000 * CUT) ++near[p];
    }
    return near;
}

long double CUTALLOWANCE(const std::vector<long double> &L1, const std::vector<long long> &INPUT,
                         const std::vector<long long> &OWN, int n, int p, long double CUT)
{
    long double reach = 1;
    // Without a part 0 there is nothing to scale by, so the sum is skipped and reach stays 1.
    // Example: n = 2, p = 1, L1 = {2, 4}, INPUT = {3, 5}, OWN = {0, 7} give reach = 1 + 3*4/2 +
    // 5*2/2 = 12 and an allowance of (3*12 + 7) CUT = 43 CUT.
    for (int q = 0; q <= p && q < (int)INPUT.size(); ++q)
        if (INPUT[q] > 0 && L1[0] > 0) reach += INPUT[q] * L1[p - q] / L1[0];
    const long double own = p < (int)OWN.size() ? (long double)OWN[p] : 0.0L;
    return CUT * ((n + 1) * reach + own);
}

std::vector<long long> CHAININPUT(const std::string &S, int n, int ORDER, const std::vector<TNEARFILE> &FILES)
{
    std::vector<long long> in(ORDER + 1, 0);
    for (const TNEARFILE &f : FILES) {
        // pec01 and pol01 stand for the products before them that no file holds: the ratio r/r' and the
        // fifteen products of the direction cosines in cos H.
        const bool before = S == "puf" ? (f.PREFIX != "puf" && f.N <= n)
                                       : (f.PREFIX == S && (f.N < n || (f.N == 1 && n >= 1)));
        if (!before) continue;
        // The largest count at each power is kept, not the sum, so the result may mix powers from
        // different files. With no file before this one it stays all zero.
        for (int q = 0; q <= ORDER && q < (int)f.NEAR.size(); ++q) in[q] = std::max(in[q], f.NEAR[q]);
    }
    return in;
}

TCOEFFERR COEFFERR(const TCHKFUNC &FUNC, const TROWVAR *T, int32_t M, const std::vector<TCHKRAY> &RAYS,
                   const std::vector<const TTAYLOR *> &TAY, long double CUT, const std::vector<long long> &INPUT)
{
    const int N = FUNC.ORDER;
    TCOEFFERR e;
    e.ERR.assign(N + 1, 0);
    e.TOL.assign(N + 1, 0);
    e.ROUND.assign(N + 1, 0);
    e.CUT.assign(N + 1, 0);
    std::vector<long double> l1(N + 1, 0);
    for (int32_t k = 0; k < M; ++k) {
        const int p = TOTALPOWER(T[k]);
        if (p >= 0 && p <= N) l1[p] += std::fabs(T[k].AMP);
    }
    const std::vector<long long> own = NEARCUT(T, M, N, CUT);
    for (int p = 0; p <= N; ++p) {
        e.ROUND[p] = RNDAMP * l1[p];
        e.CUT[p] = CUTALLOWANCE(l1, INPUT, own, FUNC.N, p, CUT);
    }
    std::vector<long double> ratio(N + 1, 0);
    std::vector<TCPLX> S(N + 1);
    for (size_t r = 0; r < RAYS.size(); ++r) {
        // S is overwritten for each ray; TAY must follow the order of RAYS and hold at least N + 1
        // coefficients per entry.
        SERIESPARTS(T, M, RAYS[r], N, S.data());
        for (int p = 0; p <= N; ++p) {
            const long double err = std::abs(S[p] - TAY[r]->C[p]);
            const long double tol = TAY[r]->ERR[p] + e.ROUND[p] + e.CUT[p];
            // With a zero tolerance an exact match counts as ratio 0 and any difference as
            // infinite, which avoids 0/0.
            const long double q = tol > 0 ? err / tol : (err > 0 ? INFINITY : 0);
            e.ERR[p] = std::max(e.ERR[p], err);
            // The test is >= so that a part whose error is zero on every ray still records its
            // tolerance, which FLOOR reads below.
            if (q >= ratio[p]) {
                ratio[p] = q;
                e.TOL[p] = tol;
            }
        }
    }
    e.WORSTP = 0;
    e.RATIO = 0;
    e.FLOOR = 0;
    for (int p = 0; p <= N; ++p) {
        // Being strict, this leaves WORSTP at the lowest power among equals, and at 0 when no part
        // shows an error.
        if (ratio[p] > e.RATIO) {
            e.RATIO = ratio[p];
            e.WORSTP = p;
        }
        e.FLOOR = std::max(e.FLOOR, e.TOL[p]);
    }
    e.PASS = e.RATIO <= 1;
    return e;
}
