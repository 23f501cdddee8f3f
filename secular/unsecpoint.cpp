// The secular terms at one point in 80-bit precision, through wide GMP floats (unsecpoint.h).
#include "secular/unsecpoint.h"

#include <gmpxx.h>

#include <cmath>
#include <cstdint>

#include "secular/unsecform.h"

namespace {

// A long double as an exact GMP float: its 64 bits in two doubles.
mpf_class FROMLD(long double x, mp_bitcnt_t prec)
{
    const double hi = (double)x, lo = (double)(x - (long double)hi);
    mpf_class r(hi, prec);
    r += mpf_class(lo, prec);
    return r;
}

// X rounded to the nearest long double (ties to even).
long double TOLD(const mpf_class &X)
{
    if (sgn(X) == 0) return 0.0L;
    long exp;
    mpf_get_d_2exp(&exp, X.get_mpf_t());  // |X| = d 2^exp, 0.5 <= d < 1
    mpf_class y(abs(X), X.get_prec());
    if (exp < 64) mpf_mul_2exp(y.get_mpf_t(), y.get_mpf_t(), (mp_bitcnt_t)(64 - exp));
    else mpf_div_2exp(y.get_mpf_t(), y.get_mpf_t(), (mp_bitcnt_t)(exp - 64));
    mpz_class m(y);  // truncates: 2^63 <= m < 2^64
    mpf_class f(y, X.get_prec());
    f -= mpf_class(m, X.get_prec());
    const int c = cmp(f, 0.5);
    if (c > 0 || (c == 0 && mpz_odd_p(m.get_mpz_t()))) m += 1;
    long e2 = exp - 64;
    if (mpz_sizeinbase(m.get_mpz_t(), 2) > 64) {
        m >>= 1;
        ++e2;
    }
    const long double r = ldexpl((long double)mpz_get_ui(m.get_mpz_t()), (int)e2);
    return sgn(X) < 0 ? -r : r;
}

// Whether |X| < 2^-(PREC + 8): a term that no longer counts against sums of order one.
bool TINY(const mpf_class &X, mp_bitcnt_t prec)
{
    if (sgn(X) == 0) return true;
    long e;
    mpf_get_d_2exp(&e, X.get_mpf_t());
    return e < -(long)prec - 8;
}

// pi to PREC bits by Machin's formula, pi = 16 atan(1/5) - 4 atan(1/239).
mpf_class PIF(mp_bitcnt_t prec)
{
    auto ataninv = [prec](unsigned long x) {
        // atan(1/x) = sum_k (-1)^k / ((2k + 1) x^(2k+1))
        mpf_class sum(0, prec), pw(1, prec), term(0, prec);
        pw /= x;
        const mpf_class x2((double)x * x, prec);
        for (unsigned long k = 0;; ++k) {
            term = pw / (2 * k + 1);
            if (TINY(term, prec)) break;
            if (k % 2) sum -= term;
            else sum += term;
            pw /= x2;
        }
        return sum;
    };
    return 16 * ataninv(5) - 4 * ataninv(239);
}

// cos X and sin X of the long double X taken as exact, to PREC bits: X less the nearest multiple of
// pi/2, then Taylor's series.
void COSSIN(long double X, mp_bitcnt_t prec, mpf_class &C, mpf_class &S)
{
    const mp_bitcnt_t wide = prec + 96;  // |X| <= 1e6 (the caller checks): the reduction keeps prec bits
    const mpf_class x = FROMLD(X, wide), half = PIF(wide) / 2;
    mpf_class q(x / half, wide);
    q = floor(q + 0.5);
    const long k = (long)q.get_si();
    mpf_class r(x - q * half, prec);
    mpf_class c(1, prec), s(0, prec), t(1, prec);
    const mpf_class r2 = r * r;
    // cos r = sum (-1)^m r^(2m)/(2m)!, sin r = sum (-1)^m r^(2m+1)/(2m+1)!
    for (unsigned long m = 1; m < 4 * prec; ++m) {
        t = -t * r2 / ((2 * m - 1) * (2 * m));
        if (TINY(t, prec)) break;
        c += t;
    }
    t = r;
    s = r;
    for (unsigned long m = 1; m < 4 * prec; ++m) {
        t = -t * r2 / ((2 * m) * (2 * m + 1));
        if (TINY(t, prec)) break;
        s += t;
    }
    switch (((k % 4) + 4) % 4) {
    case 0: C = c; S = s; break;
    case 1: C = -s; S = c; break;
    case 2: C = -c; S = -s; break;
    default: C = s; S = -c; break;
    }
}

struct TFRAMEF {
    mpf_class P[3], Q[3], N[3];
};

TFRAMEF FRAMEOF(long double i, long double Om, long double w, mp_bitcnt_t prec)
{
    mpf_class cO(0, prec), sO(0, prec), cw(0, prec), sw(0, prec), ci(0, prec), si(0, prec);
    COSSIN(Om, prec, cO, sO);
    COSSIN(w, prec, cw, sw);
    COSSIN(i, prec, ci, si);
    TFRAMEF f;
    f.P[0] = cO * cw - sO * sw * ci;
    f.P[1] = sO * cw + cO * sw * ci;
    f.P[2] = sw * si;
    f.Q[0] = -cO * sw - sO * cw * ci;
    f.Q[1] = -sO * sw + cO * cw * ci;
    f.Q[2] = cw * si;
    f.N[0] = sO * si;
    f.N[1] = -cO * si;
    f.N[2] = ci;
    for (int k = 0; k < 3; ++k) {
        f.P[k].set_prec(prec);
        f.Q[k].set_prec(prec);
        f.N[k].set_prec(prec);
    }
    return f;
}

// Sets the default precision of GMP floats for its lifetime.
struct TDEFAULTPREC {
    mp_bitcnt_t OLD;
    explicit TDEFAULTPREC(mp_bitcnt_t p) : OLD(mpf_get_default_prec()) { mpf_set_default_prec(p); }
    ~TDEFAULTPREC() { mpf_set_default_prec(OLD); }
};

mpf_class DOT(const mpf_class *a, const mpf_class *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

} // namespace

std::vector<long double> SECPOINTTERMS(const TSECPOINT &P, int N)
{
    std::vector<long double> out;
    for (int n = 0; n <= N; ++n) {
        if (n <= 1) {
            out.push_back(n == 0 ? 1.0L : 0.0L);
            continue;
        }
        const mp_bitcnt_t prec = 256 + 16 * (mp_bitcnt_t)n;
        // gmpxx gives the temporaries of an expression the default precision: this one, here.
        const TDEFAULTPREC keep(prec);
        const TFRAMEF fi = FRAMEOF(P.I, P.OM, P.W, prec), fo = FRAMEOF(P.IO, P.OMO, P.WO, prec);
        const mpf_class e = FROMLD(P.E, prec), eo = FROMLD(P.EO, prec), alpha = FROMLD(P.ALPHA, prec);
        const mpf_class e2 = e * e;
        mpf_class rte(1 - e2, prec);
        rte = sqrt(rte);
        const mpf_class eu = e * DOT(fi.P, fo.P), ev = e * DOT(fi.P, fo.Q), ju = rte * DOT(fi.N, fo.P),
                        jv = rte * DOT(fi.N, fo.Q);
        // Powers 0 .. n of eu, ev, ju, jv, e', e^2.
        auto powers = [&](const mpf_class &x) {
            std::vector<mpf_class> p(n + 2, mpf_class(1, prec));
            for (int k = 1; k <= n + 1; ++k) p[k] = p[k - 1] * x;
            return p;
        };
        const auto peu = powers(eu), pev = powers(ev), pju = powers(ju), pjv = powers(jv), peo = powers(eo),
                   pe2 = powers(e2);
        // T[p][q] = sum_r C(n-1, r) e'^r <cos^(p+r) sin^q>, p, q <= n.
        std::vector<mpf_class> T((size_t)(n + 1) * (n + 1), mpf_class(0, prec));
        for (int p = 0; p <= n; ++p)
            for (int q = 0; q <= n; q += 2) {
                mpf_class s(0, prec);
                for (int r = (p % 2); r <= n - 1; r += 2)
                    s += mpf_class(BINOM(n - 1, r) * MOMENT(p + r, q), prec) * peo[r];
                T[(size_t)p * (n + 1) + q] = s;
            }
        mpf_class sum(0, prec);
        for (const TINNERTERM &h : INNERDEGREE(n)) {
            mpf_class m(0, prec);
            for (int i = 0; i <= h.A; ++i)
                for (int l = i % 2; l <= h.B; l += 2)
                    m += mpf_class(BINOM(h.A, i) * BINOM(h.B, l), prec) * peu[h.A - i] * pev[i] * pju[h.B - l] *
                         pjv[l] * T[(size_t)(h.A - i + h.B - l) * (n + 1) + (i + l)];
            sum += mpf_class(h.C, prec) * pe2[h.S] * m;
        }
        // alpha^n (1 - e'^2)^-(2n-1)/2
        mpf_class one_e(1 - eo * eo, prec), pre(1, prec);
        const mpf_class root = sqrt(one_e);
        for (int k = 0; k < n; ++k) pre *= alpha / one_e;
        pre *= root;
        out.push_back(TOLD(sum * pre));
    }
    return out;
}

long double SECTAILBOUND(const TSECPOINT &P, int N)
{
    const mp_bitcnt_t prec = 256;
    const TDEFAULTPREC keep(prec);
    const mpf_class alpha = FROMLD(P.ALPHA, prec), e = FROMLD(P.E, prec), eo = FROMLD(P.EO, prec);
    const mpf_class q = alpha * (1 + e) / (1 - eo);
    if (cmp(q, 1) >= 0) return -1.0L;
    mpf_class b(1, prec);
    for (int k = 0; k <= N; ++k) b *= q;
    b /= (1 - q) * (1 - eo);
    // Rounded to nearest, then up by two units of the last place: above the wide value's error.
    const long double r = TOLD(b);
    return nextafterl(nextafterl(r, INFINITY), INFINITY);
}
