// The closed form of a'/Delta, shape by shape, in exact rationals.
#include "laplace/unclosed.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <tuple>

#include "runtime/unfaults.h"
#include "runtime/unthreads.h"

// Turns a shape, its powers and angle multipliers, into exact rational terms in j. SHAPES lists
// the canonical shapes in output order, CLOSEDCTX builds the tables, and CLOSEDFORM combines
// Hansen polynomials with powers of Psi for the direct part and calls INDIRECTFORM for the rest.
// FORMSOFSHAPES runs either of the two on several threads, which share the tables read-only and an
// atomic counter. SINFORMS regroups finished forms by powers of sin I. A context made by
// INDIRECTFORMS has no powers of Psi, so it serves INDIRECTFORM but not CLOSEDFORM.
int SHAPEK(const TSHAPE &S)
{
    return -(S.J[0] + S.J[1] + S.J[2] + S.J[3]);
}

bool SHAPEZERO(const TSHAPE &S)
{
    return S.J[0] == 0 && S.J[1] == 0 && S.J[2] == 0 && S.J[3] == 0;
}

// H starts at power PLO, so power p sits at place p - PLO: with NMAX = 4, PLO is -5 and power 1 is
// H[6].
const THANSEN &TCLOSEDCTX::HP(int p) const
{
    return H[(size_t)CHECKED(p - PLO, 0, (long long)H.size() - 1)];
}

TCLOSEDCTX CLOSEDCTX(int NMAX)
{
    if (NMAX < 0 || NMAX > 30) FAULT("CLOSEDCTX", "total power " + std::to_string(NMAX) + " outside 0..30");
    TCLOSEDCTX c;
    c.NMAX = NMAX;
    // Inner powers i + m in 0..NMAX, outer -1 - i - m, and 1, -2 for the indirect parts.
    c.PLO = std::min(-1 - NMAX, -2);
    c.H = HANSENRANGE(c.PLO, std::max(NMAX, 1), NMAX);
    c.PSI = PSIPOWERS(NMAX);
    c.PSIBY.resize(c.PSI.size());
    for (size_t i = 0; i < c.PSI.size(); ++i)
        for (const auto &[key, kappa] : c.PSI[i])
            c.PSIBY[i][{key[0], key[1], key[4], key[5]}].push_back({key[2], key[3], kappa});
    c.COSH = COSHPOLY(NMAX);
    return c;
}

namespace {

// A shape and its negative name the same cosines once j becomes -j, as the whole argument only
// changes sign. One of each pair is kept: (1, -1, 0, 0) has k = 0 and a positive first entry and
// stays, (-1, 1, 0, 0) goes.
bool CANONICAL(const int J[4])
{
    const int k = -(J[0] + J[1] + J[2] + J[3]);
    if (k != 0) return k > 0;
    for (int i = 0; i < 4; ++i)
        if (J[i] != 0) return J[i] > 0;
    return true;
}

// c_i = (2i - 1)!!/i!.
mpq_class BINOMC(int i)
{
    // i = 0 gives the empty product 1, i = 2 gives 1 * 3/2 = 3/2.
    mpq_class c = 1;
    for (int k = 1; k <= i; ++k) c = c * (2 * k - 1) / k;
    return c;
}

mpz_class CHOOSE(int k, int m)
{
    mpz_class r;
    mpz_bin_uiui(r.get_mpz_t(), (unsigned long)k, (unsigned long)m);
    return r;
}

void ADDPOLY(TQPOLY &A, const TQPOLY &B, const mpq_class &f)
{
    POLYADDMUL(A, B, f);
}

// The indirect terms of one part: -sum kappa X^PIN_(pe, -j4)(a) X^POUT_(pe', -j3)(b) over the terms of
// cos H with the shape's sigma powers and nodes, at each j0 whose Hansen arguments a, b are +-1.
std::vector<TINDTERM> INDIRECT(const TCLOSEDCTX &C, const TSHAPE &S, int PIN, int POUT, int APOW)
{
    std::vector<TINDTERM> r;
    const int j3 = S.J[0], j4 = S.J[1], j5 = S.J[2], j6 = S.J[3];
    // b = j0 + j3 has to be +-1, which leaves just these two j0; a then follows from the node
    // multipliers and is tested below.
    for (int j0 : {-1 - j3, 1 - j3}) {
        const int b = j0 + j3, a = -j0 - j3 - j5 - j6;
        if (a != 1 && a != -1) continue;
        auto it = C.COSH.find(TPSIKEY{S.POW[1], S.POW[3], a, b, j6, j5});
        if (it == C.COSH.end()) continue;
        const mpq_class x = POLYAT(C.HP(PIN).AT(S.POW[0], -j4), a) * POLYAT(C.HP(POUT).AT(S.POW[2], -j3), b);
        mpq_class v = -it->second * x;
        // The conjugate exponential gives a shape other than 0 the same amount again. The shape 0
        // keeps v, because there j and -j are both summed.
        if (!SHAPEZERO(S)) v *= 2;
        if (sgn(v) != 0) r.push_back({j0, APOW, v});
    }
    return r;
}

} // namespace

