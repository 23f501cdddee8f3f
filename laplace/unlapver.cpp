// The closed forms' Taylor series against a collected Legendre run.
#include "laplace/unlapver.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <set>

#include "collect/uncolout.h"
#include "collect/unlaplace.h"
#include "laplace/unlapout.h"
#include "options/unoption.h"
#include "runtime/unfaults.h"
#include "runtime/unthreads.h"
#include "store/unrowpow.h"

// The tolerance for total power P: TOLREL itself up to P = 2, then ten times looser for each
// further power, so P = 5 gives 1000 TOLREL.
long double VERTOL(int P)
{
    long double t = TOLREL;
    for (int p = 3; p <= P; ++p) t *= 10;
    return t;
}

using TTAYLOR = std::vector<std::vector<std::vector<mpq_class>>>;

// Exact Taylor coefficients: t[i][nu][m] is the factor of alpha^m in b_(i+1/2)^(nu). Only m = nu,
// nu + 2, ... are filled; the other entries keep the rational's default of zero. For i = 0, nu = 1
// the first two are 1 (m = 1) and 3/8 (m = 3).
TTAYLOR LAPLACETAYLOR(int IMAX, int NUMAX, int DMAX)
{
    TTAYLOR t((size_t)IMAX + 1, std::vector<std::vector<mpq_class>>((size_t)NUMAX + 1,
                                                                    std::vector<mpq_class>((size_t)DMAX + 1)));
    for (int i = 0; i <= IMAX; ++i) {
        // An odd number over 2 is already in lowest terms, as GMP's rational arithmetic requires,
        // so no canonicalize() is needed.
        const mpq_class s(2 * i + 1, 2);
        // A series with nu > DMAX starts above the last degree kept, so its row stays zero.
        for (int nu = 0; nu <= NUMAX && nu <= DMAX; ++nu) {
            // 2 (s)_nu / nu!, then n -> n + 1 by (s + n)(s + nu + n) / ((n + 1)(nu + 1 + n)).
            mpq_class c = 2;
            for (int k = 0; k < nu; ++k) c = c * (s + k) / (k + 1);
            for (int n = 0; nu + 2 * n <= DMAX; ++n) {
                t[(size_t)i][(size_t)nu][(size_t)(nu + 2 * n)] = c;
                c = c * (s + n) * (s + nu + n) / ((n + 1) * (nu + 1 + n));
            }
        }
    }
    return t;
}

// Expands F(j) at j = J into exact coefficients of alpha^0 .. alpha^DMAX, leaving out indirect
// terms. Neighbouring terms with equal I, Q and K differ only in their power of j, so they are
// summed to one factor c before the series is walked. Equal triples that were not adjacent would
// still add up correctly, at the cost of another walk.
std::vector<mpq_class> FORMTAYLOR(const TFORM &F, int J, const TTAYLOR &T, int DMAX)
{
    std::vector<mpq_class> r((size_t)DMAX + 1);
    size_t a = 0;
    mpq_class c, x;
    mpz_class ff;
    while (a < F.T.size()) {
        // One (I, Q, K): the polynomial in j at J, then alpha^I alpha^K D^K b.
        const TLAPTERM &h = F.T[a];
        c = 0;
        size_t b = a;
        for (; b < F.T.size() && F.T[b].I == h.I && F.T[b].Q == h.Q && F.T[b].K == h.K; ++b) {
            mpz_class jp;
            // The GMP call takes an unsigned base, so the sign is put back for odd powers. It
            // gives 0^0 = 1, which keeps the constant term of the polynomial at J = 0.
            mpz_ui_pow_ui(jp.get_mpz_t(), (unsigned long)std::abs(J), (unsigned long)F.T[b].P);
            if (J < 0 && F.T[b].P % 2) jp = -jp;
            c += F.T[b].C * jp;
        }
        a = b;
        if (sgn(c) == 0) continue;
        const int nu = std::abs(J + h.Q);
        if ((size_t)h.I >= T.size() || (size_t)nu >= T[(size_t)h.I].size()) continue;
        for (int m = nu; h.I + m <= DMAX; m += 2) {
            // Differentiating alpha^m more than m times gives zero.
            if (m < h.K) continue;
            // (m)!/(m - K)!
            ff = 1;
            // alpha^K D^K alpha^m = m (m - 1) ... (m - K + 1) alpha^m: K = 2, m = 3 gives the
            // factor 6, and with I = 1 the product lands in r[4].
            for (int k = 0; k < h.K; ++k) ff *= m - k;
            x = c * T[(size_t)h.I][(size_t)nu][(size_t)m];
            x *= ff;
            r[(size_t)(h.I + m)] += x;
        }
    }
    return r;
}

