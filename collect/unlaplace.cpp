// Laplace coefficients as alpha-series, the classical low-order families, and the comparison.
#include "collect/unlaplace.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// The sum runs in steps of two from alpha^|J|, so entries below |J| and those of the other parity
// stay zero. For TWOS = 1 and J = 1 the loops give t = 1 at alpha^1, then 1 * (0.5 * 1.5) / (1 *
// 2) = 0.375 at alpha^3. The closed forms below are all built from these series.
std::vector<long double> LAPLACESERIES(int TWOS, int J, int NMAX)
{
    std::vector<long double> c(NMAX + 1, 0.0L);
    const int j = J < 0 ? -J : J;
    // The lowest power present is alpha^j, so a larger order has nothing to give up to NMAX and
    // the zero series is exact.
    if (j > NMAX) return c;
    const long double s = TWOS / 2.0L;
    // 2 (s)_j / j!, then each step k -> k + 1 multiplies by (s + k)(s + j + k) / ((k + 1)(j + 1 + k)).
    long double t = 2;
    for (int i = 0; i < j; ++i) t = t * (s + i) / (i + 1);
    for (int k = 0; j + 2 * k <= NMAX; ++k) {
        c[j + 2 * k] = t;
        // The cast makes the denominator a long double product, so it cannot overflow an int at
        // high degrees.
        t = t * ((s + k) * (s + j + k)) / ((long double)(k + 1) * (j + 1 + k));
    }
    return c;
}

namespace {

using TSER = std::vector<long double>;

// alpha^p D^p applied to a series: alpha^n -> n (n - 1) .. (n - p + 1) alpha^n.
TSER ADP(const TSER &b, int p)
{
    TSER r(b.size());
    for (size_t n = 0; n < b.size(); ++n) {
        long double f = 1;
        // A degree below p meets the factor n - n = 0 and vanishes, as a derivative requires; n =
        // 3, p = 2 gives 3 * 2 = 6. The conversion comes before the subtraction because an
        // unsigned n - i would wrap.
        for (int i = 0; i < p; ++i) f *= (long double)n - i;
        r[n] = f * b[n];
    }
    return r;
}

// alpha times a series, cut at the same length.
TSER TIMESALPHA(const TSER &b)
{
    TSER r(b.size(), 0.0L);
    // Entry n needs only entry n - 1, so the cut costs no accuracy up to the last degree.
    for (size_t n = 1; n < b.size(); ++n) r[n] = b[n - 1];
    return r;
}

// x a + y b + z c, term by term.
TSER COMB(long double x, const TSER &a, long double y, const TSER &b, long double z = 0, const TSER *c = nullptr)
{
    // The length is taken from a; b, and c when given, must be at least as long.
    TSER r(a.size());
    for (size_t n = 0; n < a.size(); ++n) r[n] = x * a[n] + y * b[n] + (c ? z * (*c)[n] : 0.0L);
    return r;
}


// "2 lambda' - lambda - varpi" from the multipliers.
std::string ARGTEXT(const TFAMKEY &K)
{
    static const char *const NAMES[NUMCLA] = {"lambda'", "lambda", "varpi'", "varpi", "Omega'", "Omega"};
    std::string s;
    for (int i = 0; i < NUMCLA; ++i) {
        int a = K.ARG[i];
        if (a == 0) continue;
        if (!s.empty()) s += a > 0 ? " + " : " - ";
        else if (a < 0) s += "-";
        int m = a < 0 ? -a : a;
        if (m != 1) s += std::to_string(m) + " ";
        s += NAMES[i];
    }
    return s;
}

std::string NAMEOF(const std::string &mono, const TFAMKEY &K)
{
    std::string a = ARGTEXT(K);
    // A family without an angle is named by its monomial alone, such as "e^2", and one without a
    // monomial by its cosine alone.
    return a.empty() ? mono : (mono.empty() ? "" : mono + " ") + "cos(" + a + ")";
}

} // namespace

TFAMKEY COSFAMKEY(std::initializer_list<int> pow, std::initializer_list<int> arg)
{
    // Entries that a short list leaves out stay zero; a list must not be longer than its array.
    TFAMKEY K{};
    int i = 0;
    for (int p : pow) K.POW[i++] = (int8_t)p;
    i = 0;
    for (int a : arg) K.ARG[i++] = (int16_t)a;
    K.FCS = 'C';
    // A cosine is even, so turning the argument to canonical sign changes no amplitude, and this
    // factor is dropped after the call.
    long double one = 1;
    CLACANON(K.ARG, one, 'C');
    return K;
}

