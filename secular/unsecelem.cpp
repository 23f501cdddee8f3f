// The secular forms in the classical elements, exact or as series in sigma (unsecelem.h).
#include "secular/unsecelem.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>

#include "runtime/unfaults.h"

namespace {

// A Gaussian rational.
struct TCPLX {
    mpq_class RE, IM;
};

constexpr int NV = 10;
using TKEY = std::array<int, NV>;
using TLPOLY = std::map<TKEY, TCPLX>;

// The truncation: the sum of the powers of the variables in MASK at most PMAX (PMAX < 0: none).
struct TCUT {
    std::array<bool, NV> MASK{};
    int PMAX = -1;
    bool KEEP(const TKEY &k) const
    {
        if (PMAX < 0) return true;
        int s = 0;
        for (int i = 0; i < NV; ++i)
            if (MASK[i]) s += k[i];
        return s <= PMAX;
    }
};

void ADDC(TLPOLY &P, const TKEY &k, const mpq_class &re, const mpq_class &im)
{
    auto [it, fresh] = P.try_emplace(k, TCPLX{re, im});
    if (!fresh) {
        it->second.RE += re;
        it->second.IM += im;
    }
    if (sgn(it->second.RE) == 0 && sgn(it->second.IM) == 0) P.erase(it);
}

TLPOLY MUL(const TLPOLY &A, const TLPOLY &B, const TCUT &cut)
{
    TLPOLY r;
    for (const auto &[ka, va] : A)
        for (const auto &[kb, vb] : B) {
            TKEY k;
            for (int i = 0; i < NV; ++i) k[i] = ka[i] + kb[i];
            if (!cut.KEEP(k)) continue;
            ADDC(r, k, va.RE * vb.RE - va.IM * vb.IM, va.RE * vb.IM + va.IM * vb.RE);
        }
    return r;
}

TLPOLY ADDP(const TLPOLY &A, const TLPOLY &B, int sign = 1)
{
    TLPOLY r = A;
    for (const auto &[k, v] : B) ADDC(r, k, sign * v.RE, sign * v.IM);
    return r;
}

TLPOLY CONST(const mpq_class &c)
{
    TLPOLY r;
    if (sgn(c)) r[TKEY{}] = {c, 0};
    return r;
}

// x^p of variable V.
TLPOLY VAR(int V, int p = 1, const mpq_class &c = 1)
{
    TLPOLY r;
    TKEY k{};
    k[V] = p;
    r[k] = {c, 0};
    return r;
}

// cos and sin of an angle, as exponentials of the variables in Z with the multipliers M:
// angle = sum M[i] theta_(Z[i]).
TLPOLY COSA(std::initializer_list<std::pair<int, int>> ZM)
{
    TKEY k{}, m{};
    for (auto [z, mult] : ZM) {
        k[z] += mult;
        m[z] -= mult;
    }
    TLPOLY r;
    ADDC(r, k, mpq_class(1, 2), 0);
    ADDC(r, m, mpq_class(1, 2), 0);
    return r;
}
TLPOLY SINA(std::initializer_list<std::pair<int, int>> ZM)
{
    // sin x = (z - 1/z) / (2i) = -i/2 z + i/2 / z
    TKEY k{}, m{};
    for (auto [z, mult] : ZM) {
        k[z] += mult;
        m[z] -= mult;
    }
    TLPOLY r;
    ADDC(r, k, 0, mpq_class(-1, 2));
    ADDC(r, m, 0, mpq_class(1, 2));
    return r;
}

struct TDIRS {
    TLPOLY P[3], N[3];
};

TDIRS DIRS(const TLPOLY &cO, const TLPOLY &sO, const TLPOLY &cw, const TLPOLY &sw, const TLPOLY &ci,
           const TLPOLY &si, const TCUT &cut)
{
    TDIRS d;
    d.P[0] = ADDP(MUL(cO, cw, cut), MUL(MUL(sO, sw, cut), ci, cut), -1);
    d.P[1] = ADDP(MUL(sO, cw, cut), MUL(MUL(cO, sw, cut), ci, cut));
    d.P[2] = MUL(sw, si, cut);
    d.N[0] = MUL(sO, si, cut);
    d.N[1] = ADDP(TLPOLY{}, MUL(cO, si, cut), -1);
    d.N[2] = ci;
    return d;
}

TLPOLY DOTP(const TLPOLY *a, const TLPOLY *b, const TCUT &cut)
{
    return ADDP(ADDP(MUL(a[0], b[0], cut), MUL(a[1], b[1], cut)), MUL(a[2], b[2], cut));
}

// The four direction cosines P.P', P.n', n.P', n.n' and the variables of e, e' (their places).
struct TGEOM {
    TLPOLY PU, PN, NU, NN;
    int EV, EOV;
    TCUT CUT;
};

mpz_class BINOMZ(int n, int k)
{
    mpz_class r;
    mpz_bin_uiui(r.get_mpz_t(), (unsigned long)n, (unsigned long)k);
    return r;
}

// sum_monomials of Q: C e^(2 P0 + P2 + P3) e'^P1 (1 - e^2)^((P4 + P5)/2) PU^P2 PN^P3 NU^P4 NN^P5.
TLPOLY EXPAND(const std::vector<TSECTERM> &Q, const TGEOM &G, int minpow(const TSECTERM &), int n)
{
    // Group by the powers of the direction cosines: the e, e' part apart.
    std::map<std::array<int, 4>, TLPOLY> groups;
    for (const TSECTERM &t : Q) {
        if (G.CUT.PMAX >= 0 && minpow(t) > G.CUT.PMAX) continue;
        if ((t.P[4] + t.P[5]) % 2)
            FAULT("SECELEMFORM", "degree " + std::to_string(n) + ": an odd power of j");
        const int h = (t.P[4] + t.P[5]) / 2;
        TLPOLY &g = groups[{t.P[2], t.P[3], t.P[4], t.P[5]}];
        for (int s = 0; s <= h; ++s) {
            TKEY k{};
            k[G.EV] = 2 * t.P[0] + t.P[2] + t.P[3] + 2 * s;
            k[G.EOV] = t.P[1];
            if (!G.CUT.KEEP(k)) continue;
            const mpq_class c = t.C * BINOMZ(h, s);
            ADDC(g, k, s % 2 ? mpq_class(-c) : c, 0);
        }
    }
    // Powers of each direction cosine, kept as they are needed.
    std::vector<TLPOLY> pu{CONST(1)}, pn{CONST(1)}, nu{CONST(1)}, nn{CONST(1)};
    auto power = [&](std::vector<TLPOLY> &tab, const TLPOLY &x, int p) -> const TLPOLY & {
        while ((int)tab.size() <= p) tab.push_back(MUL(tab.back(), x, G.CUT));
        return tab[p];
    };
    TLPOLY r;
    for (const auto &[pw, g] : groups) {
        if (g.empty()) continue;
        TLPOLY m = MUL(g, power(pu, G.PU, pw[0]), G.CUT);
        m = MUL(m, power(pn, G.PN, pw[1]), G.CUT);
        m = MUL(m, power(nu, G.NU, pw[2]), G.CUT);
        m = MUL(m, power(nn, G.NN, pw[3]), G.CUT);
        for (const auto &[k, v] : m) ADDC(r, k, v.RE, v.IM);
    }
    return r;
}

int NOMIN(const TSECTERM &) { return 0; }
// The least total power in e, sigma, e', sigma' of a monomial: P.n' and n.P' start at sigma or sigma'.
int SERIESMIN(const TSECTERM &t) { return 2 * t.P[0] + t.P[1] + t.P[2] + 2 * t.P[3] + t.P[4]; }

// Canonical multipliers: the first non-zero positive.
bool CANONICAL(const int *J, int n)
{
    for (int i = 0; i < n; ++i)
        if (J[i]) return J[i] > 0;
    return true;
}

} // namespace