std::vector<TSHAPE> SHAPES(int NMAX)
{
    std::vector<TSHAPE> r;
    for (int tot = 0; tot <= NMAX; ++tot)
        for (int pe = tot; pe >= 0; --pe)
            for (int ps = tot - pe; ps >= 0; --ps)
                for (int pep = tot - pe - ps; pep >= 0; --pep) {
                    const int psp = tot - pe - ps - pep;
                    if ((ps + psp) % 2) continue;
                    std::vector<TSHAPE> m;
                    // Each multiplier has the parity of its power and stays within it: pep = 2
                    // allows j3 = -2, 0, 2. For j3 and j4 these are the places where Hansen
                    // polynomials can be non-zero.
                    for (int j3 = -pep; j3 <= pep; j3 += 2)
                        for (int j4 = -pe; j4 <= pe; j4 += 2)
                            for (int j5 = -psp; j5 <= psp; j5 += 2)
                                for (int j6 = -ps; j6 <= ps; j6 += 2) {
                                    TSHAPE s{{pe, ps, pep, psp}, {j3, j4, j5, j6}};
                                    if (CANONICAL(s.J)) m.push_back(s);
                                }
                    std::sort(m.begin(), m.end(), [](const TSHAPE &A, const TSHAPE &B) {
                        const int ka = SHAPEK(A), kb = SHAPEK(B);
                        if (ka != kb) return ka < kb;
                        // B stands before A so that the larger multipliers come first among equal
                        // k.
                        return std::lexicographical_compare(B.J, B.J + 4, A.J, A.J + 4);
                    });
                    r.insert(r.end(), m.begin(), m.end());
                }
    return r;
}

