// The secular forms in the classical elements, exact or as series in sigma (unsecelem.h).
#include "secular/unsecelem.h"

#include <algorithm>
#include <array>
#include <map>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "runtime/unfaults.h"
#include "secular/unsecform.h"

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
            const mpq_class c = t.C * BINOM(h, s);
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

namespace {

// The element form's own polynomials: Gaussian integer coefficients on packed keys. Fields from the
// most significant, so that the keys' order is the lexicographic order of the powers and multipliers:
// e, e', sin i, cos i, sin i', cos i' (8, 8, 8, 2, 8, 2 bits), then the multipliers of omega, Omega -
// Omega', omega' (8 bits each, biased by 128). cos i and cos i' stay at most 1 (cos^2 = 1 - sin^2).
using TEKEY = std::uint64_t;
constexpr int EFSHIFT[9] = {52, 44, 36, 34, 26, 24, 16, 8, 0};
constexpr TEKEY EFBIAS = (TEKEY(128) << 16) | (TEKEY(128) << 8) | TEKEY(128);
constexpr TEKEY CIMASK = TEKEY(3) << 34, COMASK = TEKEY(3) << 24;

struct TGINT {
    mpz_class RE, IM;
};

// Packed keys to places: open addressing, linear probing (no key is all ones).
struct TKEYINDEX {
    static constexpr TEKEY EMPTY = ~TEKEY(0);
    std::vector<TEKEY> K;
    std::vector<int> V;
    size_t N = 0;
    explicit TKEYINDEX(size_t expect = 8)
    {
        size_t c = 16;
        while (c < 2 * expect) c <<= 1;
        K.assign(c, EMPTY);
        V.resize(c);
    }
    static size_t HASH(TEKEY k)
    {
        k ^= k >> 33;
        k *= 0xff51afd7ed558ccdULL;
        k ^= k >> 33;
        return (size_t)k;
    }
    // The place of k; a key not yet held gets NEXT, and FRESH says so.
    int PLACE(TEKEY k, int next, bool &fresh)
    {
        if (2 * (N + 1) > K.size()) GROW();
        const size_t m = K.size() - 1;
        for (size_t h = HASH(k) & m;; h = (h + 1) & m) {
            if (K[h] == k) {
                fresh = false;
                return V[h];
            }
            if (K[h] == EMPTY) {
                K[h] = k;
                V[h] = next;
                ++N;
                fresh = true;
                return next;
            }
        }
    }
    void GROW()
    {
        std::vector<TEKEY> k2(2 * K.size(), EMPTY);
        std::vector<int> v2(2 * K.size());
        const size_t m = k2.size() - 1;
        for (size_t i = 0; i < K.size(); ++i)
            if (K[i] != EMPTY) {
                size_t h = HASH(K[i]) & m;
                while (k2[h] != EMPTY) h = (h + 1) & m;
                k2[h] = K[i];
                v2[h] = V[i];
            }
        K.swap(k2);
        V.swap(v2);
    }
};

// A polynomial: keys and coefficients side by side, in no order.
struct TEPOLY {
    std::vector<TEKEY> K;
    std::vector<TGINT> C;
    size_t size() const { return K.size(); }
};

// A polynomial being summed: each key once.
struct TEBUILD {
    TEPOLY P;
    TKEYINDEX I;
    explicit TEBUILD(size_t expect) : I(expect)
    {
        P.K.reserve(expect);
        P.C.reserve(expect);
    }
    TGINT &AT(TEKEY k)
    {
        bool fresh;
        const int at = I.PLACE(k, (int)P.K.size(), fresh);
        if (fresh) {
            P.K.push_back(k);
            P.C.emplace_back();
        }
        return P.C[at];
    }
    // The sum with its zero terms left out.
    TEPOLY DONE()
    {
        size_t w = 0;
        for (size_t i = 0; i < P.K.size(); ++i)
            if (sgn(P.C[i].RE) || sgn(P.C[i].IM)) {
                if (w != i) {
                    P.K[w] = P.K[i];
                    P.C[w] = std::move(P.C[i]);
                }
                ++w;
            }
        P.K.resize(w);
        P.C.resize(w);
        return std::move(P);
    }
};

int EFIELD(TEKEY k, int f)
{
    const int bits = (f == 3 || f == 5) ? 2 : 8;
    const int v = int((k >> EFSHIFT[f]) & ((TEKEY(1) << bits) - 1));
    return f >= 6 ? v - 128 : v;
}

TEKEY EKEY(std::initializer_list<std::pair<int, int>> FV)
{
    TEKEY k = EFBIAS;
    for (auto [f, v] : FV) k += TEKEY(std::int64_t(v)) << EFSHIFT[f];
    return k;
}

// B += SIGN (re + i im) z^k, with cos^2 i = 1 - sin^2 i and the same for i' applied to the key.
void EADD(TEBUILD &B, TEKEY k, const mpz_class &re, const mpz_class &im, int sign = 1)
{
    if ((k & CIMASK) == (TEKEY(2) << 34)) {
        k &= ~CIMASK;
        EADD(B, k, re, im, sign);
        EADD(B, k + (TEKEY(2) << 36), re, im, -sign);
        return;
    }
    if ((k & COMASK) == (TEKEY(2) << 24)) {
        k &= ~COMASK;
        EADD(B, k, re, im, sign);
        EADD(B, k + (TEKEY(2) << 26), re, im, -sign);
        return;
    }
    TGINT &c = B.AT(k);
    if (sign > 0) {
        mpz_add(c.RE.get_mpz_t(), c.RE.get_mpz_t(), re.get_mpz_t());
        mpz_add(c.IM.get_mpz_t(), c.IM.get_mpz_t(), im.get_mpz_t());
    } else {
        mpz_sub(c.RE.get_mpz_t(), c.RE.get_mpz_t(), re.get_mpz_t());
        mpz_sub(c.IM.get_mpz_t(), c.IM.get_mpz_t(), im.get_mpz_t());
    }
}

// A real trigonometric polynomial is held by half: only the keys whose multipliers are canonical (the
// first non-zero positive, or none), the coefficient at the opposite multipliers being the conjugate.
constexpr TEKEY JMASK = 0xFFFFFF, JZERO = 0x808080;
TEKEY JNEG(TEKEY j) { return 0x1010100 - j; }

// A * B, B small (the factors of the direction cosines), both held by half: c_a z^ja c_b z^jb and
// c_a conj(c_b) z^(ja - jb), the latter reflected where its multipliers are not canonical.
TEPOLY EMUL(const TEPOLY &A, const TEPOLY &B)
{
    TEBUILD r(A.size() * 3 + 8);
    mpz_class re, im, t;
    const mpz_class zero;
    for (size_t a = 0; a < A.size(); ++a)
        for (size_t b = 0; b < B.size(); ++b) {
            const TEKEY ka = A.K[a], kb = B.K[b];
            const TGINT &va = A.C[a], &vb = B.C[b];
            const TEKEY na = (ka >> 24) + (kb >> 24), ja = ka & JMASK, jb = kb & JMASK;
            mpz_mul(re.get_mpz_t(), va.RE.get_mpz_t(), vb.RE.get_mpz_t());
            mpz_mul(t.get_mpz_t(), va.IM.get_mpz_t(), vb.IM.get_mpz_t());
            mpz_mul(im.get_mpz_t(), va.RE.get_mpz_t(), vb.IM.get_mpz_t());
            mpz_addmul(im.get_mpz_t(), va.IM.get_mpz_t(), vb.RE.get_mpz_t());
            const bool both = ja != JZERO && jb != JZERO;
            // re - t: the product; re + t: the real part of c_a conj(c_b)
            mpz_class dre = both ? re + t : zero;
            mpz_sub(re.get_mpz_t(), re.get_mpz_t(), t.get_mpz_t());
            EADD(r, (na << 24) | (ja + jb - JZERO), re, im);
            if (!both) continue;
            mpz_mul(im.get_mpz_t(), va.IM.get_mpz_t(), vb.RE.get_mpz_t());
            mpz_submul(im.get_mpz_t(), va.RE.get_mpz_t(), vb.IM.get_mpz_t());
            const TEKEY jd = ja - jb + JZERO;
            if (jd == JZERO) {
                dre *= 2;
                EADD(r, (na << 24) | jd, dre, zero);
            } else if (jd > JZERO) {
                EADD(r, (na << 24) | jd, dre, im);
            } else {
                mpz_neg(im.get_mpz_t(), im.get_mpz_t());
                EADD(r, (na << 24) | JNEG(jd), dre, im);
            }
        }
    return r.DONE();
}

TEPOLY ESUM(std::initializer_list<TEPOLY> T)
{
    TEBUILD r(16);
    for (const TEPOLY &p : T)
        for (size_t i = 0; i < p.size(); ++i) EADD(r, p.K[i], p.C[i].RE, p.C[i].IM);
    return r.DONE();
}

TEPOLY ETERM(TEKEY k, long re, long im = 0)
{
    TEBUILD r(1);
    EADD(r, k, mpz_class(re), mpz_class(im));
    return r.DONE();
}

// 2 cos and 2 sin of the angle of field f: z + 1/z and -i z + i/z, by half.
TEPOLY ECOS2(int f) { return ETERM(EKEY({{f, 1}}), 1); }
TEPOLY ESIN2(int f) { return ETERM(EKEY({{f, 1}}), 0, -1); }
TEPOLY EVAR(int f, long c = 1) { return ETERM(EKEY({{f, 1}}), c); }
TEPOLY ENEG(TEPOLY p)
{
    for (TGINT &v : p.C) {
        mpz_neg(v.RE.get_mpz_t(), v.RE.get_mpz_t());
        mpz_neg(v.IM.get_mpz_t(), v.IM.get_mpz_t());
    }
    return p;
}

} // namespace