std::vector<TELEMTERM> SECELEMFORM(const std::vector<TSECTERM> &Q)
{
    // Variables: e 0, e' 1, sin i 2, cos i 3, sin i' 4, cos i' 5, omega 6, Omega 7, omega' 8, Omega' 9.
    TGEOM G;
    G.EV = 0;
    G.EOV = 1;
    const TDIRS in = DIRS(COSA({{7, 1}}), SINA({{7, 1}}), COSA({{6, 1}}), SINA({{6, 1}}), VAR(3), VAR(2), G.CUT);
    const TDIRS out = DIRS(COSA({{9, 1}}), SINA({{9, 1}}), COSA({{8, 1}}), SINA({{8, 1}}), VAR(5), VAR(4), G.CUT);
    G.PU = DOTP(in.P, out.P, G.CUT);
    G.PN = DOTP(in.P, out.N, G.CUT);
    G.NU = DOTP(in.N, out.P, G.CUT);
    G.NN = DOTP(in.N, out.N, G.CUT);
    const TLPOLY r = EXPAND(Q, G, NOMIN, 0);
    std::vector<TELEMTERM> out2;
    for (const auto &[k, v] : r) {
        const int J[4] = {k[6], k[7], k[8], k[9]};
        const bool zero = !J[0] && !J[1] && !J[2] && !J[3];
        if (!CANONICAL(J, 4)) continue;
        if (sgn(v.IM)) FAULT("SECELEMFORM", "a sine part remains in the element form");
        TELEMTERM t;
        t.C = zero ? v.RE : mpq_class(2 * v.RE);
        for (int i = 0; i < 6; ++i) t.P[i] = k[i];
        for (int i = 0; i < 4; ++i) t.J[i] = J[i];
        out2.push_back(std::move(t));
    }
    return out2;
}