TFORM CLOSEDFORM(const TCLOSEDCTX &C, const TSHAPE &S)
{
    const int pe = S.POW[0], ps = S.POW[1], pep = S.POW[2], psp = S.POW[3];
    if (pe + ps + pep + psp > C.NMAX) FAULT("CLOSEDFORM", "a shape above the tables' total power");
    const int j3 = S.J[0], j4 = S.J[1], j5 = S.J[2], j6 = S.J[3];
    std::map<std::tuple<int, int, int>, TQPOLY> acc;  // (I, Q, K) -> polynomial in j
    const int kmax = pe + pep;
    if (C.PSIBY.size() < (size_t)(ps + psp) / 2 + 1) FAULT("CLOSEDFORM", "tables without the powers of Psi the shape needs");
    for (int i = 0; 2 * i <= ps + psp; ++i) {
        const auto terms = C.PSIBY[(size_t)i].find({ps, psp, j6, j5});
        if (terms == C.PSIBY[(size_t)i].end()) continue;
        const mpq_class ci = BINOMC(i);
        // The outer factors X^(-1-i-m)_(pe', -j3)(j + j3) do not depend on the term of Psi^i.
        std::vector<TQPOLY> xo((size_t)kmax + 1);
        for (int m = 0; m <= kmax; ++m) xo[(size_t)m] = POLYSHIFT(C.HP(-1 - i - m).AT(pep, -j3), j3, 1);
        // The inner ones depend on the term only through cin = a + b - j3, the same for every term
        // (each factor of cos H turns Y, Y' as much as W, W' back, so a + b = -(j5 + j6)): the sums
        // over m below are made once for each cin, not once a term.
        std::map<int, std::vector<TQPOLY>> sums;  // cin -> S_k, k = 0 .. kmax
        std::vector<mpq_class> kf((size_t)kmax + 1, mpq_class(1));
        for (int k = 1; k <= kmax; ++k) kf[(size_t)k] = kf[(size_t)k - 1] * k;
        for (const TPSITERM &t : terms->second) {
            const int q = j3 - t.B, cin = t.A + t.B - j3;
            auto s = sums.find(cin);
            if (s == sums.end()) {
                // P_m = X^(i+m)_(pe, -j4)(cin - j) X^(-1-i-m)_(pe', -j3)(j + j3), then for each k
                // S_k = the sum over m of C(k, m) (-1)^(k-m) P_m.
                std::vector<TQPOLY> pm((size_t)kmax + 1);
                for (int m = 0; m <= kmax; ++m)
                    pm[(size_t)m] = POLYMUL(POLYSHIFT(C.HP(i + m).AT(pe, -j4), cin, -1), xo[(size_t)m]);
                std::vector<TQPOLY> sk((size_t)kmax + 1);
                for (int k = 0; k <= kmax; ++k)
                    for (int m = 0; m <= k; ++m) {
                        if (pm[(size_t)m].empty()) continue;
                        mpq_class f(CHOOSE(k, m));
                        if ((k - m) % 2) f = -f;
                        ADDPOLY(sk[(size_t)k], pm[(size_t)m], f);
                    }
                s = sums.emplace(cin, std::move(sk)).first;
            }
            for (int k = 0; k <= kmax; ++k)
                if (!s->second[(size_t)k].empty()) ADDPOLY(acc[{i, q, k}], s->second[(size_t)k], ci * t.KAPPA / kf[(size_t)k]);
        }
    }
    TFORM f = INDIRECTFORM(C, S);
    const bool zero = SHAPEZERO(S);
    for (auto &[key, poly] : acc)
        for (size_t p = 0; p < poly.size(); ++p) {
            if (sgn(poly[p]) == 0) continue;
            mpq_class c = zero ? mpq_class(poly[p] / 2) : poly[p];
            f.T.push_back({std::get<0>(key), std::get<2>(key), std::get<1>(key), (int)p, c});
        }
    return f;
}

namespace {

// The forms of every shape of C's total power, each made by FORM on THREADCOUNT threads; the empty ones
// left out.
std::vector<TFORM> FORMSOFSHAPES(const TCLOSEDCTX &C, TFORM (*FORM)(const TCLOSEDCTX &, const TSHAPE &))
{
    const std::vector<TSHAPE> sh = SHAPES(C.NMAX);
    // Sized before the threads start, one slot for each shape: a thread writes just the slots it
    // drew, so no lock is needed and the order of SHAPES survives.
    std::vector<TFORM> all(sh.size());
    struct TCTX {
        const TCLOSEDCTX *C;
        const std::vector<TSHAPE> *SH;
        std::vector<TFORM> *ALL;
        TFORM (*FORM)(const TCLOSEDCTX &, const TSHAPE &);
        std::atomic<size_t> NEXT{0};
    } ctx{&C, &sh, &all, FORM};
    // The costly shapes (high powers) come last in SHAPES: the threads take them from the end first.
    RUNTASKS(
        THREADCOUNT,
        [](void *P, int) {
            TCTX &c = *static_cast<TCTX *>(P);
            for (;;) {
                // fetch_add gives each k to one thread; a thread that draws a k past the end
                // leaves.
                const size_t k = c.NEXT.fetch_add(1);
                if (k >= c.SH->size()) return;
                const size_t at = c.SH->size() - 1 - k;
                TASKAT = at;
                (*c.ALL)[at] = c.FORM(*c.C, (*c.SH)[at]);
            }
        },
        &ctx);
    std::vector<TFORM> r;
    for (TFORM &f : all)
        if (!f.T.empty() || !f.INNER.empty() || !f.OUTER.empty()) r.push_back(std::move(f));
    return r;
}

} // namespace

