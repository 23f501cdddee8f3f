// Hansen coefficients as exact polynomials in n, by series algebra in e, z and n.
#include "laplace/unhansen.h"

#include <algorithm>
#include <string>

#include "runtime/unfaults.h"
#include "runtime/unthreads.h"

namespace {

// A series in e to e^NM, coefficients Laurent polynomials in z (|l| <= NM) whose coefficients are
// polynomials in n (degree <= NM): entry [q][l + NM][d].
struct TEZ {
    int NM;
    std::vector<mpq_class> C;
    explicit TEZ(int nm) : NM(nm), C((size_t)(nm + 1) * (2 * nm + 1) * (nm + 1)) {}
    size_t IX(int q, int l, int d) const { return ((size_t)q * (2 * NM + 1) + (l + NM)) * (NM + 1) + d; }
    mpq_class &AT(int q, int l, int d) { return C[IX(q, l, d)]; }
    const mpq_class &AT(int q, int l, int d) const { return C[IX(q, l, d)]; }
};

// A place of a non-zero entry, for the products.
struct TNZ {
    int Q, L, D;
    const mpq_class *V;
};

std::vector<TNZ> NONZERO(const TEZ &A)
{
    std::vector<TNZ> r;
    for (int q = 0; q <= A.NM; ++q)
        for (int l = -A.NM; l <= A.NM; ++l)
            for (int d = 0; d <= A.NM; ++d)
                if (sgn(A.AT(q, l, d)) != 0) r.push_back({q, l, d, &A.AT(q, l, d)});
    return r;
}

// A B cut at e^NM. A term beyond |l| <= NM or degree NM in n below the cut would be a fault of the
// expansion (the orders above keep |l| <= q and the degree in n <= q).
TEZ MUL(const TEZ &A, const TEZ &B, int CUT)
{
    TEZ r(A.NM);
    const std::vector<TNZ> a = NONZERO(A), b = NONZERO(B);
    mpq_class t;
    for (const TNZ &x : a)
        for (const TNZ &y : b) {
            const int q = x.Q + y.Q;
            if (q > CUT) continue;
            const int l = x.L + y.L, d = x.D + y.D;
            if (l < -A.NM || l > A.NM || d > A.NM) FAULT("HANSENPOLYS", "a term outside the ranges of its order");
            t = *x.V * *y.V;
            r.AT(q, l, d) += t;
        }
    return r;
}

TEZ MUL(const TEZ &A, const TEZ &B)
{
    return MUL(A, B, A.NM);
}

void ADDTO(TEZ &A, const TEZ &B, const mpq_class &f)
{
    for (size_t k = 0; k < A.C.size(); ++k)
        if (sgn(B.C[k]) != 0) A.C[k] += f * B.C[k];
}

// A e^DE z^DZ, cut at e^NM.
TEZ SHIFT(const TEZ &A, int DE, int DZ)
{
    TEZ r(A.NM);
    for (int q = 0; q + DE <= A.NM; ++q)
        for (int l = -A.NM; l <= A.NM; ++l)
            for (int d = 0; d <= A.NM; ++d) {
                const mpq_class &v = A.AT(q, l, d);
                if (sgn(v) == 0) continue;
                if (l + DZ < -A.NM || l + DZ > A.NM) FAULT("HANSENPOLYS", "a term outside the ranges of its order");
                r.AT(q + DE, l + DZ, d) = v;
            }
    return r;
}

// A(z^-1): the exponential of -S is that of S mirrored when S(z^-1) = -S(z), as for u = i(E - M).
TEZ MIRROR(const TEZ &A)
{
    TEZ r(A.NM);
    for (int q = 0; q <= A.NM; ++q)
        for (int l = -A.NM; l <= A.NM; ++l)
            for (int d = 0; d <= A.NM; ++d) r.AT(q, -l, d) = A.AT(q, l, d);
    return r;
}

TEZ ONE(int nm)
{
    TEZ r(nm);
    r.AT(0, 0, 0) = 1;
    return r;
}

// exp(S) for S = O(e): sum_k S^k / k!, k <= CUT, cut at e^CUT (CUT <= NM).
TEZ EXPO(const TEZ &S, int CUT)
{
    TEZ r = ONE(S.NM), p = ONE(S.NM);
    for (int k = 1; k <= CUT; ++k) {
        p = MUL(p, S, CUT);
        for (mpq_class &v : p.C)
            if (sgn(v) != 0) v /= k;
        ADDTO(r, p, mpq_class(1));
    }
    return r;
}

// The pieces shared by every power p: rho - 1 and e^(i n (f - M)).
struct TPIECES {
    TEZ RHOM1, EN;
};

TPIECES PIECES(int nm)
{
    // u = i(E - M): u <- (e/2)(z e^u - z^-1 e^-u), NM passes.
    TEZ u(nm);
    // u(z^-1) = -u(z) (a sine series times i), so e^-u is e^u mirrored. Pass it fixes the order
    // it + 1 from e^u to order it: the orders above are not made, to be made again.
    for (int it = 0; it < nm; ++it) {
        const TEZ eu = EXPO(u, it), emu = MIRROR(eu);
        TEZ n(nm);
        ADDTO(n, SHIFT(eu, 1, 1), mpq_class(1, 2));
        ADDTO(n, SHIFT(emu, 1, -1), mpq_class(-1, 2));
        u = n;
    }
    // rho - 1 = -(e/2)(z e^u + z^-1 e^-u).
    TEZ rhom1(nm);
    const TEZ eu = EXPO(u, nm), emu = MIRROR(eu);
    ADDTO(rhom1, SHIFT(eu, 1, 1), mpq_class(-1, 2));
    ADDTO(rhom1, SHIFT(emu, 1, -1), mpq_class(-1, 2));
    // beta = (1 - sqrt(1 - e^2))/e = -sum_(k >= 1) C(1/2, k) (-1)^k e^(2k - 1).
    TEZ beta(nm);
    {
        mpq_class c = 1;  // C(1/2, k)
        for (int k = 1; 2 * k - 1 <= nm; ++k) {
            c = c * (mpq_class(1, 2) - (k - 1)) / k;
            beta.AT(2 * k - 1, 0, 0) = k % 2 ? c : mpq_class(-c);
        }
    }
    // L = i(f - M) = u + sum_k (beta^k / k)(z^k e^(ku) - z^-k e^(-ku)).
    // e^(ku) = (e^u)^k, and beta^k has no z: beta^k e^(-ku) is beta^k e^(ku) mirrored.
    TEZ L = u, bk = ONE(nm), eku = ONE(nm);
    for (int k = 1; k <= nm; ++k) {
        bk = MUL(bk, beta);
        // beta^k is of order k: e^(ku) is wanted to order nm - k alone.
        eku = MUL(eku, eu, nm - k);
        const TEZ a = MUL(bk, eku), b = MIRROR(a);
        ADDTO(L, SHIFT(a, 0, k), mpq_class(1, k));
        ADDTO(L, SHIFT(b, 0, -k), mpq_class(-1, k));
    }
    // e^(i n (f - M)) = sum_k n^k L^k / k!.
    TEZ en = ONE(nm), p = ONE(nm);
    mpq_class f = 1;
    for (int k = 1; k <= nm; ++k) {
        p = MUL(p, L);
        f *= k;
        TEZ t(nm);
        for (int q = 0; q <= nm; ++q)
            for (int l = -nm; l <= nm; ++l)
                if (sgn(p.AT(q, l, 0)) != 0) t.AT(q, l, k) = p.AT(q, l, 0) / f;
        ADDTO(en, t, mpq_class(1));
    }
    return {rhom1, en};
}

THANSEN FROMPIECES(const TPIECES &pc, const std::vector<TEZ> &rpow, int P, int nm)
{
    // rho^P = sum_k C(P, k) (rho - 1)^k.
    TEZ rp(nm);
    mpq_class c = 1;
    for (int k = 0; k <= nm; ++k) {
        if (k > 0) c = c * (P - (k - 1)) / k;
        if (sgn(c) != 0) ADDTO(rp, rpow[k], c);
    }
    const TEZ x = MUL(rp, pc.EN);
    THANSEN h;
    h.P = P;
    h.NMAX = nm;
    h.X.assign((size_t)(nm + 1) * (2 * nm + 1), TQPOLY());
    for (int q = 0; q <= nm; ++q)
        for (int l = -q; l <= q; ++l) {
            TQPOLY poly(nm + 1);
            int top = -1;
            for (int d = 0; d <= nm; ++d) {
                poly[d] = x.AT(q, l, d);
                if (sgn(poly[d]) != 0) top = d;
            }
            poly.resize(top + 1);
            h.X[(size_t)q * (2 * nm + 1) + l + nm] = poly;
        }
    return h;
}

} // namespace

