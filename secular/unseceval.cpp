// The secular forms in double at many points, by the exact circle mean over the outer orbit (unseceval.h).
#include "secular/unseceval.h"

#include <cmath>
#include <algorithm>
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

bool FINITE3(const double *p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

} // namespace

// The points go through in blocks of LANES, each lane a point; a lane does the same operations in
// the same order as a point alone, so a point's value does not depend on its block or its lane.
// Two lanes fill an SSE2 register; four (without AVX in the build) ran 2.6 times slower.
constexpr int LANES = 2;
typedef double VD __attribute__((vector_size(8 * LANES)));

namespace {

struct VV3 {
    VD x, y, z;
};
VV3 VADD(const VV3 &a, const VV3 &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
VV3 VSCALE(const VV3 &a, VD s) { return {a.x * s, a.y * s, a.z * s}; }
VV3 VCROSS(const VV3 &a, const VV3 &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

} // namespace

void SECVALGRAD(const TSECEVAL &F, const double *W, int NP, const double *ALPHA, const double *E,
                const double *J, const double *EO, const double *JO, double *VALUE, double *GRAD)
{
    const int N = F.N;
    const int K = N > 1 ? N : 1;  // pairs of trapezoid points (2K points)
    std::vector<double> cosk(K), sink(K);
    for (int k = 0; k < K; ++k) {
        cosk[k] = std::cos(M_PI * k / K);
        sink[k] = std::sin(M_PI * k / K);
    }
    // H_n = X^(n mod 2) sum over even B of (Y^2)^(B/2) P_B(X^2): Horner's scheme in u = X^2 within a
    // row (n, B), then in v = Y^2 over the rows of n, with the derivatives alongside. The slots of a
    // row are its groups from the highest power of u down; a missing power takes the zero slot.
    std::vector<int> ga;  // group -> its place among the collapsed coefficients
    std::vector<int> slot, rowfirst, rowof(N + 2, 0);
    size_t ng = 0;
    for (int n = 2; n <= N; ++n) ng += F.H[n].size();
    const int zero = (int)ng;
    {
        int q = 0;
        std::vector<int> base(N + 1, 0);
        for (int n = 2; n <= N; ++n) {
            base[n] = q;
            q += (int)F.H[n].size();
        }
        for (int n = 0; n <= N; ++n) {
            rowof[n] = (int)rowfirst.size();
            if (n < 2) continue;
            const int par = n % 2;
            std::map<std::pair<int, int>, int> at;
            for (size_t g = 0; g < F.H[n].size(); ++g) {
                const auto &G = F.H[n][g];
                if (G.A % 2 != par || G.B % 2 || G.A + G.B > n)
                    FAULT("SECVALGRAD", "degree " + std::to_string(n) + ": a monomial of the inner mean out of its parity");
                at[{G.A, G.B}] = base[n] + (int)g;
            }
            for (int B = n - par; B >= 0; B -= 2) {
                rowfirst.push_back((int)slot.size());
                for (int A = n - B; A >= par; A -= 2) {
                    auto it = at.find({A, B});
                    slot.push_back(it == at.end() ? zero : it->second);
                }
            }
        }
        rowof[N + 1] = (int)rowfirst.size();
        rowfirst.push_back((int)slot.size());
    }
    std::vector<VD> hv(ng + 1), hd(ng + 1), wp(N + 1), wm(N + 1), pref(N + 1);
    for (int p0 = 0; p0 < NP; p0 += LANES) {
        // The lanes' points: past NP the last point again (computed, not stored).
        VD e2, ea, eb, ja, jb, oa, ob, jn;
        VV3 av, bv, ev, jv, eov, jh;
        for (int l = 0; l < LANES; ++l) {
            const int p = std::min(p0 + l, NP - 1);
            const double *ep = E + 3 * (size_t)p, *jp = J + 3 * (size_t)p, *eop = EO + 3 * (size_t)p,
                         *jop = JO + 3 * (size_t)p;
            if (!FINITE3(ep) || !FINITE3(jp) || !FINITE3(eop) || !FINITE3(jop) || !std::isfinite(ALPHA[p]))
                FAULT("SECVALGRAD", "point " + std::to_string(p) + ": an input is not finite");
            const V3 e = LOAD(ep), j = LOAD(jp), eo = LOAD(eop), jo = LOAD(jop);
            const double n = std::sqrt(DOT(jo, jo));
            if (!(n > 0)) FAULT("SECVALGRAD", "point " + std::to_string(p) + ": j' = 0");
            const V3 h = SCALE(jo, 1 / n);
            // An orthonormal pair (a, b) normal to j': the mean does not depend on which.
            V3 axis{0, 0, 0};
            const double ax = std::fabs(h.x), ay = std::fabs(h.y), az = std::fabs(h.z);
            if (ax <= ay && ax <= az) axis.x = 1;
            else if (ay <= az) axis.y = 1;
            else axis.z = 1;
            V3 a = CROSS(axis, h);
            a = SCALE(a, 1 / std::sqrt(DOT(a, a)));
            const V3 b = CROSS(h, a);
            e2[l] = DOT(e, e);
            ea[l] = DOT(e, a);
            eb[l] = DOT(e, b);
            ja[l] = DOT(j, a);
            jb[l] = DOT(j, b);
            oa[l] = DOT(eo, a);
            ob[l] = DOT(eo, b);
            jn[l] = n;
            av.x[l] = a.x, av.y[l] = a.y, av.z[l] = a.z;
            bv.x[l] = b.x, bv.y[l] = b.y, bv.z[l] = b.z;
            ev.x[l] = e.x, ev.y[l] = e.y, ev.z[l] = e.z;
            jv.x[l] = j.x, jv.y[l] = j.y, jv.z[l] = j.z;
            eov.x[l] = eo.x, eov.y[l] = eo.y, eov.z[l] = eo.z;
            jh.x[l] = h.x, jh.y[l] = h.y, jh.z[l] = h.z;
            // pref[n] = W[n] alpha^n |j'|^-(2n-1) / (2K): the trapezoid weight included.
            double an = 1, jpow = n;
            for (int m = 0; m <= N; ++m) {
                pref[m][l] = W[m] * an * jpow / (2.0 * K);
                an *= ALPHA[p];
                jpow /= n * n;
            }
        }
        // The inner means collapsed in e.e (Horner), with their e.e derivative.
        {
            size_t q = 0;
            for (int n = 2; n <= N; ++n)
                for (const auto &G : F.H[n]) {
                    VD v = {}, dv = {};
                    for (size_t i = G.S.size(); i-- > 0;) {
                        dv = dv * e2 + v;
                        v = v * e2 + G.S[i];
                    }
                    hv[q] = v;
                    hd[q] = dv;
                    ++q;
                }
            hv[ng] = hd[ng] = VD{};
        }
        VD value = {}, dE2 = {}, radial = {};
        for (int l = 0; l < LANES; ++l) value[l] = W[0];
        VV3 gX{}, gY{}, gW{}, T{};
        for (int k = 0; k < K; ++k) {
            const double c = cosk[k], sn = sink[k];
            const VV3 d = VADD(VSCALE(av, VD{} + c), VSCALE(bv, VD{} + sn));
            const VD X = c * ea + sn * eb, Y = c * ja + sn * jb, w = c * oa + sn * ob;
            const VD u = X * X, v = Y * Y;
            // (1 + w)^(n-1) and (1 - w)^(n-1), n >= 1
            wp[1] = wm[1] = VD{} + 1;
            for (int n = 2; n <= N; ++n) {
                wp[n] = wp[n - 1] * (1 + w);
                wm[n] = wm[n - 1] * (1 - w);
            }
            VD sX = {}, sY = {}, sW = {};  // derivatives of the pair's sum by X, Y, w (at +d)
            for (int n = 2; n <= N; ++n) {
                // Hs = sum v^b P_2b(u), Hd its v-derivative, Hp = sum v^b P_2b'(u), He = sum v^b of the
                // e.e derivatives.
                VD Hs = {}, Hd = {}, Hp = {}, He = {};
                for (int r = rowof[n]; r < rowof[n + 1]; ++r) {
                    VD pv = {}, dp = {}, pe = {};
                    for (int k = rowfirst[r]; k < rowfirst[r + 1]; ++k) {
                        const int q = slot[k];
                        dp = dp * u + pv;
                        pv = pv * u + hv[q];
                        pe = pe * u + hd[q];
                    }
                    Hd = Hd * v + Hs;
                    Hs = Hs * v + pv;
                    Hp = Hp * v + dp;
                    He = He * v + pe;
                }
                // H = X^par Hs; dH/dX = Hs + 2u Hp (par 1) or 2X Hp (par 0); dH/dY = 2Y Hd.
                const bool odd = n % 2;
                const VD h = odd ? X * Hs : Hs, hE = odd ? X * He : He;
                const VD hX = odd ? Hs + 2 * u * Hp : 2 * X * Hp, hY = 2 * Y * (odd ? X * Hd : Hd);
                // At -d: H -> (-1)^n H, w -> -w. The X, Y derivatives have the parity n - 1 and
                // the gradient of X at -d is -d: the same weight as H.
                const double sg = n % 2 ? -1.0 : 1.0;
                const VD wsum = wp[n] + sg * wm[n];
                const VD pn = pref[n];
                value += pn * h * wsum;
                radial -= (double)(2 * n - 1) * pn * h * wsum;
                dE2 += pn * hE * wsum;
                sX += pn * hX * wsum;
                sY += pn * hY * wsum;
                // d/dw of (1 + w)^(n-1) at +d; at -d, w = -e'.d turns the sign.
                sW += pn * h * (double)(n - 1) * (wp[n - 1] - sg * wm[n - 1]);
            }
            gX = VADD(gX, VSCALE(d, sX));
            gY = VADD(gY, VSCALE(d, sY));
            gW = VADD(gW, VSCALE(d, sW));
            // d x grad_d of the integrand: grad_d = dX e + dY j + dw e'.
            const VV3 gd = VADD(VADD(VSCALE(ev, sX), VSCALE(jv, sY)), VSCALE(eov, sW));
            T = VADD(T, VCROSS(d, gd));
        }
        const VV3 ge = VADD(VSCALE(ev, 2 * dE2), gX);
        const VV3 gjo = VADD(VSCALE(jh, radial / jn), VSCALE(VCROSS(T, jh), 1 / jn));
        for (int l = 0; l < LANES && p0 + l < NP; ++l) {
            const int p = p0 + l;
            VALUE[p] = value[l];
            if (GRAD) {
                double *g = GRAD + 12 * (size_t)p;
                const VV3 *all[4] = {&ge, &gY, &gW, &gjo};
                for (int i = 0; i < 4; ++i) {
                    g[3 * i] = all[i]->x[l];
                    g[3 * i + 1] = all[i]->y[l];
                    g[3 * i + 2] = all[i]->z[l];
                }
            }
        }
    }
}
