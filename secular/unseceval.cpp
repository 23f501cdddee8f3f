// The secular forms in double at many points, by the exact circle mean over the outer orbit (unseceval.h).
#include "secular/unseceval.h"

#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "runtime/unfaults.h"
#include "secular/unsecform.h"

TSECEVAL SECPREPARE(int N)
{
    if (N < 0 || N > SECMAXDEGREE)
        FAULT("SECPREPARE", "degree " + std::to_string(N) + " outside 0.." + std::to_string(SECMAXDEGREE));
    TSECEVAL F;
    F.N = N;
    F.H.resize(N + 1);
    for (int n = 2; n <= N; ++n) {
        std::map<std::pair<int, int>, std::vector<double>> g;
        for (const TINNERTERM &t : INNERDEGREE(n)) {
            std::vector<double> &s = g[{t.A, t.B}];
            if ((int)s.size() <= t.S) s.resize(t.S + 1, 0.0);
            s[t.S] = t.C.get_d();
        }
        for (auto &[ab, s] : g) F.H[n].push_back({ab.first, ab.second, std::move(s)});
    }
    return F;
}

namespace {

struct V3 {
    double x, y, z;
};
V3 LOAD(const double *p) { return {p[0], p[1], p[2]}; }
double DOT(const V3 &a, const V3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 CROSS(const V3 &a, const V3 &b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 SCALE(const V3 &a, double s) { return {a.x * s, a.y * s, a.z * s}; }
V3 ADD(const V3 &a, const V3 &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

bool FINITE3(const double *p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

} // namespace

void SECVALGRAD(const TSECEVAL &F, const double *W, int NP, const double *ALPHA, const double *E,
                const double *J, const double *EO, const double *JO, double *VALUE, double *GRAD)
{
    const int N = F.N;
    const int K = N > 1 ? N : 1;  // pairs of trapezoid points (2K points)
    std::vector<double> cosk(K > 0 ? K : 1), sink(K > 0 ? K : 1);
    for (int k = 0; k < K; ++k) {
        cosk[k] = std::cos(M_PI * k / K);
        sink[k] = std::sin(M_PI * k / K);
    }
    // Per point: the inner groups collapsed in e.e, and powers of e.d, j.d.
    std::vector<std::vector<double>> hv(N + 1), hd(N + 1);
    for (int n = 2; n <= N; ++n) {
        hv[n].resize(F.H[n].size());
        hd[n].resize(F.H[n].size());
    }
    std::vector<double> xp(N + 2), yp(N + 2), pref(N + 1), wp(N + 1), wm(N + 1);
    for (int p = 0; p < NP; ++p) {
        const double *ep = E + 3 * p, *jp = J + 3 * p, *eop = EO + 3 * p, *jop = JO + 3 * p;
        const double alpha = ALPHA[p];
        if (!FINITE3(ep) || !FINITE3(jp) || !FINITE3(eop) || !FINITE3(jop) || !std::isfinite(alpha))
            FAULT("SECVALGRAD", "point " + std::to_string(p) + ": an input is not finite");
        const V3 e = LOAD(ep), j = LOAD(jp), eo = LOAD(eop), jo = LOAD(jop);
        const double jn = std::sqrt(DOT(jo, jo));
        if (!(jn > 0)) FAULT("SECVALGRAD", "point " + std::to_string(p) + ": j' = 0");
        const V3 jh = SCALE(jo, 1 / jn);
        // An orthonormal pair (a, b) normal to j': the mean does not depend on which.
        V3 axis{0, 0, 0};
        const double ax = std::fabs(jh.x), ay = std::fabs(jh.y), az = std::fabs(jh.z);
        if (ax <= ay && ax <= az) axis.x = 1;
        else if (ay <= az) axis.y = 1;
        else axis.z = 1;
        V3 a = CROSS(axis, jh);
        a = SCALE(a, 1 / std::sqrt(DOT(a, a)));
        const V3 b = CROSS(jh, a);
        const double ea = DOT(e, a), eb = DOT(e, b), ja = DOT(j, a), jb = DOT(j, b), oa = DOT(eo, a), ob = DOT(eo, b);
        const double e2 = DOT(e, e);
        // pref[n] = W[n] alpha^n |j'|^-(2n-1) / (2N): the trapezoid weight included.
        double value = W[0];
        double dE2 = 0;            // by e.e
        V3 gX{0, 0, 0}, gY{0, 0, 0}, gW{0, 0, 0}, T{0, 0, 0};
        double radial = 0;          // sum of -(2n - 1) times the terms, over |j'|
        {
            double an = 1, jpow = jn;  // alpha^n, |j'|^-(2n-1)
            for (int n = 0; n <= N; ++n) {
                pref[n] = W[n] * an * jpow / (2.0 * K);
                an *= alpha;
                jpow /= jn * jn;
            }
        }
        for (int n = 2; n <= N; ++n) {
            const auto &G = F.H[n];
            for (size_t g = 0; g < G.size(); ++g) {
                const std::vector<double> &s = G[g].S;
                double v = 0, dv = 0;
                for (size_t i = s.size(); i-- > 0;) {
                    dv = dv * e2 + v;
                    v = v * e2 + s[i];
                }
                hv[n][g] = v;
                hd[n][g] = dv;
            }
        }
        for (int k = 0; k < K; ++k) {
            const double c = cosk[k], sn = sink[k];
            const V3 d = ADD(SCALE(a, c), SCALE(b, sn));
            const double X = c * ea + sn * eb, Y = c * ja + sn * jb, w = c * oa + sn * ob;
            xp[0] = yp[0] = 1;
            for (int i = 1; i <= N + 1; ++i) {
                xp[i] = xp[i - 1] * X;
                yp[i] = yp[i - 1] * Y;
            }
            // (1 + w)^(n-1) and (1 - w)^(n-1), n >= 1
            wp[1] = wm[1] = 1;
            for (int n = 2; n <= N; ++n) {
                wp[n] = wp[n - 1] * (1 + w);
                wm[n] = wm[n - 1] * (1 - w);
            }
            double sX = 0, sY = 0, sW = 0;  // derivatives of the node's sum by X, Y, w (at +d)
            for (int n = 2; n <= N; ++n) {
                const auto &G = F.H[n];
                double h = 0, hE = 0, hX = 0, hY = 0;
                for (size_t g = 0; g < G.size(); ++g) {
                    const int A = G[g].A, B = G[g].B;
                    const double m = xp[A] * yp[B];
                    h += hv[n][g] * m;
                    hE += hd[n][g] * m;
                    if (A) hX += hv[n][g] * A * xp[A - 1] * yp[B];
                    if (B) hY += hv[n][g] * B * xp[A] * yp[B - 1];
                }
                // At -d: H -> (-1)^n H, its X, Y derivatives -> (-1)^(n-1) theirs; w -> -w.
                const double sg = n % 2 ? -1.0 : 1.0;
                // (the parity of dH/dX is n - 1, and the gradient by e of X at -d is -d: the same weight)
                const double wsum = wp[n] + sg * wm[n];
                const double pn = pref[n];
                value += pn * h * wsum;
                radial -= (2 * n - 1) * pn * h * wsum;
                dE2 += pn * hE * wsum;
                sX += pn * hX * wsum;
                sY += pn * hY * wsum;
                // d/dw of (1 + w)^(n-1) at +d; at -d, w = -e'.d turns the sign.
                sW += pn * h * (n - 1) * (wp[n - 1] - sg * wm[n - 1]);
            }
            gX = ADD(gX, SCALE(d, sX));
            gY = ADD(gY, SCALE(d, sY));
            gW = ADD(gW, SCALE(d, sW));
            // d x grad_d of the integrand: grad_d = dX e + dY j + dw e'.
            const V3 gd = ADD(ADD(SCALE(e, sX), SCALE(j, sY)), SCALE(eo, sW));
            T = ADD(T, CROSS(d, gd));
        }
        VALUE[p] = value;
        if (GRAD) {
            double *g = GRAD + 12 * (size_t)p;
            const V3 ge = ADD(SCALE(e, 2 * dE2), gX);
            const V3 gjo = ADD(SCALE(jh, radial / jn), SCALE(CROSS(T, jh), 1 / jn));
            const V3 all[4] = {ge, gY, gW, gjo};
            for (int i = 0; i < 4; ++i) {
                g[3 * i] = all[i].x;
                g[3 * i + 1] = all[i].y;
                g[3 * i + 2] = all[i].z;
            }
        }
    }
}