namespace {

// What the workers share. R, FS and T are only read; NEXT hands out the forms without the lock;
// LOCK guards RES, FAILS and SEEN while a worker merges its own results.
struct TVCTX {
    const TCOLRUN *R;
    const std::vector<TFORM> *FS;
    const TTAYLOR *T;
    int DMAX, JR;
    std::atomic<size_t> NEXT{0};
    std::mutex LOCK;
    std::vector<TVERPOWER> *RES;
    std::set<std::string> *FAILS;
    // Keys of the run's families that some form has met; the rest are checked against zero
    // afterwards.
    std::set<TFAMKEY, TFAMORDER> *SEEN;
};

// The failures shown: the first 20 in name order, whatever the threads found first.
constexpr size_t FAILSSHOWN = 20;

// Adds a text and drops the last in order once there are too many. A text dropped by one worker
// has FAILSSHOWN smaller ones in that worker's set, so it could not be among the first of the
// merged set either.
void KEEPFAIL(std::set<std::string> &fails, const std::string &text)
{
    fails.insert(text);
    if (fails.size() > FAILSSHOWN) fails.erase(std::prev(fails.end()));
}

// Books one compared coefficient. Equal differences go to the smaller name, and a difference of
// zero leaves WORST empty. FAILED counts every failure, including those whose text KEEPFAIL drops.
void NOTE(TVERPOWER &P, long double rel, bool fail, const std::string &where, std::set<std::string> *fails,
          const std::string &text)
{
    ++P.COEFS;
    if (rel > P.MAXREL || (rel == P.MAXREL && rel > 0 && where < P.WORST)) {
        P.MAXREL = rel;
        P.WORST = where;
    }
    if (fail) {
        ++P.FAILED;
        KEEPFAIL(*fails, text);
    }
}

// One form: every j whose family reaches the run's degrees.
void VERIFYFORM(TVCTX &c, const TFORM &F, std::vector<TVERPOWER> &res, std::set<std::string> &fails,
                std::vector<TFAMKEY> &seen)
{
    const int power = F.S.POW[0] + F.S.POW[1] + F.S.POW[2] + F.S.POW[3];
    const bool zero = SHAPEZERO(F.S);
    // For the zero shape, j and -j give the same cosine, so only j >= 0 is visited and the values
    // for j > 0 are doubled below.
    for (int j = zero ? 0 : -c.JR; j <= c.JR; ++j) {
        std::vector<mpq_class> ex = FORMTAYLOR(F, j, *c.T, c.DMAX);
        TFAMKEY key;
        for (int i = 0; i < NUMPOW; ++i) key.POW[i] = (int8_t)F.S.POW[i];
        const int arg[NUMCLA] = {j, SHAPEK(F.S) - j, F.S.J[0], F.S.J[1], F.S.J[2], F.S.J[3]};
        for (int i = 0; i < NUMCLA; ++i) key.ARG[i] = NARROW<int16_t>(arg[i], "int16", TSRCLOC::current());
        key.FCS = 'C';
        long double one = 1;
        // The key must be in canonical sign before the lookup. What comes back in one is not used:
        // a cosine does not change when its argument changes sign.
        CLACANON(key.ARG, one, 'C');
        auto it = c.R->FAMILIES.find(key);
        const TFAMILY *run = it == c.R->FAMILIES.end() ? nullptr : &it->second;
        bool any = run != nullptr;
        // A family missing from the run is still compared if the closed form has a nonzero
        // coefficient, so lost terms are found as well as wrong ones.
        for (int d = 0; d <= c.DMAX && !any; ++d) any = sgn(ex[(size_t)d]) != 0;
        if (!any) continue;
        // Recorded even if the comparison then fails, so that the last pass of VERIFYRUN does not
        // report the family again.
        if (run) seen.push_back(key);
        TVERPOWER &P = res[(size_t)power];
        ++P.FAMILIES;
        // The family's scale: its largest coefficient among the degrees compared.
        long double scale = 1;
        // Starting from 1 makes the test absolute for small families and relative for large ones:
        // with a largest coefficient of 250, a difference of 0.001 counts as 4e-6.
        for (int d = 0; d <= c.DMAX; ++d)
            if (ORDEROF(c.R->ORDERS, (uint8_t)d) >= power)
                scale = std::max(scale, std::fabs(QTOLD(ex[(size_t)d])) * (zero && j != 0 ? 2 : 1));
        for (int d = 0; d <= c.DMAX; ++d) {
            if (ORDEROF(c.R->ORDERS, (uint8_t)d) < power) {
                // The run holds no such degree; one it holds anyway is a term beyond its order.
                if (run && run->count(d)) NOTE(P, 1, true, "", &fails, FAMNAME(key, true) + ", alpha^" + std::to_string(d) + ": a degree beyond the run's order");
                continue;
            }
            mpq_class e = ex[(size_t)d];
            // Doubled while still rational, so the closed form is rounded only once, in QTOLD.
            if (zero && j != 0) e *= 2;
            const long double xe = QTOLD(e);
            long double xr = 0;
            if (run) {
                auto a = run->find(d);
                if (a != run->end()) xr = a->second;
            }
            // Zero on both sides is not counted, unless the run holds an explicit entry for this
            // degree.
            if (xe == 0 && xr == 0 && (!run || !run->count(d))) continue;
            const long double rel = std::fabs(xr - xe) / scale;
            char b[160];
            std::snprintf(b, sizeof b, ", alpha^%d: run %.19Lg, closed form %.19Lg", d, xr, xe);
            // The negated comparison makes a NaN difference a failure too.
            NOTE(P, rel, !(rel <= VERTOL(power)), FAMNAME(key, true) + ", alpha^" + std::to_string(d), &fails,
                 FAMNAME(key, true) + b);
        }
    }
}

} // namespace