const TQPOLY &THANSEN::AT(int q, int l) const
{
    static const TQPOLY ZERO;
    if (q < 0 || q > NMAX || l < -q || l > q) return ZERO;
    return X[(size_t)q * (2 * NMAX + 1) + l + NMAX];
}

std::vector<THANSEN> HANSENRANGE(int PLO, int PHI, int NMAX)
{
    if (NMAX < 0 || NMAX > 30) FAULT("HANSENPOLYS", "order " + std::to_string(NMAX) + " outside 0..30");
    const TPIECES pc = PIECES(NMAX);
    std::vector<TEZ> rpow{ONE(NMAX)};
    for (int k = 1; k <= NMAX; ++k) rpow.push_back(MUL(rpow.back(), pc.RHOM1));
    // Each power's table from the shared pieces alone: one a thread.
    std::vector<THANSEN> r((size_t)std::max(PHI - PLO + 1, 0));
    PARALLELTASKS((int)r.size(), THREADCOUNT, [&](int k) { r[(size_t)k] = FROMPIECES(pc, rpow, PLO + k, NMAX); });
    return r;
}

THANSEN HANSENPOLYS(int P, int NMAX)
{
    return HANSENRANGE(P, P, NMAX)[0];
}

namespace {

// A product's place, one a thread: gmpxx's A += B * C makes and frees a temporary each time.
mpq_class &SCRATCH()
{
    thread_local mpq_class t;
    return t;
}

} // namespace