void SECELEMEACH(const std::vector<TSECTERM> &Q, const std::function<void(const TELEMTERM &)> &TERM)
{
    // The secular part is unchanged by a rotation of both orbits about the z axis, so it depends on
    // Omega and Omega' through Omega - Omega' alone: the form is built at Omega' = 0 with Omega - Omega'
    // in the place of Omega. Fields: e 0, e' 1, sin i 2, cos i 3, sin i' 4, cos i' 5, omega 6,
    // Omega - Omega' 7, omega' 8. With P' = (cos w', sin w' cos i', sin w' sin i'), n' = (0, -sin i', cos i'):
    //   8 P.P' = Cw' (CO Cw - SO Sw ci) + Sw' ci' (SO Cw + CO Sw ci) + 2 Sw' si' Sw si
    //   4 P.n' = -si' (SO Cw + CO Sw ci) + 2 ci' Sw si
    //   4 n.P' = Cw' SO si - Sw' ci' CO si + 2 Sw' si' ci
    //   2 n.n' = CO si si' + 2 ci ci'
    // (C, S twice the cosine and sine), integer polynomials; their scales go into the weights.
    for (const TSECTERM &t : Q)
        if (2 * t.P[0] + t.P[2] + t.P[3] + t.P[4] + t.P[5] > 120 || t.P[1] > 120 || t.P[2] + t.P[3] + t.P[4] + t.P[5] > 120)
            FAULT("SECELEMFORM", "a power past the packed key's fields");
    const TEPOLY Cw = ECOS2(6), Sw = ESIN2(6), CO = ECOS2(7), SO = ESIN2(7), Cwo = ECOS2(8), Swo = ESIN2(8);
    const TEPOLY si = EVAR(2), ci = EVAR(3), sio = EVAR(4), cio = EVAR(5), two = ETERM(EFBIAS, 2);
    const TEPOLY A = ESUM({EMUL(SO, Cw), EMUL(EMUL(CO, Sw), ci)}); // 4 (sin O cos w + cos O sin w cos i)
    const TEPOLY PU = ESUM({EMUL(Cwo, ESUM({EMUL(CO, Cw), ENEG(EMUL(EMUL(SO, Sw), ci))})), EMUL(EMUL(Swo, cio), A),
                            EMUL(EMUL(EMUL(EMUL(Swo, sio), Sw), si), two)});
    const TEPOLY PN = ESUM({ENEG(EMUL(sio, A)), EMUL(EMUL(EMUL(cio, Sw), si), two)});
    const TEPOLY NU = ESUM({EMUL(EMUL(Cwo, SO), si), ENEG(EMUL(EMUL(EMUL(Swo, cio), CO), si)),
                            EMUL(EMUL(EMUL(Swo, sio), ci), two)});
    const TEPOLY NN = ESUM({EMUL(EMUL(CO, si), sio), EMUL(EMUL(ci, cio), two)});

    // The weights: C e^(2 P0 + P2 + P3 + 2 s) e'^P1 (-1)^s C(h, s) / 2^(3 P2 + 2 P3 + 2 P4 + P5), h = (P4 + P5)/2,
    // grouped by the powers of the direction cosines, brought to integers over one denominator.
    std::map<std::array<int, 4>, std::map<TEKEY, mpq_class>> groups;
    mpz_class L = 1;
    for (const TSECTERM &t : Q) {
        if ((t.P[4] + t.P[5]) % 2) FAULT("SECELEMFORM", "an odd power of j");
        const int h = (t.P[4] + t.P[5]) / 2;
        auto &g = groups[{t.P[2], t.P[3], t.P[4], t.P[5]}];
        for (int s = 0; s <= h; ++s) {
            mpq_class w = t.C * BINOM(h, s);
            if (s % 2) w = -w;
            mpz_class d;
            mpz_ui_pow_ui(d.get_mpz_t(), 2, (unsigned long)(3 * t.P[2] + 2 * t.P[3] + 2 * t.P[4] + t.P[5]));
            w /= d;
            const TEKEY shift = (TEKEY(2 * t.P[0] + t.P[2] + t.P[3] + 2 * s) << EFSHIFT[0]) | (TEKEY(t.P[1]) << EFSHIFT[1]);
            g[shift] += w;
        }
    }
    for (const auto &[pw, g] : groups)
        for (const auto &[shift, w] : g) mpz_lcm(L.get_mpz_t(), L.get_mpz_t(), w.get_den_mpz_t());

    // The products of the direction cosines along the groups' order, each from the one before by one
    // factor; the sum of weight times product over one denominator L.
    // LV[l] = LV[l - 1] F[l]^at[l] (LV[-1] = 1); the groups come in increasing order, so at the first
    // level where a group differs from the one before its power is larger.
    TEPOLY LV[4];
    for (TEPOLY &p : LV) p = ETERM(EFBIAS, 1);
    int at[4] = {0, 0, 0, 0};
    const TEPOLY *F[4] = {&PU, &PN, &NU, &NN};
    // The sum by e, e' shift: one dense row a shift over the products' keys, indexed once each.
    std::unordered_map<TEKEY, int> shiftat;
    TKEYINDEX idat(1024);
    std::vector<TEKEY> shifts, ids;
    std::vector<std::vector<TGINT>> R;
    std::vector<int> idof;
    mpz_class W;
    for (const auto &[pw, g] : groups) {
        int l = 0;
        while (l < 4 && pw[l] == at[l]) ++l;
        for (int m = l; m < 4; ++m) {
            if (m > l) {
                LV[m] = LV[m - 1];
                at[m] = 0;
            }
            for (; at[m] < pw[m]; ++at[m]) LV[m] = EMUL(LV[m], *F[m]);
        }
        const TEPOLY &M = LV[3];
        idof.clear();
        for (TEKEY k : M.K) {
            bool fresh;
            idof.push_back(idat.PLACE(k, (int)ids.size(), fresh));
            if (fresh) ids.push_back(k);
        }
        for (const auto &[shift, w] : g) {
            if (sgn(w) == 0) continue;
            auto [sit, fresh] = shiftat.try_emplace(shift, (int)shifts.size());
            if (fresh) {
                shifts.push_back(shift);
                R.emplace_back();
            }
            std::vector<TGINT> &row = R[sit->second];
            if (row.size() < ids.size()) row.resize(ids.size());
            W = w * L;
            for (size_t i = 0; i < M.size(); ++i) {
                const TGINT &v = M.C[i];
                TGINT &c = row[idof[i]];
                mpz_addmul(c.RE.get_mpz_t(), W.get_mpz_t(), v.RE.get_mpz_t());
                if (sgn(v.IM)) mpz_addmul(c.IM.get_mpz_t(), W.get_mpz_t(), v.IM.get_mpz_t());
            }
        }
    }
    // The terms in the keys' order: e, e' (the shift) lead, so shift by shift, each row's keys in
    // order, and each row let go once written out.
    for (TEPOLY &p : LV) p = TEPOLY{};
    std::vector<int> sorder(shifts.size()), iorder(ids.size());
    for (size_t i = 0; i < sorder.size(); ++i) sorder[i] = (int)i;
    for (size_t i = 0; i < iorder.size(); ++i) iorder[i] = (int)i;
    std::sort(sorder.begin(), sorder.end(), [&](int x, int y) { return shifts[x] < shifts[y]; });
    std::sort(iorder.begin(), iorder.end(), [&](int x, int y) { return ids[x] < ids[y]; });
    for (int si : sorder) {
        std::vector<TGINT> &row = R[si];
        for (int ii : iorder) {
            if (ii >= (int)row.size()) continue;
            const TGINT &v = row[ii];
            if (!sgn(v.RE) && !sgn(v.IM)) continue;
            const TEKEY k = shifts[si] + ids[ii];
            const int J[4] = {EFIELD(k, 6), EFIELD(k, 7), EFIELD(k, 8), -EFIELD(k, 7)};
            if (sgn(v.IM)) FAULT("SECELEMFORM", "a sine part remains in the element form");
            const bool zero = !J[0] && !J[1] && !J[2];
            TELEMTERM t;
            t.C = mpq_class(zero ? v.RE : mpz_class(2 * v.RE), L);
            t.C.canonicalize();
            for (int i = 0; i < 6; ++i) t.P[i] = EFIELD(k, i);
            for (int i = 0; i < 4; ++i) t.J[i] = J[i];
            TERM(t);
        }
        std::vector<TGINT>().swap(row);
    }
}

std::vector<TELEMTERM> SECELEMFORM(const std::vector<TSECTERM> &Q)
{
    std::vector<TELEMTERM> out;
    SECELEMEACH(Q, [&](const TELEMTERM &t) { out.push_back(t); });
    return out;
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
