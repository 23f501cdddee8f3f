// Laplace coefficients and their derivatives in 80-bit precision, from the positive-term series.
#include "laplace/unlapval.h"

#include <cmath>
#include <string>

#include "runtime/unfaults.h"

namespace {

// An unevaluated sum H + L, |L| <= ulp(H)/2.
struct TDD {
    long double H = 0, L = 0;
};

TDD QUICKSUM(long double a, long double b)
{
    const long double s = a + b;
    return {s, b - (s - a)};
}

TDD TWOSUM(long double a, long double b)
{
    const long double s = a + b, bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// Veltkamp's split of a 64-bit mantissa into two halves of 32 bits.
void SPLIT(long double a, long double &hi, long double &lo)
{
    const long double c = 4294967297.0L * a;  // 2^32 + 1
    hi = c - (c - a);
    lo = a - hi;
}

TDD TWOPROD(long double a, long double b)
{
    long double ah, al, bh, bl;
    SPLIT(a, ah, al);
    SPLIT(b, bh, bl);
    const long double p = a * b;
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

TDD ADD(TDD a, TDD b)
{
    TDD s = TWOSUM(a.H, b.H);
    s.L += a.L + b.L;
    return QUICKSUM(s.H, s.L);
}

TDD MUL(TDD a, TDD b)
{
    TDD p = TWOPROD(a.H, b.H);
    p.L += a.H * b.L + a.L * b.H;
    return QUICKSUM(p.H, p.L);
}

TDD MUL(TDD a, long double b)
{
    TDD p = TWOPROD(a.H, b);
    p.L += a.L * b;
    return QUICKSUM(p.H, p.L);
}

TDD DIV(TDD a, long double b)
{
    const long double q1 = a.H / b;
    const TDD p = TWOPROD(q1, b);
    const long double r = ((a.H - p.H) - p.L) + a.L;
    return QUICKSUM(q1, r / b);
}

struct TSERIES {
    std::vector<long double> V;
    long N = 0;
};

TSERIES SUMSERIES(int TWOS, int J, long double ALPHA, int KMAX)
{
    if (TWOS <= 0 || TWOS % 2 == 0) FAULT("LAPLACEDERIVS", "s = " + std::to_string(TWOS) + "/2 is not a positive half-integer");
    if (!(ALPHA >= 0 && ALPHA < 1)) FAULT("LAPLACEDERIVS", "alpha outside 0 <= alpha < 1");
    if (KMAX < 0 || KMAX > 64) FAULT("LAPLACEDERIVS", "derivative order outside 0..64");
    const long j = J < 0 ? -(long)J : J;
    TSERIES r;
    r.V.assign((size_t)KMAX + 1, 0.0L);
    if (ALPHA == 0) {
        // Only the first term: alpha^j, and alpha^k D^k of it is zero at alpha = 0 unless j = k = 0.
        if (j == 0) r.V[0] = 2;
        return r;
    }
    // T_0 = 2 (s)_j / j! alpha^j.
    const TDD a2 = TWOPROD(ALPHA, ALPHA);
    TDD t{2, 0};
    for (long i = 0; i < j; ++i) t = DIV(MUL(MUL(t, (long double)(TWOS + 2 * i)), ALPHA), (long double)(2 * (i + 1)));
    // alpha^j below the range of long double (j = 3000 at alpha = 0.01): so is every value, and a
    // sum of zeros would never meet the stop rule.
    if (t.H == 0) return r;
    std::vector<TDD> sum((size_t)KMAX + 1), w((size_t)KMAX + 1);
    const long double s = TWOS / 2.0L;
    for (long n = 0;; ++n) {
        if (n > LAPLACEMAXTERMS) FAULT("LAPLACEDERIVS", "the series did not end within 10^8 terms");
        // Weights (2n+j)!/(2n+j-k)!, zero from k > 2n + j on.
        const long e = 2 * n + j;
        w[0] = {1, 0};
        for (int k = 1; k <= KMAX; ++k) w[(size_t)k] = MUL(w[(size_t)k - 1], (long double)(e - k + 1));
        for (int k = 0; k <= KMAX; ++k) sum[(size_t)k] = ADD(sum[(size_t)k], MUL(t, w[(size_t)k]));
        // The ratio of the next weighted terms, and a bound of every later one: each factor below is
        // non-increasing in n.
        const long double f1 = std::max(1.0L, (s + n) / (n + 1)), f2 = std::max(1.0L, (s + n + j) / (n + 1 + j));
        long double fw = 1;
        for (int k = 0; k < KMAX; ++k) fw *= (long double)(e + 2 - k) / (long double)std::max(1L, e - k);
        const long double R = ALPHA * ALPHA * f1 * f2 * fw;
        t = DIV(MUL(MUL(t, (long double)((TWOS + 2 * n) * (long double)(TWOS + 2 * n + 2 * j))), a2),
                4.0L * (n + 1) * (long double)(n + 1 + j));
        r.N = n + 1;
        // The tail from term n + 1 on is at most T_(n+1) (2n+j+2)!/(2n+j+2-k)! / (1 - R).
        if (R < 1 && n >= KMAX) {
            bool done = true;
            long double ff = 1;
            for (int k = 0; k <= KMAX && done; ++k) {
                if (k > 0) ff *= (long double)(e + 2 - k + 1);
                done = sum[(size_t)k].H > 0 && t.H * ff / (1 - R) <= sum[(size_t)k].H * 0x1p-68L;
            }
            if (done) break;
        }
    }
    for (int k = 0; k <= KMAX; ++k) r.V[(size_t)k] = sum[(size_t)k].H + sum[(size_t)k].L;
    return r;
}

} // namespace

namespace {

// The tail rule's margin for b_(1/2)^(0) after term N at alpha, in logarithms: positive while the rule
// cannot hold yet; falls with N and rises with alpha.
long double RULEMARGIN(long double N, long double ALPHA)
{
    const long double pi = 3.14159265358979323846L, l1 = std::log1p(-ALPHA * ALPHA);
    return (2 * N + 2) * std::log(ALPHA) - std::log(pi * (N + 2)) - l1 + 68 * std::log(2.0L) - std::log1p(-l1 / pi);
}

} // namespace

long LAPLACEFEWESTTERMS(long double ALPHA)
{
    if (!(ALPHA > 0 && ALPHA < 1)) FAULT("LAPLACEFEWESTTERMS", "alpha outside 0 < alpha < 1");
    // The rule is checked after term n, with n + 1 terms summed.
    long lo = 0, hi = 1;
    while (RULEMARGIN((long double)hi, ALPHA) > 0) {
        lo = hi;
        if (hi > LAPLACEMAXTERMS) return hi + 1;
        hi *= 2;
    }
    while (hi - lo > 1) {
        const long mid = lo + (hi - lo) / 2;
        (RULEMARGIN((long double)mid, ALPHA) > 0 ? lo : hi) = mid;
    }
    return (RULEMARGIN((long double)lo, ALPHA) > 0 ? hi : lo) + 1;
}

long double LAPLACEALPHAMAX()
{
    static const long double bound = [] {
        long double lo = 0.5L, hi = 1;
        for (int it = 0; it < 200; ++it) {
            const long double mid = lo + (hi - lo) / 2;
            if (mid <= lo || mid >= hi) break;
            (RULEMARGIN((long double)LAPLACEMAXTERMS, mid) <= 0 ? lo : hi) = mid;
        }
        return lo;
    }();
    return bound;
}

std::vector<long double> LAPLACEDERIVS(int TWOS, int J, long double ALPHA, int KMAX)
{
    return SUMSERIES(TWOS, J, ALPHA, KMAX).V;
}

long double LAPLACEB(int TWOS, int J, long double ALPHA)
{
    return SUMSERIES(TWOS, J, ALPHA, 0).V[0];
}

long LAPLACETERMS(int TWOS, int J, long double ALPHA, int KMAX)
{
    return SUMSERIES(TWOS, J, ALPHA, KMAX).N;
}
