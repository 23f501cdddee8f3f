// The secular forms of each degree, exact: the Legendre term's means over both orbits (unsecform.h).
#include "secular/unsecform.h"

#include <algorithm>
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
    for (int f : F) k = (k << FIELDBITS) | (uint64_t)f;
    return k;
}
int FIELD(uint64_t k, int i, int count) { return (int)((k >> (FIELDBITS * (count - 1 - i))) & 127u); }

using TSPARSE = std::unordered_map<uint64_t, mpq_class>;

void ADDTO(TSPARSE &P, uint64_t k, const mpq_class &v)
{
    auto [it, fresh] = P.try_emplace(k, v);
    if (!fresh) it->second += v;
}

mpz_class BINOM(int n, int k)
{
    mpz_class r;
    mpz_bin_uiui(r.get_mpz_t(), (unsigned long)n, (unsigned long)k);
    return r;
}

// <cos^A x sin^B x> over a period: !! (B-1)!! / (A+B)!! for A, B even, else 0.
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

// W1 = (e.v')^2 = e^2 - (e.u')^2 - (e.n')^2 and W2 = (j.v')^2 = 1 - e^2 - (j.u')^2 - (j.n')^2 raised to
// the power w: terms C (e^2)^x (u)^(2y) (n)^(2z).
struct TWTERM {
    mpq_class C;
    int X, Y, Z;
};
static std::vector<TWTERM> WPOWER(int w, bool second)
{
    // (a + b + c)^w, a = +-e^2 (or 1 then -e^2), multinomial
    std::vector<TWTERM> r;
    for (int y = 0; y <= w; ++y)
        for (int z = 0; y + z <= w; ++z) {
            const int x = w - y - z;
            mpq_class c = BINOM(w, y) * BINOM(w - y, z);
            if ((y + z) % 2) c = -c;
            if (!second) {
                r.push_back({c, x, y, z});
            } else {
                // (1 - e^2)^x
                for (int s = 0; s <= x; ++s) r.push_back({(s % 2 ? -c : c) * BINOM(x, s), s, y, z});
            }
        }
    return r;
}

std::vector<TSECTERM> OUTERMEAN(const std::vector<TINNERTERM> &H, int n)
{
    int amax = 0;
    for (const TINNERTERM &h : H) amax = std::max(amax, h.A + h.B);
    const TMOMENTS M(amax + n + 2);
    // The mean over f' of c^A' s^B' (1 + e' c)^(n-1) is sum_r C(n-1, r) e'^r M(A' + r, B').
    // Stage 1: keys (S, r, eu, ju, w1, w2, w3): (e.v')^i (j.v')^l = W1^w1 W2^w2 W3^w3.
    TSPARSE I1;
    std::vector<mpz_class> cr(n);
    for (int r = 0; r < n; ++r) cr[r] = BINOM(n - 1, r);
    for (const TINNERTERM &h : H)
        for (int i = 0; i <= h.A; ++i)
            for (int l = (i % 2); l <= h.B; l += 2) {
                const mpq_class cil = h.C * BINOM(h.A, i) * BINOM(h.B, l);
                const int cpow = h.A - i + h.B - l, spow = i + l;
                const int w3 = i % 2;
                const int w1 = i / 2, w2 = l / 2;
                for (int r = (cpow % 2); r < n; r += 2)
                    ADDTO(I1, PACK({h.S, r, h.A - i, h.B - l, w1, w2, w3}), cil * cr[r] * M(cpow + r, spow));
            }
    // Stage 2: W3 = -(e.u')(j.u') - (e.n')(j.n'); keys (S, r, eu, en, ju, jn, w1, w2).
    TSPARSE I2;
    for (const auto &[k, v] : I1) {
        if (!sgn(v)) continue;
        int f[7];
        for (int i = 0; i < 7; ++i) f[i] = FIELD(k, i, 7);
        if (!f[6]) {
            ADDTO(I2, PACK({f[0], f[1], f[2], 0, f[3], 0, f[4], f[5]}), v);
        } else {
            const mpq_class mv = -v;
            ADDTO(I2, PACK({f[0], f[1], f[2] + 1, 0, f[3] + 1, 0, f[4], f[5]}), mv);
            ADDTO(I2, PACK({f[0], f[1], f[2], 1, f[3], 1, f[4], f[5]}), mv);
        }
    }
    I1.clear();
    // Stage 3: W1; keys (S, r, eu, en, ju, jn, w2).
    std::vector<std::vector<TWTERM>> w1p, w2p;
    TSPARSE I3;
    for (const auto &[k, v] : I2) {
        if (!sgn(v)) continue;
        int f[8];
        for (int i = 0; i < 8; ++i) f[i] = FIELD(k, i, 8);
        while ((int)w1p.size() <= f[6]) w1p.push_back(WPOWER((int)w1p.size(), false));
        for (const TWTERM &t : w1p[f[6]])
            ADDTO(I3, PACK({f[0] + t.X, f[1], f[2] + 2 * t.Y, f[3] + 2 * t.Z, f[4], f[5], f[7]}), v * t.C);
    }
    I2.clear();
    // Stage 4: W2.
    TSPARSE Q;
    for (const auto &[k, v] : I3) {
        if (!sgn(v)) continue;
        int f[7];
        for (int i = 0; i < 7; ++i) f[i] = FIELD(k, i, 7);
        while ((int)w2p.size() <= f[6]) w2p.push_back(WPOWER((int)w2p.size(), true));
        for (const TWTERM &t : w2p[f[6]])
            ADDTO(Q, PACK({f[0] + t.X, f[1], f[2], f[3], f[4] + 2 * t.Y, f[5] + 2 * t.Z}), v * t.C);
    }
    I3.clear();
    std::vector<TSECTERM> out;
    out.reserve(Q.size());
    for (const auto &[k, v] : Q) {
        if (!sgn(v)) continue;
        TSECTERM t;
        t.C = v;
        for (int i = 0; i < 6; ++i) t.P[i] = FIELD(k, i, 6);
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
    std::vector<std::vector<TSECTERM>> r;
    for (int n = 0; n <= N; ++n) {
        if (n == 0) {
            TSECTERM one;
            one.C = 1;
            std::fill(one.P, one.P + 6, 0);
            r.push_back({one});
        } else if (n == 1) {
            r.emplace_back();
        } else {
            r.push_back(OUTERMEAN(INNERDEGREE(n), n));
        }
    }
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