std::vector<TFORM> ALLFORMS(int NMAX)
{
    return FORMSOFSHAPES(CLOSEDCTX(NMAX), CLOSEDFORM);
}

TFORM INDIRECTFORM(const TCLOSEDCTX &C, const TSHAPE &S)
{
    if (S.POW[0] + S.POW[1] + S.POW[2] + S.POW[3] > C.NMAX) FAULT("INDIRECTFORM", "a shape above the tables' total power");
    TFORM f;
    f.S = S;
    // With a' = 1, -(r . r')/r'^3 is -alpha rho rho'^-2 cos H: inner power 1, outer power -2,
    // alpha^1. The outer body's part swaps the two powers and takes alpha^-2.
    f.INNER = INDIRECT(C, S, 1, -2, 1);
    f.OUTER = INDIRECT(C, S, -2, 1, -2);
    return f;
}

std::vector<TFORM> INDIRECTFORMS(int NMAX)
{
    if (NMAX < 0 || NMAX > 30) FAULT("INDIRECTFORMS", "total power " + std::to_string(NMAX) + " outside 0..30");
    // The indirect parts need only rho^1, rho^-2 and cos H: no powers of Psi, no other Hansen tables.
    TCLOSEDCTX c;
    c.NMAX = NMAX;
    c.PLO = -2;
    c.H = HANSENRANGE(-2, 1, NMAX);
    c.COSH = COSHPOLY(NMAX);
    return FORMSOFSHAPES(c, INDIRECTFORM);
}

const std::vector<TINDTERM> &INDIRECTOF(const TFORM &F, TPART P)
{
    // Static, so the reference returned for DIRECT outlives the call; the other two are valid only
    // as long as F is.
    static const std::vector<TINDTERM> NONE;
    return P == TPART::INNER ? F.INNER : P == TPART::OUTER ? F.OUTER : NONE;
}

namespace {

TQPOLY CUT(TQPOLY A, int NMAX)
{
    // Trimming the zeros as well makes the zero polynomial empty, and a result can be shorter than
    // NMAX + 1.
    if ((int)A.size() > NMAX + 1) A.resize((size_t)NMAX + 1);
    while (!A.empty() && sgn(A.back()) == 0) A.pop_back();
    return A;
}

} // namespace

TQPOLY SIGMAINS(int P, int NMAX)
{
    // sigma = (s/2)(1 - sigma^2)^(-1/2), iterated: each pass fixes two more orders.
    TQPOLY sig{0, mpq_class(1, 2)};
    // For NMAX = 3 the first pass has x = s^2/4 and r = 1 + s^2/8, so sig becomes s/2 + s^3/16,
    // and the second pass leaves it unchanged.
    for (int it = 0; it <= NMAX / 2; ++it) {
        const TQPOLY x = CUT(POLYMUL(sig, sig), NMAX);
        TQPOLY r{1}, xk{1};
        mpq_class c = 1;  // C(-1/2, k) (-1)^k
        for (int k = 1; 2 * k <= NMAX; ++k) {
            c = c * (2 * k - 1) / (2 * k);
            xk = CUT(POLYMUL(xk, x), NMAX);
            ADDPOLY(r, xk, c);
        }
        sig = CUT(POLYMUL(TQPOLY{0, mpq_class(1, 2)}, r), NMAX);
    }
    TQPOLY p{1};
    for (int k = 0; k < P; ++k) p = CUT(POLYMUL(p, sig), NMAX);
    return p;
}