// Families of one class must be added one after another, since VERIFYCLASSICAL opens a new result
// whenever the class changes.
std::vector<TCLASSICAL> CLASSICALFAMILIES(int JMAX, int NMAX)
{
    std::vector<TCLASSICAL> out;
    auto add = [&](const char *cls, const std::string &mono, const TFAMKEY &K, const TSER &c) {
        out.push_back({cls, NAMEOF(mono, K), K, c});
    };
    auto b = [&](int j) { return LAPLACESERIES(1, j, NMAX); };
    auto c = [&](int j) { return LAPLACESERIES(3, j, NMAX); };
    const TSER zero(NMAX + 1, 0.0L);

    TSER b0 = b(0);
    // b(0) starts with 2, so the half makes the constant term 1.
    add("zeroth order", "1", COSFAMKEY({0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}), COMB(0.5L, b0, 0, zero));
    for (int j = 1; j <= JMAX; ++j) add("zeroth order", "", COSFAMKEY({0, 0, 0, 0}, {j, -j, 0, 0, 0, 0}), b(j));
    // Here j and -j give different cosines because of the perihelion, so both signs are listed.
    // For j = 2, b(2) starts with 0.75 alpha^2, and the coefficient there is -2 * 0.75 - 0.5 * 2 *
    // 0.75 = -2.25.
    for (int j = -JMAX; j <= JMAX; ++j) {
        TSER bj = b(j);
        add("first order in e", "e", COSFAMKEY({1, 0, 0, 0}, {j, 1 - j, 0, -1, 0, 0}),
            COMB(-(long double)j, bj, -0.5L, ADP(bj, 1)));
    }
    for (int j = -JMAX; j <= JMAX; ++j) {
        TSER bj = b(j - 1);
        add("first order in e'", "e'", COSFAMKEY({0, 0, 1, 0}, {j, 1 - j, -1, 0, 0, 0}),
            COMB(-0.5L + j, bj, 0.5L, ADP(bj, 1)));
    }
    // At alpha^2, where b0 holds 0.5, this gives 0.25 * 2 * 0.5 + 0.125 * 2 * 0.5 = 0.375. The
    // same series serves e^2 and e'^2.
    TSER f2 = COMB(0.25L, ADP(b0, 1), 0.125L, ADP(b0, 2));
    add("second order secular", "e^2", COSFAMKEY({2, 0, 0, 0}, {0, 0, 0, 0, 0, 0}), f2);
    add("second order secular", "e'^2", COSFAMKEY({0, 0, 2, 0}, {0, 0, 0, 0, 0, 0}), f2);
    TSER b1 = b(1);
    TSER a1 = ADP(b1, 1), a2 = ADP(b1, 2);
    add("second order secular", "e e'", COSFAMKEY({1, 0, 1, 0}, {0, 0, 1, -1, 0, 0}), COMB(0.5L, b1, -0.5L, a1, -0.25L, &a2));
    // c(1) starts with 3 alpha, so this starts with 3 alpha^2, and the sigma^2 family with -1.5
    // alpha^2.
    TSER ac1 = TIMESALPHA(c(1));
    add("inclination secular", "sigma^2", COSFAMKEY({0, 2, 0, 0}, {0, 0, 0, 0, 0, 0}), COMB(-0.5L, ac1, 0, zero));
    add("inclination secular", "sigma'^2", COSFAMKEY({0, 0, 0, 2}, {0, 0, 0, 0, 0, 0}), COMB(-0.5L, ac1, 0, zero));
    add("inclination secular", "sigma sigma'", COSFAMKEY({0, 1, 0, 1}, {0, 0, 0, 0, 1, -1}), ac1);
    for (int j = -JMAX; j <= JMAX; ++j)
        add("inclination, 2 Omega", "sigma^2", COSFAMKEY({0, 2, 0, 0}, {j, 2 - j, 0, 0, 0, -2}),
            COMB(0.5L, TIMESALPHA(c(j - 1)), 0, zero));
    return out;
}

std::vector<TCLASDIFF> VERIFYCLASSICAL(const TCOLRUN &R)
{
    std::vector<TCLASDIFF> res;
    // Two orders past the degree take in every family whose series is not zero, even with the
    // shifted order j - 1. The outermost ones are zero throughout, so a collected amplitude there
    // shows up as a difference.
    for (const TCLASSICAL &C : CLASSICALFAMILIES(R.DEGREE + 2, R.DEGREE)) {
        if (res.empty() || res.back().CLASS != C.CLASS) {
            res.emplace_back();
            res.back().CLASS = C.CLASS;
        }
        TCLASDIFF &D = res.back();
        ++D.FAMILIES;
        auto it = R.FAMILIES.find(C.KEY);
        for (int n = 0; n <= R.DEGREE; ++n) {
            // At such a degree the run stops short of the family's power, so a missing amplitude
            // would mean nothing.
            if (R.FILES[n].ORDER < FAMPOWER(C.KEY)) continue;
            // A family or degree that the run does not hold counts as amplitude 0 and is still
            // compared, so a missing term fails if the classical value exceeds the tolerance.
            long double got = 0;
            if (it != R.FAMILIES.end()) {
                auto a = it->second.find(n);
                if (a != it->second.end()) got = a->second;
            }
            long double want = C.COEF[n];
            long double d = std::fabs(got - want);
            ++D.COEFS;
            // The strict comparison keeps the first of equal differences and leaves WORST empty
            // when all are 0.
            if (d > D.MAXDIFF) {
                D.MAXDIFF = d;
                D.WORST = C.NAME;
                D.WORSTN = n;
            }
            // The limit is absolute for small coefficients and relative for large ones: 1e-15 for
            // 0.375, 2.25e-15 for -2.25.
            if (d > TOLREL * std::fmax(1.0L, std::fabs(want))) {
                D.PASS = false;
                char t[96];
                std::snprintf(t, sizeof t, ", alpha^%d: collected %.17Le, classical %.17Le", n, got, want);
                D.FAILED.push_back(C.NAME + t);
            }
        }
    }
    return res;
}
