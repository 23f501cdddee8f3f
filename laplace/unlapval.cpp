// Laplace coefficients and their derivatives in 80-bit precision, from the positive-term series.
#include "laplace/unlapval.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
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

// The product of a and b when b is already split (SPLIT(b) gave bh, bl): TWOPROD's operations.
TDD TWOPRODSPLIT(long double a, long double b, long double bh, long double bl)
{
    long double ah, al;
    SPLIT(a, ah, al);
    const long double p = a * b;
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

// The sums alpha^k D^k b_s^(j), k = 0 .. KMAX, into OUT; the number of terms summed. FAST and plain
// take the same terms with the same operations, so the same bits; FAST leaves out what cannot
// change them:
// - the weights (2n+j)!/(2n+j-k)! as 64-bit integers while they fit: MUL of exact integers gives the
//   product in H and +0 in L, as the integer path does;
// - the stop test only once its first condition can hold: for k = 0 the bound is T/(1 - R) with
//   0 < 1 - R <= 1, and a rounded quotient by at most 1 is at least T, so while
//   T > sum_0 2^-68 the full test fails whatever R is, and R (the divisions) is not needed;
// - alpha^2 split once, not at every term (SPLIT gives the same halves every time).
template <bool FAST>
long SUMSERIES(int TWOS, int J, long double ALPHA, int KMAX, long double *OUT)
{
    if (TWOS <= 0 || TWOS % 2 == 0) FAULT("LAPLACEDERIVS", "s = " + std::to_string(TWOS) + "/2 is not a positive half-integer");
    if (!(ALPHA >= 0 && ALPHA < 1)) FAULT("LAPLACEDERIVS", "alpha outside 0 <= alpha < 1");
    if (KMAX < 0 || KMAX > 64) FAULT("LAPLACEDERIVS", "derivative order outside 0..64");
    const long j = J < 0 ? -(long)J : J;
    for (int k = 0; k <= KMAX; ++k) OUT[k] = 0;
    if (ALPHA == 0) {
        // Only the first term: alpha^j, and alpha^k D^k of it is zero at alpha = 0 unless j = k = 0.
        if (j == 0) OUT[0] = 2;
        return 0;
    }
    // T_0 = 2 (s)_j / j! alpha^j.
    const TDD a2 = TWOPROD(ALPHA, ALPHA);
    long double a2h, a2l;
    SPLIT(a2.H, a2h, a2l);
    TDD t{2, 0};
    for (long i = 0; i < j; ++i) t = DIV(MUL(MUL(t, (long double)(TWOS + 2 * i)), ALPHA), (long double)(2 * (i + 1)));
    // alpha^j below the range of long double (j = 3000 at alpha = 0.01): so is every value, and a
    // sum of zeros would never meet the stop rule.
    if (t.H == 0) return 0;
    TDD sum[65];
    const long double s = TWOS / 2.0L;
    long N = 0;
    for (long n = 0;; ++n) {
        if (n > LAPLACEMAXTERMS) FAULT("LAPLACEDERIVS", "the series did not end within 10^8 terms");
        // Weights (2n+j)!/(2n+j-k)!, zero from k > 2n + j on, each made as its sum takes it (not
        // kept in memory: the stores of 80-bit numbers cost more than the arithmetic).
        const long e = 2 * n + j;
        if (FAST && e < ((long)1 << 16) && KMAX <= 4) {
            // e^4 < 2^64: every weight is an exact 64-bit integer.
            uint64_t W = 1;
            for (int k = 0; k <= KMAX; ++k) {
                if (k > 0) W = e - k + 1 > 0 ? W * (uint64_t)(e - k + 1) : 0;
                sum[k] = ADD(sum[k], MUL(t, TDD{(long double)W, 0}));
            }
        } else {
            TDD w{1, 0};
            for (int k = 0; k <= KMAX; ++k) {
                if (k > 0) w = MUL(w, (long double)(e - k + 1));
                sum[k] = ADD(sum[k], MUL(t, w));
            }
        }
        // The next term: t (2s + 2n)(2s + 2n + 2j) alpha^2 / (4 (n + 1)(n + 1 + j)).
        if (FAST) {
            TDD p = TWOPROD(t.H, (long double)((TWOS + 2 * n) * (long double)(TWOS + 2 * n + 2 * j)));
            p.L += t.L * (long double)((TWOS + 2 * n) * (long double)(TWOS + 2 * n + 2 * j));
            p = QUICKSUM(p.H, p.L);
            TDD q = TWOPRODSPLIT(p.H, a2.H, a2h, a2l);
            q.L += p.H * a2.L + p.L * a2.H;
            t = DIV(QUICKSUM(q.H, q.L), 4.0L * (n + 1) * (long double)(n + 1 + j));
        } else {
            t = DIV(MUL(MUL(t, (long double)((TWOS + 2 * n) * (long double)(TWOS + 2 * n + 2 * j))), a2),
                    4.0L * (n + 1) * (long double)(n + 1 + j));
        }
        N = n + 1;
        if (n < KMAX) continue;
        if (FAST && t.H > sum[0].H * 0x1p-68L) continue;
        // The ratio of the next weighted terms, and a bound of every later one: each factor below is
        // non-increasing in n.
        const long double f1 = std::max(1.0L, (s + n) / (n + 1)), f2 = std::max(1.0L, (s + n + j) / (n + 1 + j));
        long double fw = 1;
        for (int k = 0; k < KMAX; ++k) fw *= (long double)(e + 2 - k) / (long double)std::max(1L, e - k);
        const long double R = ALPHA * ALPHA * f1 * f2 * fw;
        // The tail from term n + 1 on is at most T_(n+1) (2n+j+2)!/(2n+j+2-k)! / (1 - R).
        if (R < 1) {
            bool done = true;
            long double ff = 1;
            for (int k = 0; k <= KMAX && done; ++k) {
                if (k > 0) ff *= (long double)(e + 2 - k + 1);
                done = sum[k].H > 0 && t.H * ff / (1 - R) <= sum[k].H * 0x1p-68L;
            }
            if (done) break;
        }
    }
    for (int k = 0; k <= KMAX; ++k) OUT[k] = sum[k].H + sum[k].L;
    return N;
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
    std::vector<long double> v((size_t)std::clamp(KMAX, 0, 64) + 1);
    SUMSERIES<true>(TWOS, J, ALPHA, KMAX, v.data());
    return v;
}

long LAPLACEDERIVSINTO(int TWOS, int J, long double ALPHA, int KMAX, long double *OUT)
{
    return SUMSERIES<true>(TWOS, J, ALPHA, KMAX, OUT);
}

long LAPLACEDERIVSPLAIN(int TWOS, int J, long double ALPHA, int KMAX, long double *OUT)
{
    return SUMSERIES<false>(TWOS, J, ALPHA, KMAX, OUT);
}

long double LAPLACEB(int TWOS, int J, long double ALPHA)
{
    long double v;
    SUMSERIES<true>(TWOS, J, ALPHA, 0, &v);
    return v;
}

long LAPLACETERMS(int TWOS, int J, long double ALPHA, int KMAX)
{
    std::vector<long double> v((size_t)std::clamp(KMAX, 0, 64) + 1);
    return SUMSERIES<true>(TWOS, J, ALPHA, KMAX, v.data());
}