std::vector<TFORM> SINFORMS(const std::vector<TFORM> &FS)
{
    int nmax = 0;
    for (const TFORM &F : FS) nmax = std::max(nmax, F.S.POW[0] + F.S.POW[1] + F.S.POW[2] + F.S.POW[3]);
    std::vector<TQPOLY> sp;
    for (int p = 0; p <= nmax; ++p) sp.push_back(SIGMAINS(p, nmax));
    using TKEY = std::array<int, 8>;
    struct TACC {
        std::map<std::tuple<int, int, int, int>, mpq_class> T;  // (I, Q, K, P)
        std::map<std::pair<int, int>, mpq_class> IN, OUT;       // (J0, APOW)
    };
    std::map<TKEY, TACC> acc;
    for (const TFORM &F : FS) {
        const int pe = F.S.POW[0], b0 = F.S.POW[1], pep = F.S.POW[2], d0 = F.S.POW[3];
        // sigma^b0 holds only the powers b0, b0 + 2, ... of s, hence the steps of 2. As sigma^2 =
        // s^2/4 + s^4/16 + ..., a sigma^2 form adds 1/4 of itself to the s^2 family and 1/16 to
        // the s^4 family.
        for (int b = b0; pe + b + pep + d0 <= nmax; b += 2)
            for (int d = d0; pe + b + pep + d <= nmax; d += 2) {
                // SIGMAINS drops zeros at the top, so a place past the end counts as zero.
                const mpq_class f = ((size_t)b < sp[(size_t)b0].size() ? sp[(size_t)b0][(size_t)b] : mpq_class(0)) *
                                    ((size_t)d < sp[(size_t)d0].size() ? sp[(size_t)d0][(size_t)d] : mpq_class(0));
                if (sgn(f) == 0) continue;
                TACC &a = acc[TKEY{pe, b, pep, d, F.S.J[0], F.S.J[1], F.S.J[2], F.S.J[3]}];
                for (const TLAPTERM &x : F.T) a.T[{x.I, x.Q, x.K, x.P}] += f * x.C;
                for (const TINDTERM &x : F.INNER) a.IN[{x.J0, x.APOW}] += f * x.C;
                for (const TINDTERM &x : F.OUTER) a.OUT[{x.J0, x.APOW}] += f * x.C;
            }
    }
    std::vector<TFORM> r;
    // Walking SHAPES instead of acc restores the output order. Families of canonical input forms
    // are all found, as even steps in b and d keep the parity and the multipliers stay within the
    // larger powers.
    for (const TSHAPE &S : SHAPES(nmax)) {
        auto it = acc.find(TKEY{S.POW[0], S.POW[1], S.POW[2], S.POW[3], S.J[0], S.J[1], S.J[2], S.J[3]});
        if (it == acc.end()) continue;
        TFORM f;
        f.S = S;
        for (const auto &[k, c] : it->second.T)
            if (sgn(c) != 0) f.T.push_back({std::get<0>(k), std::get<2>(k), std::get<1>(k), std::get<3>(k), c});
        for (const auto &[k, c] : it->second.IN)
            if (sgn(c) != 0) f.INNER.push_back({k.first, k.second, c});
        for (const auto &[k, c] : it->second.OUT)
            if (sgn(c) != 0) f.OUTER.push_back({k.first, k.second, c});
        if (!f.T.empty() || !f.INNER.empty() || !f.OUTER.empty()) r.push_back(std::move(f));
    }
    return r;
}