TQPOLY POLYSHIFT(const TQPOLY &X, int c, int sg)
{
    // Horner in the polynomial c + sg x, in place: r <- r (c + sg x) + X[k], from the top place down
    // so that each place still reads the old value below it.
    if (X.empty()) return {};
    TQPOLY r;
    r.reserve(X.size());
    const mpq_class cq(c);
    for (size_t k = X.size(); k-- > 0;) {
        r.emplace_back();
        for (size_t i = r.size() - 1; i > 0; --i) {
            if (c != 0) mpq_mul(r[i].get_mpq_t(), r[i].get_mpq_t(), cq.get_mpq_t());
            else mpq_set_ui(r[i].get_mpq_t(), 0, 1);
            if (sg > 0) mpq_add(r[i].get_mpq_t(), r[i].get_mpq_t(), r[i - 1].get_mpq_t());
            else mpq_sub(r[i].get_mpq_t(), r[i].get_mpq_t(), r[i - 1].get_mpq_t());
        }
        if (c != 0) mpq_mul(r[0].get_mpq_t(), r[0].get_mpq_t(), cq.get_mpq_t());
        else mpq_set_ui(r[0].get_mpq_t(), 0, 1);
        mpq_add(r[0].get_mpq_t(), r[0].get_mpq_t(), X[k].get_mpq_t());
    }
    while (!r.empty() && sgn(r.back()) == 0) r.pop_back();
    return r;
}

TQPOLY POLYMUL(const TQPOLY &A, const TQPOLY &B)
{
    if (A.empty() || B.empty()) return {};
    TQPOLY r(A.size() + B.size() - 1);
    mpq_class &t = SCRATCH();
    for (size_t i = 0; i < A.size(); ++i)
        if (sgn(A[i]) != 0)
            for (size_t k = 0; k < B.size(); ++k) {
                if (sgn(B[k]) == 0) continue;
                mpq_mul(t.get_mpq_t(), A[i].get_mpq_t(), B[k].get_mpq_t());
                mpq_add(r[i + k].get_mpq_t(), r[i + k].get_mpq_t(), t.get_mpq_t());
            }
    while (!r.empty() && sgn(r.back()) == 0) r.pop_back();
    return r;
}

void POLYADDMUL(TQPOLY &A, const TQPOLY &B, const mpq_class &F)
{
    if (A.size() < B.size()) A.resize(B.size());
    if (sgn(F) == 0) return;
    mpq_class &t = SCRATCH();
    for (size_t i = 0; i < B.size(); ++i) {
        if (sgn(B[i]) == 0) continue;
        mpq_mul(t.get_mpq_t(), F.get_mpq_t(), B[i].get_mpq_t());
        mpq_add(A[i].get_mpq_t(), A[i].get_mpq_t(), t.get_mpq_t());
    }
}

mpq_class POLYAT(const TQPOLY &X, const mpq_class &x)
{
    mpq_class r = 0;
    for (size_t k = X.size(); k-- > 0;) r = r * x + X[k];
    return r;
}