// Compares every form with the run on several threads, then checks the families no form reached.
// The result has one entry per total power; FAILS is replaced by the kept failure texts in sorted
// order.
std::vector<TVERPOWER> VERIFYRUN(const TCOLRUN &R, std::vector<std::string> &FAILS)
{
    int maxorder = 0;
    for (const TORDERITEM &o : R.ORDERS) maxorder = std::max(maxorder, (int)o.ORDER);
    // The families' own powers count too, so forms are also built for a family above the listed
    // orders.
    for (const auto &[k, f] : R.FAMILIES) maxorder = std::max(maxorder, FAMPOWER(k));
    const int dmax = R.DEGREE;
    const std::vector<TFORM> fs = ALLFORMS(maxorder);
    int qmax = 0;
    for (const TFORM &F : fs)
        for (const TLAPTERM &x : F.T) qmax = std::max(qmax, std::abs(x.Q));
    const TTAYLOR t = LAPLACETAYLOR(maxorder / 2, dmax, dmax);
    std::vector<TVERPOWER> res((size_t)maxorder + 1);
    for (int p = 0; p <= maxorder; ++p) res[(size_t)p].POWER = p;
    std::set<TFAMKEY, TFAMORDER> seen;
    std::set<std::string> fails;
    // The j range dmax + qmax is wide enough: beyond it |j + Q| > dmax, so each series starts
    // above the last degree. With dmax = 10 and qmax = 3, j = 14 and Q = -3 give nu = 11.
    TVCTX c{&R, &fs, &t, dmax, dmax + qmax, {0}, {}, &res, &fails, &seen};
    // The context points at locals of this function, so all workers must have finished when
    // RUNTASKS returns; the code after it reads seen and res without the lock.
    RUNTASKS(
        THREADCOUNT,
        [](void *P, int) {
            TVCTX &c = *static_cast<TVCTX *>(P);
            std::vector<TVERPOWER> res(c.RES->size());
            std::set<std::string> fails;
            std::vector<TFAMKEY> seen;
            for (;;) {
                const size_t k = c.NEXT.fetch_add(1);
                if (k >= c.FS->size()) break;
                // Forms are taken from the end of the list: of 10 forms, k = 0 gets number 9. The
                // order does not affect the report.
                VERIFYFORM(c, (*c.FS)[c.FS->size() - 1 - k], res, fails, seen);
            }
            // Each worker merges once, after its last form, so the comparisons themselves run
            // without locking.
            std::lock_guard<std::mutex> g(c.LOCK);
            for (size_t p = 0; p < res.size(); ++p) {
                TVERPOWER &a = (*c.RES)[p];
                const TVERPOWER &b = res[p];
                a.FAMILIES += b.FAMILIES;
                a.COEFS += b.COEFS;
                a.FAILED += b.FAILED;
                // The worst place: the larger difference, the first in name order between equals, so
                // that the report does not depend on the threads.
                if (b.MAXREL > a.MAXREL || (b.MAXREL == a.MAXREL && !b.WORST.empty() && (a.WORST.empty() || b.WORST < a.WORST))) {
                    a.MAXREL = b.MAXREL;
                    a.WORST = b.WORST;
                }
            }
            for (const std::string &f : fails) KEEPFAIL(*c.FAILS, f);
            c.SEEN->insert(seen.begin(), seen.end());
        },
        &c);
    // Families of the run that no form gives: each amplitude must be zero to the tolerance.
    for (const auto &[k, fam] : R.FAMILIES) {
        if (seen.count(k)) continue;
        const int p = FAMPOWER(k);
        if (p >= (int)res.size()) res.resize((size_t)p + 1);
        TVERPOWER &P = res[(size_t)p];
        P.POWER = p;
        ++P.FAMILIES;
        for (const auto &[d, a] : fam) {
            // The expected value is zero and there is no closed form to scale by, so the amplitude
            // itself is the difference.
            const long double rel = std::fabs(a);
            char b[160];
            std::snprintf(b, sizeof b, ", alpha^%d: run %.19Lg, no closed form", d, a);
            NOTE(P, rel, !(rel <= VERTOL(p)), FAMNAME(k, true) + ", alpha^" + std::to_string(d), &fails,
                 FAMNAME(k, true) + b);
        }
    }
    FAILS.assign(fails.begin(), fails.end());
    return res;
}

