// The secular forms of each degree, exact: the Legendre term's means over both orbits (unsecform.h).
#include "secular/unsecform.h"

#include <algorithm>
#include <map>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "runtime/unfaults.h"

namespace {

using TPOLY1 = std::vector<mpq_class>;  // coefficients of e^0, e^1, ...

// Exponents packed 7 bits a field (every exponent stays below 128 up to SECMAXDEGREE).
constexpr int FIELDBITS = 7;
uint64_t PACK(std::initializer_list<int> F)
{
    uint64_t k = 0;
    for (int f : F) {
        if (f < 0 || f > 127) FAULT("SECFORMS", "an exponent " + std::to_string(f) + " outside the packed key's 0..127");
        k = (k << FIELDBITS) | (uint64_t)f;
    }
    return k;
}
int FIELD(uint64_t k, int i, int count) { return (int)((k >> (FIELDBITS * (count - 1 - i))) & 127u); }

using TSPARSE = std::unordered_map<uint64_t, mpq_class>;
using TSPARSEZ = std::unordered_map<uint64_t, mpz_class>;

void ADDZ(TSPARSEZ &P, uint64_t k, const mpz_class &v)
{
    auto [it, fresh] = P.try_emplace(k, v);
    if (!fresh) it->second += v;
}

// A sorted list of integer terms by packed key.
struct TZTERM {
    uint64_t K;
    mpz_class V;
};
using TZLIST = std::vector<TZTERM>;

// Sorts L by key, sums the terms of equal keys and drops zeros.
void SORTCOMBINE(TZLIST &L)
{
    std::sort(L.begin(), L.end(), [](const TZTERM &a, const TZTERM &b) { return a.K < b.K; });
    size_t o = 0;
    for (size_t i = 0; i < L.size();) {
        size_t j = i + 1;
        for (; j < L.size() && L[j].K == L[i].K; ++j) L[i].V += L[j].V;
        if (sgn(L[i].V)) {
            if (o != i) L[o] = std::move(L[i]);
            ++o;
        }
        i = j;
    }
    L.resize(o);
}

// The packed key of one unit in field I of COUNT.
uint64_t FIELDONE(int i, int count) { return (uint64_t)1 << (FIELDBITS * (count - 1 - i)); }

// One term of a multiplier: the key shift and the sign (+1 or -1).
struct TSHIFT {
    uint64_t OFF;
    int SIGN;
};

// ACC times the multiplier sum SIGN x^OFF, plus ADD, into OUT: a merge of the shifted copies of ACC
// (each sorted, as ACC is) and ADD, equal keys summed, zeros dropped. OUT's first OUTN terms are the
// result; its integers are reused from step to step, so their limbs are not allocated again.
void HORNERSTEP(const TZLIST &ACC, size_t ACCN, const std::vector<TSHIFT> &M, const TZLIST &ADD, TZLIST &OUT,
                size_t &OUTN)
{
    const size_t ns = M.size();
    size_t at[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    size_t ai = 0;
    OUTN = 0;
    for (;;) {
        uint64_t key = UINT64_MAX;
        bool any = false;
        for (size_t j = 0; j < ns; ++j)
            if (at[j] < ACCN) {
                key = std::min(key, ACC[at[j]].K + M[j].OFF);
                any = true;
            }
        if (ai < ADD.size()) {
            key = std::min(key, ADD[ai].K);
            any = true;
        }
        if (!any) break;
        if (OUTN == OUT.size()) OUT.push_back({0, mpz_class()});
        TZTERM &o = OUT[OUTN];
        o.K = key;
        mpz_set_ui(o.V.get_mpz_t(), 0);
        for (size_t j = 0; j < ns; ++j)
            if (at[j] < ACCN && ACC[at[j]].K + M[j].OFF == key) {
                if (M[j].SIGN > 0) mpz_add(o.V.get_mpz_t(), o.V.get_mpz_t(), ACC[at[j]].V.get_mpz_t());
                else mpz_sub(o.V.get_mpz_t(), o.V.get_mpz_t(), ACC[at[j]].V.get_mpz_t());
                ++at[j];
            }
        if (ai < ADD.size() && ADD[ai].K == key) {
            mpz_add(o.V.get_mpz_t(), o.V.get_mpz_t(), ADD[ai].V.get_mpz_t());
            ++ai;
        }
        if (sgn(o.V)) ++OUTN;
    }
}

void ADDTO(TSPARSE &P, uint64_t k, const mpq_class &v)
{
    auto [it, fresh] = P.try_emplace(k, v);
    if (!fresh) it->second += v;
}

// A table of the moments for A, B <= M.
struct TMOMENTS {
    int M;
    std::vector<mpq_class> V;
    explicit TMOMENTS(int m) : M(m), V((size_t)(m + 1) * (m + 1))
    {
        for (int a = 0; a <= m; a += 2)
            for (int b = 0; b <= m; b += 2) V[(size_t)a * (m + 1) + b] = MOMENT(a, b);
    }
    const mpq_class &operator()(int a, int b) const { return V[(size_t)a * (M + 1) + b]; }
};

TPOLY1 MUL1(const TPOLY1 &A, const TPOLY1 &B)
{
    TPOLY1 r(A.size() + B.size() - 1);
    for (size_t i = 0; i < A.size(); ++i)
        if (sgn(A[i]))
            for (size_t j = 0; j < B.size(); ++j) r[i + j] += A[i] * B[j];
    return r;
}

// (1 - x^2)^w as coefficients of x^0 .. x^2w.
TPOLY1 ONEMINUSSQ(int w)
{
    TPOLY1 r(2 * w + 1);
    for (int u = 0; u <= w; ++u) r[2 * u] = (u % 2 ? -1 : 1) * BINOM(w, u);
    return r;
}

// G(a, b, q)(e) = <(cos E - e)^a sin^b E (1 - e cos E)^q> over E.
TPOLY1 ECCMEAN(int a, int b, int q, const TMOMENTS &M)
{
    TPOLY1 r(a + q + 1);
    for (int i = 0; i <= a; ++i)
        for (int l = 0; l <= q; ++l) {
            if ((i + l) % 2) continue;
            // (-e)^(a-i) (-e)^l
            mpq_class c = BINOM(a, i) * BINOM(q, l) * M(i + l, b);
            if ((a - i + l) % 2) c = -c;
            r[a - i + l] += c;
        }
    return r;
}

std::string KEYWORDS(int a, int b, int c)
{
    return std::to_string(a) + ", " + std::to_string(b) + ", " + std::to_string(c);
}

} // namespace

mpz_class BINOM(int n, int k)
{
    mpz_class r;
    mpz_bin_uiui(r.get_mpz_t(), (unsigned long)n, (unsigned long)k);
    return r;
}

mpq_class MOMENT(int A, int B)
{
    if (A % 2 || B % 2) return 0;
    mpz_class num = 1, den = 1;
    for (int i = A - 1; i > 0; i -= 2) num *= i;
    for (int i = B - 1; i > 0; i -= 2) num *= i;
    for (int i = A + B; i > 0; i -= 2) den *= i;
    mpq_class r(num, den);
    r.canonicalize();
    return r;
}

int SECJPOWER(int n) { return n >= 1 ? 2 * n - 1 : 0; }

std::vector<mpq_class> LEGENDRECOEFS(int n)
{
    // c_(n,k) = (-1)^k (2n - 2k)! / (2^n k! (n - k)! (n - 2k)!)
    std::vector<mpq_class> c;
    for (int k = 0; 2 * k <= n; ++k) {
        mpz_class num, f1, f2, f3;
        mpz_fac_ui(num.get_mpz_t(), (unsigned long)(2 * n - 2 * k));
        mpz_fac_ui(f1.get_mpz_t(), (unsigned long)k);
        mpz_fac_ui(f2.get_mpz_t(), (unsigned long)(n - k));
        mpz_fac_ui(f3.get_mpz_t(), (unsigned long)(n - 2 * k));
        mpz_class den = f1 * f2 * f3;
        den <<= n;
        mpq_class v(k % 2 ? mpz_class(-num) : num, den);
        v.canonicalize();
        c.push_back(v);
    }
    return c;
}

// Adds F times the inner mean of (x . d)^m r^(2k) into the sparse polynomial P in (e, p, t).
static void INNERINTO(TSPARSE &P, int m, int k, const mpq_class &F, const TMOMENTS &M)
{
    // (x . d)^m = sum_b C(m, b) p^(m-b) (cos E - e)^(m-b) sin^b E s^b, b even; the mean of the
    // E-part is G(m - b, b, 2k + 1); s^b = sum_u C(b/2, u) (-t^2)^u (1 - e^2)^w (1 - p^2)^w, w = b/2 - u.
    for (int b = 0; b <= m; b += 2) {
        const TPOLY1 g = ECCMEAN(m - b, b, 2 * k + 1, M);
        const mpz_class cb = BINOM(m, b);
        for (int u = 0; u <= b / 2; ++u) {
            const int w = b / 2 - u;
            const TPOLY1 ge = MUL1(g, ONEMINUSSQ(w));  // in e
            const TPOLY1 pw = ONEMINUSSQ(w);           // in p
            mpq_class cu = F * cb * BINOM(b / 2, u);
            if (u % 2) cu = -cu;
            for (size_t ie = 0; ie < ge.size(); ++ie) {
                if (!sgn(ge[ie])) continue;
                const mpq_class ce = cu * ge[ie];
                for (size_t ip = 0; ip < pw.size(); ip += 2)
                    ADDTO(P, PACK({(int)ie, (int)(m - b + ip), 2 * u}), ce * pw[ip]);
            }
        }
    }
}

// The sparse (e, p, t) polynomial as terms in e^2, X = e p, Y = t: the coefficient of p^a has e^a.
static std::vector<TINNERTERM> INNERTERMS(const TSPARSE &P)
{
    std::vector<TINNERTERM> r;
    for (const auto &[k, v] : P) {
        if (!sgn(v)) continue;
        const int E = FIELD(k, 0, 3), A = FIELD(k, 1, 3), B = FIELD(k, 2, 3);
        if (E < A || (E - A) % 2)
            FAULT("INNERMEAN", "the inner mean has e^" + std::to_string(E) + " p^" + std::to_string(A) +
                                   ": not a polynomial in e^2 and e . d (" + KEYWORDS(E, A, B) + ")");
        r.push_back({v, (E - A) / 2, A, B});
    }
    std::sort(r.begin(), r.end(), [](const TINNERTERM &x, const TINNERTERM &y) {
        return std::tie(x.S, x.A, x.B) < std::tie(y.S, y.A, y.B);
    });
    return r;
}

std::vector<TINNERTERM> INNERMEAN(int m, int k)
{
    const TMOMENTS M(m + 2 * k + 2 + m);
    TSPARSE P;
    INNERINTO(P, m, k, 1, M);
    return INNERTERMS(P);
}

std::vector<TINNERTERM> INNERDEGREE(int n)
{
    const TMOMENTS M(2 * n + 2);
    const std::vector<mpq_class> c = LEGENDRECOEFS(n);
    TSPARSE P;
    for (int k = 0; 2 * k <= n; ++k) INNERINTO(P, n - 2 * k, k, c[k], M);
    return INNERTERMS(P);
}

std::vector<TSECTERM> OUTERMEAN(const std::vector<TINNERTERM> &H, int n)
{
    // <X^A Y^B (1 + e' c)^(n-1)> = sum_r C(n-1, r) e'^r <X^A Y^B (d.u')^r>, X = d.e, Y = d.j, d the unit
    // vector of the outer plane at angle f'. The plane's isotropic mean of a product of 2m factors
    // d.v_i is 1/(2^m m!) times the sum over the pairings of the v_i of the products of their dot
    // products in the plane: e.e -> I1 = e^2 - (e.n')^2, j.j -> I2 = 1 - e^2 - (j.n')^2, e.j -> I3 =
    // -(e.n')(j.n'), e.u' -> (e.u'), j.u' -> (j.u'), u'.u' -> 1. A pairing with a pairs e.e, b j.j, c e.j,
    // d e.u', f j.u', g u'.u' (2a + c + d = A, 2b + c + f = B, d + f + 2g = r) comes
    // A! B! r! / (2^(a+b+g) a! b! g! c! d! f!) times. So the powers of u' (d + f) never pass those of e'
    // (r) and differ from them by an even number: the dot form follows at once.
    int abmax = 0;
    for (const TINNERTERM &h : H) abmax = std::max(abmax, h.A + h.B);
    const int mmax = (abmax + n) / 2 + 1;
    std::vector<mpz_class> fac(2 * mmax + n + 2);
    fac[0] = 1;
    for (size_t k = 1; k < fac.size(); ++k) fac[k] = fac[k - 1] * (unsigned long)k;
    // Integers throughout: D = (the inner mean's denominator) 2^mmax mmax!.
    mpz_class Dh = 1;
    for (const TINNERTERM &h : H)
        if (!mpz_divisible_p(Dh.get_mpz_t(), h.C.get_den_mpz_t())) mpz_lcm(Dh.get_mpz_t(), Dh.get_mpz_t(), h.C.get_den_mpz_t());
    mpz_class Wd = fac[mmax];
    Wd <<= mmax;
    const mpz_class D = Dh * Wd;
    std::vector<mpz_class> wnum(mmax + 1);  // Wd / (2^m m!)
    for (int m = 0; m <= mmax; ++m) {
        mpz_class q = fac[m];
        q <<= m;
        mpz_divexact(wnum[m].get_mpz_t(), Wd.get_mpz_t(), q.get_mpz_t());
    }
    // Stage 1: keys (S, r, eu, en, ju, jn, a, b), I3^c taken at once: (-1)^c (e.n')^c (j.n')^c. The
    // monomials of one (A, B) share their pairings: each count is made once and times each (e^2)^S.
    std::map<std::pair<int, int>, std::vector<std::pair<int, mpz_class>>> byab;
    for (const TINNERTERM &h : H) {
        mpz_class hz;
        mpz_divexact(hz.get_mpz_t(), Dh.get_mpz_t(), h.C.get_den_mpz_t());
        hz *= h.C.get_num();
        byab[{h.A, h.B}].emplace_back(h.S, std::move(hz));
    }
    TSPARSEZ I1;
    I1.reserve(H.size() * 256);
    mpz_class base, den, cnt, v;
    for (const auto &[ab, hs] : byab) {
        const int A = ab.first, B = ab.second;
        for (int r = (A + B) % 2; r < n; r += 2) {
            const int m = (A + B + r) / 2;
            base = BINOM(n - 1, r) * wnum[m] * fac[A] * fac[B] * fac[r];
            for (int c = 0; c <= std::min(A, B); ++c)
                for (int d = (A - c) % 2; d <= std::min(A - c, r); d += 2)
                    for (int f = (B - c) % 2; f <= std::min(B - c, r - d); f += 2) {
                        if ((r - d - f) % 2) continue;
                        const int a = (A - c - d) / 2, b = (B - c - f) / 2, g = (r - d - f) / 2;
                        den = fac[a] * fac[b] * fac[g] * fac[c] * fac[d] * fac[f];
                        den <<= a + b + g;
                        mpz_divexact(cnt.get_mpz_t(), base.get_mpz_t(), den.get_mpz_t());
                        if (c % 2) cnt = -cnt;
                        for (const auto &[S, hz] : hs) {
                            v = cnt * hz;
                            ADDZ(I1, PACK({S, r, d, c, f, c, a, b}), v);
                        }
                    }
        }
    }
    // Stage 2: I1^a by Horner's scheme, acc = acc I1 + [a]; keys (S, r, eu, en, ju, jn, b). A shift of
    // a field adds a constant to every packed key, so each shifted copy stays sorted: a merge.
    std::vector<TZLIST> bya;
    for (auto &[k, val] : I1) {
        if (!sgn(val)) continue;
        const int a = FIELD(k, 6, 8);
        if ((int)bya.size() <= a) bya.resize(a + 1);
        const uint64_t rest = ((k >> (2 * FIELDBITS)) << FIELDBITS) | (k & 127u);
        bya[a].push_back({rest, std::move(val)});
    }
    TSPARSEZ().swap(I1);
    for (TZLIST &m : bya) SORTCOMBINE(m);
    const std::vector<TSHIFT> i1shifts = {{FIELDONE(0, 7), 1}, {2 * FIELDONE(3, 7), -1}};
    TZLIST acc, spare;
    size_t accn = 0, sparen = 0;
    for (size_t w = bya.size(); w-- > 0;) {
        HORNERSTEP(acc, accn, i1shifts, bya[w], spare, sparen);
        acc.swap(spare);
        std::swap(accn, sparen);
        TZLIST().swap(bya[w]);
    }
    // Stage 3: I2^b, I2 = 1 - e^2 - (j.n')^2; keys (S, r, eu, en, ju, jn).
    std::vector<TZLIST> byb;
    for (size_t i = 0; i < accn; ++i) {
        TZTERM &t = acc[i];
        const int b = (int)(t.K & 127u);
        if ((int)byb.size() <= b) byb.resize(b + 1);
        byb[b].push_back({t.K >> FIELDBITS, std::move(t.V)});
    }
    TZLIST().swap(acc);
    const std::vector<TSHIFT> i2shifts = {{0, 1}, {FIELDONE(0, 6), -1}, {2 * FIELDONE(5, 6), -1}};
    TZLIST Q;
    size_t qn = 0;
    for (size_t w = byb.size(); w-- > 0;) {
        HORNERSTEP(Q, qn, i2shifts, byb[w], spare, sparen);
        Q.swap(spare);
        std::swap(qn, sparen);
        TZLIST().swap(byb[w]);
    }
    TZLIST().swap(spare);
    Q.resize(qn);
    std::vector<TSECTERM> out;
    out.reserve(Q.size());
    for (const TZTERM &z : Q) {
        TSECTERM t;
        t.C = mpq_class(z.V, D);
        t.C.canonicalize();
        for (int i = 0; i < 6; ++i) t.P[i] = FIELD(z.K, i, 6);
        out.push_back(std::move(t));
    }
    std::sort(out.begin(), out.end(),
              [](const TSECTERM &x, const TSECTERM &y) { return std::lexicographical_compare(x.P, x.P + 6, y.P, y.P + 6); });
    return out;
}

std::vector<std::vector<TSECTERM>> SECFORMS(int N)
{
    if (N < 0 || N > SECMAXDEGREE)
        FAULT("SECFORMS", "degree " + std::to_string(N) + " outside 0.." + std::to_string(SECMAXDEGREE));
    std::vector<std::vector<TSECTERM>> r(N + 1);
    TSECTERM one;
    one.C = 1;
    std::fill(one.P, one.P + 6, 0);
    r[0] = {one};
    // One thread: the threads of this process share one allocation arena (unthreads.h), and the
    // exact arithmetic allocates at every step, so threads here ran slower than one.
    for (int n = 2; n <= N; ++n) r[n] = OUTERMEAN(INNERDEGREE(n), n);
    return r;
}

std::vector<TSECDOT> SECTODOT(const std::vector<TSECTERM> &F, int n)
{
    std::vector<TSECDOT> r;
    r.reserve(F.size());
    for (const TSECTERM &t : F) {
        // e'^P1 (e.u')^P2 (j.u')^P4 = (e.e')^P2 (j.e')^P4 (e'^2)^((P1 - P2 - P4)/2);
        // (e.n')^P3 (j.n')^P5 = (e.j')^P3 (j.j')^P5 |j'|^-(P3 + P5).
        const int excess = t.P[1] - t.P[2] - t.P[4];
        if (excess < 0 || excess % 2)
            FAULT("SECTODOT", "degree " + std::to_string(n) + ": e'^" + std::to_string(t.P[1]) +
                                  " does not cover (e.u')^" + std::to_string(t.P[2]) + " (j.u')^" +
                                  std::to_string(t.P[4]) + " with an even excess");
        TSECDOT d;
        d.C = t.C;
        d.P[0] = t.P[0];
        d.P[1] = t.P[2];
        d.P[2] = t.P[3];
        d.P[3] = t.P[4];
        d.P[4] = t.P[5];
        d.P[5] = excess / 2;
        d.P[6] = SECJPOWER(n) + t.P[3] + t.P[5];
        r.push_back(std::move(d));
    }
    std::sort(r.begin(), r.end(),
              [](const TSECDOT &x, const TSECDOT &y) { return std::lexicographical_compare(x.P, x.P + 7, y.P, y.P + 7); });
    return r;
}

std::vector<std::vector<TSECDOT>> SECDOTFORMS(int N)
{
    const std::vector<std::vector<TSECTERM>> f = SECFORMS(N);
    std::vector<std::vector<TSECDOT>> r;
    for (int n = 0; n <= N; ++n) r.push_back(SECTODOT(f[n], n));
    return r;
}