std::vector<TSERIESTERM> SECSERIES(const std::vector<TSECTERM> &Q, int n, int PMAX, bool SIN)
{
    // Variables: e 0, sigma 1, e' 2, sigma' 3, varpi' 4, varpi 5, Omega' 6, Omega 7 (8, 9 unused).
    TGEOM G;
    G.EV = 0;
    G.EOV = 2;
    G.CUT.MASK = {true, true, true, true, false, false, false, false, false, false};
    G.CUT.PMAX = PMAX;
    // cos i = 1 - 2 sigma^2, sin i = 2 sigma sqrt(1 - sigma^2), to the cut (in s = sin i: cos i =
    // sqrt(1 - s^2), sin i = s).
    auto rootseries = [&](int v, int odd, const mpq_class &f) {
        // f x^odd sqrt(1 - x^2) = f sum_k C(1/2, k) (-1)^k x^(2k + odd)
        TLPOLY r;
        mpq_class c = 1;
        for (int k = 0; 2 * k + odd <= PMAX; ++k) {
            if (k > 0) c = c * (mpq_class(1, 2) - (k - 1)) / k;
            TKEY key{};
            key[v] = 2 * k + odd;
            ADDC(r, key, f * (k % 2 ? mpq_class(-c) : c), 0);
        }
        return r;
    };
    auto cosi = [&](int v) { return SIN ? rootseries(v, 0, 1) : ADDP(CONST(1), VAR(v, 2, 2), -1); };
    auto sini = [&](int v) { return SIN ? VAR(v) : rootseries(v, 1, 2); };
    // omega = varpi - Omega.
    const TDIRS in = DIRS(COSA({{7, 1}}), SINA({{7, 1}}), COSA({{5, 1}, {7, -1}}), SINA({{5, 1}, {7, -1}}), cosi(1),
                          sini(1), G.CUT);
    const TDIRS out = DIRS(COSA({{6, 1}}), SINA({{6, 1}}), COSA({{4, 1}, {6, -1}}), SINA({{4, 1}, {6, -1}}), cosi(3),
                           sini(3), G.CUT);
    G.PU = DOTP(in.P, out.P, G.CUT);
    G.PN = DOTP(in.P, out.N, G.CUT);
    G.NU = DOTP(in.N, out.P, G.CUT);
    G.NN = DOTP(in.N, out.N, G.CUT);
    TLPOLY r = EXPAND(Q, G, SERIESMIN, n);
    // The prefactor (1 - e'^2)^-(2n-1)/2 = sum_k C(-(2n-1)/2, k) (-e'^2)^k (1 for n = 0).
    if (n >= 1) {
        TLPOLY pre;
        const mpq_class s(-(2 * n - 1), 2);
        mpq_class c = 1;
        for (int k = 0; 2 * k <= PMAX; ++k) {
            if (k > 0) c = c * (s - (k - 1)) / k;
            TKEY key{};
            key[2] = 2 * k;
            ADDC(pre, key, k % 2 ? mpq_class(-c) : c, 0);
        }
        r = MUL(r, pre, G.CUT);
    }
    std::vector<TSERIESTERM> out2;
    for (const auto &[k, v] : r) {
        const int J[4] = {k[4], k[5], k[6], k[7]};
        const bool zero = !J[0] && !J[1] && !J[2] && !J[3];
        if (!CANONICAL(J, 4)) continue;
        if (sgn(v.IM)) FAULT("SECSERIES", "a sine part remains in the series of degree " + std::to_string(n));
        TSERIESTERM t;
        t.C = zero ? v.RE : mpq_class(2 * v.RE);
        for (int i = 0; i < 4; ++i) {
            t.P[i] = k[i];
            t.J[i] = J[i];
        }
        out2.push_back(std::move(t));
    }
    return out2;
}