// Collects the run in DIR, converts it with SIGMARUN to the variables of the closed forms,
// compares, and writes the report to TEXT. Returns true only if no coefficient failed; the cut is
// reported but does not change the verdict.
bool VERIFYAGAINST(const std::string &DIR, std::string &TEXT)
{
    const std::string cut = FOLDERRUN(DIR);
    TCOLRUN S, G;
    COLLECTRUN(DIR, S);
    SIGMARUN(S, G);
    std::vector<std::string> fails;
    const std::vector<TVERPOWER> res = VERIFYRUN(G, fails);
    TEXT = "disturb-laplace --verify-against " + DIR + ": degree " + std::to_string(G.DEGREE) + ", orders " +
           ORDERSTEXT(G.ORDERS) + ", in e, sigma, e', sigma'\n";
    long double c = 0;
    std::string why;
    if (cut.empty()) TEXT += "cut: unknown (the folder has no run record); a cut removes real terms, which show as missing\n";
    else if (READDECIMAL(cut, c, why) && c == 0) TEXT += "cut: 0 (run record)\n";
    else TEXT += "cut: " + cut + " (run record): it removes real terms, which show as missing; make the run with --cut 0\n";
    char line[512];
    TEXT += "each coefficient of alpha^n: |run - closed form| <= tolerance x max(1, the family's largest |closed form|)\n\n";
    std::snprintf(line, sizeof line, "%5s %9s %9s %7s %9s %11s  %s\n", "power", "families", "coefs", "failed",
                  "tolerance", "max.diff", "where");
    TEXT += line;
    long long failed = 0;
    for (const TVERPOWER &P : res) {
        std::snprintf(line, sizeof line, "%5d %9lld %9lld %7lld %9.0Le %11.3Le  %s\n", P.POWER, P.FAMILIES, P.COEFS,
                      P.FAILED, VERTOL(P.POWER), P.MAXREL, P.WORST.empty() ? "-" : P.WORST.c_str());
        TEXT += line;
        // The verdict rests on these totals, since the list of texts is capped.
        failed += P.FAILED;
    }
    for (const std::string &f : fails) TEXT += "  differs: " + f + "\n";
    TEXT += failed == 0 ? "\nevery coefficient agrees\n" : "\nsome coefficients DIFFER\n";
    return failed == 0;
}
