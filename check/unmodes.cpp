// The modes of disturb-check.
#include "check/unmodes.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "options/unoption.h"
#include "runtime/unexits.h"
#include "runtime/unshow.h"
#include "runtime/unthreads.h"
#include "check/untrunc.h"
#include "store/unallvar.h"
#include "text/untxtbyt.h"
#include "text/untxtrea.h"

void LOADFILES(std::vector<TCHKFILE> &FILES)
{
    // The files were given to the checker: what stops their reading is bad input.
    const INPUTFAULTS input;
    for (TCHKFILE &f : FILES) {
        // Each file read once, through the program's reader: what the head lines say and the terms
        // come from the same bytes.
        std::string why;
        size_t size = 0;
        const char *data = REATXTBYTES(f.PATH, size);
        if (!READHEADTEXT(f, data, size, why)) FAULT("READHEAD", why);
        int32_t M = 0;
        REATXTTEXT(data, size, f.PATH, M, ROWONE);
        f.T.assign(ROWONE.P, ROWONE.P + M);
    }
}

std::vector<TSHAPEFAULT> SHAPEFAULTS(const std::vector<TCHKFILE> &FILES, const TCHKOPTIONS &O)
{
    std::vector<TSHAPEFAULT> v;
    for (const TCHKFILE &f : FILES) {
        const int want = ORDEROF(O.ORDERS, (uint8_t)std::min(f.N, 255));
        if (f.ORDER != want) {
            v.push_back({f.NAME, "line 2 gives the order " + std::to_string(f.ORDER) + ", the table " +
                                     ORDERSTEXT(O.ORDERS) + " expects " + std::to_string(want) +
                                     " for degree " + std::to_string(f.N) +
                                     " (give the run's table with --orders)"});
            continue;
        }
        std::string k = KEYFAULT(f.PREFIX, f.N, f.ORDER, f.T.data(), (int32_t)f.T.size());
        if (k.empty()) k = CUTFAULT(f.PREFIX, f.N, f.T.data(), (int32_t)f.T.size(), O.CUT);
        if (!k.empty()) v.push_back({f.NAME, k});
    }
    return v;
}

// ---- The value test ----

// The progress line of one phase of the value test on a terminal: the share of its work done and the
// time left at the pace so far (tasks end on any thread; the line takes its own lock).
class TVALUEPROGRESS {
  public:
    TVALUEPROGRESS(const char *WHAT, long long TOTAL) : WHAT_(WHAT), TOTAL_(TOTAL > 0 ? TOTAL : 1) {}
    void ADD(long long WORK)
    {
        const long long done = DONE_ += WORK;
        if (!SHOWING()) return;
        const double share = (double)done / (double)TOTAL_;
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - START_).count();
        const double left = share > 0 ? secs * (1 - share) / share : 0;
        char t[160];
        if (left < 1)
            std::snprintf(t, sizeof t, "the value test, %s %.0f%% done, less than 1 s left", WHAT_, 100 * share);
        else
            std::snprintf(t, sizeof t, "the value test, %s %.0f%% done, about %.0f s left", WHAT_, 100 * share, left);
        SHOWWHAT(t);
    }

  private:
    const char *WHAT_;
    long long TOTAL_;
    std::atomic<long long> DONE_{0};
    std::chrono::steady_clock::time_point START_ = std::chrono::steady_clock::now();
};

// A set of points at one eps, with the truncation bound of every file at every point when the set is
// for a verdict (TAILS[k][i]: point k, file i), and the cut's allowance of every file there.
struct TPOINTSET {
    long double EPS;
    std::vector<TCHKPOINT> PTS;
    std::vector<std::vector<long double>> TAILS;
    std::vector<long double> CUTS;
};

// The terms near the cut in the chain before each file (CHAININPUT), for the allowances of both tests.
static std::vector<std::vector<long long>> CHAININPUTS(const std::vector<const TCHKFILE *> &files, long double CUT)
{
    std::vector<TNEARFILE> near;
    for (const TCHKFILE *f : files)
        near.push_back({f->PREFIX, f->N, NEARCUT(f->T.data(), (int32_t)f->T.size(), std::max(f->ORDER, 0), CUT)});
    std::vector<std::vector<long long>> in;
    for (const TCHKFILE *f : files) in.push_back(CHAININPUT(f->PREFIX, f->N, std::max(f->ORDER, 0), near));
    return in;
}

// The tolerance's pieces of set PS for a verdict: the truncation bounds, one task per point, and the
// cut's allowances.
static void BOUNDSET(const std::vector<const TCHKFILE *> &files, TPOINTSET &ps, const TCHKOPTIONS &O)
{
    std::vector<TCHKFUNC> funcs;
    for (const TCHKFILE *f : files) funcs.push_back({f->PREFIX, f->N, std::max(f->ORDER, 0)});
    ps.TAILS.assign(ps.PTS.size(), {});
    TVALUEPROGRESS shown("truncation bounds", (long long)ps.PTS.size());
    PARALLELTASKS((int)ps.PTS.size(), O.THREADS, [&](int k) {
        ps.TAILS[k] = TAILBOUNDS(ps.PTS[k], funcs);
        shown.ADD(1);
    });
    const auto in = CHAININPUTS(files, O.CUT);
    ps.CUTS.clear();
    for (size_t i = 0; i < files.size(); ++i)
        ps.CUTS.push_back(VALUECUT(files[i]->PREFIX, files[i]->N, std::max(files[i]->ORDER, 0), files[i]->T.data(),
                                   (int32_t)files[i]->T.size(), in[i], ps.EPS, O.ALPHA, O.CUT));
}

// Every file on every point set, one task per file and set.
static std::vector<std::vector<TVALUERESULT>> EVALUATE(const std::vector<const TCHKFILE *> &files,
                                                       const std::vector<TPOINTSET> &sets, const TCHKOPTIONS &O)
{
    std::vector<std::vector<TVALUERESULT>> res(files.size(), std::vector<TVALUERESULT>(sets.size()));
    // The largest files first, so that no thread is left with a large one at the end.
    std::vector<int> order(files.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = (int)i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return files[a]->T.size() > files[b]->T.size(); });
    const int ns = (int)sets.size();
    // The work of a task: its terms times its points.
    long long total = 0;
    for (const TCHKFILE *f : files)
        for (const TPOINTSET &ps : sets) total += (long long)f->T.size() * (long long)ps.PTS.size();
    TVALUEPROGRESS shown("series values", total);
    PARALLELTASKS((int)files.size() * ns, O.THREADS, [&](int task) {
        const size_t i = order[task / ns];
        const TCHKFILE &f = *files[i];
        const TPOINTSET &ps = sets[task % ns];
        TVALUERESULT &r = res[i][task % ns];
        std::vector<long double> tails;
        for (const std::vector<long double> &t : ps.TAILS) tails.push_back(t[i]);
        const bool puf = f.PREFIX == "puf";
        r.ERR = SERIESERR(f.PREFIX, f.N, f.T.data(), (int32_t)f.T.size(), ps.PTS, tails, ps.CUTS.empty() ? 0 : ps.CUTS[i],
                          puf ? &r.VAL : nullptr, puf ? &r.TOL : nullptr);
        shown.ADD((long long)f.T.size() * (long long)ps.PTS.size());
    });
    return res;
}

// The sum of puf00 .. pufK (K the last of an unbroken run from 00) against 1/Delta at the points of
// set j. Tolerance at each point: the tolerances of the files summed there, and the Legendre tail after K.
struct TSUMERR {
    int K;  // -1: no puf00, no sum
    long long TERMS;
    TCHKERR ERR;
};

static TSUMERR SUMERR(const std::vector<const TCHKFILE *> &files, const std::vector<std::vector<TVALUERESULT>> &res,
                      const TPOINTSET &ps, size_t j)
{
    std::vector<size_t> puf;
    for (size_t i = 0; i < files.size(); ++i)
        if (files[i]->PREFIX == "puf" && files[i]->N == (int)puf.size()) puf.push_back(i);
    TSUMERR s{(int)puf.size() - 1, 0, {}};
    if (puf.empty()) return s;
    const size_t np = ps.PTS.size();
    std::vector<long double> err(np), tol(np), x(np);
    long double round = 0;
    for (size_t k = 0; k < np; ++k) {
        // Summed in the order of the degrees, whatever thread computed each value.
        long double v = 0, t = 0;
        for (size_t i : puf) {
            v += res[i][j].VAL[k];
            t += res[i][j].TOL.empty() ? 0 : res[i][j].TOL[k];
        }
        const TCHKGEOM G = GEOMAT(ps.PTS[k]);
        x[k] = RECDISTANCE(G);
        err[k] = std::fabs(v - x[k]);
        tol[k] = t + LEGENDRETAIL(s.K, G);
    }
    for (size_t i : puf) {
        round += res[i][j].ERR.ROUND;
        s.TERMS += (long long)files[i]->T.size();
    }
    s.ERR = ERRFROMPOINTS(err, tol, x, round);
    return s;
}

// One line of the value test; the verdict of a bound not below the values names both.
static void PRINTROW(const char *name, long long terms, const TCHKERR &e)
{
    char v[96];
    if (VERDICTOF(e) == VERDICTUNDECIDED)
        std::snprintf(v, sizeof v, "cannot decide: bound %.3Le not below the values, up to %.3Le", e.MAXTOL, e.SCALE);
    std::printf("%-12s %7lld %11.3Le %11.3Le %11.3Le %9.2Le  %s\n", name, terms, e.ABSERR, e.RELERR, e.MAXTOL, e.RATIO,
                VERDICTOF(e) == VERDICTFAIL ? "FAIL" : VERDICTOF(e) == VERDICTPASS ? "pass" : v);
}

static std::vector<const TCHKFILE *> POINTERS(const std::vector<TCHKFILE> &FILES)
{
    std::vector<const TCHKFILE *> v;
    for (const TCHKFILE &f : FILES) v.push_back(&f);
    return v;
}

static void JOINVERDICT(TVERDICT &all, TVERDICT v)
{
    if (v == VERDICTFAIL || (v == VERDICTUNDECIDED && all == VERDICTPASS)) all = v;
}

TVERDICT VALUETEST(const std::vector<TCHKFILE> &FILES, const TCHKOPTIONS &O)
{
    const std::vector<const TCHKFILE *> files = POINTERS(FILES);
    std::vector<TPOINTSET> sets = {{O.EPS, CHKPOINTS(O.POINTS, O.SEED, O.EPS, O.ALPHA), {}, {}}};
    BOUNDSET(files, sets[0], O);
    const auto res = EVALUATE(files, sets, O);
    TVERDICT all = VERDICTPASS;
    std::printf("value test: %d points, eps %.3Lg, alpha %.3Lg, seed %llu; tolerance at each point: the truncation "
                "bound\nalong the ray through it, the cut's allowance, rounding; the largest of each over the points, "
                "and the\nlargest ratio of error to tolerance at one point\n\n",
                O.POINTS, O.EPS, O.ALPHA, (unsigned long long)O.SEED);
    std::printf("%-12s %7s %11s %11s %11s %9s  %s\n", "file", "terms", "abs.error", "rel.error", "tolerance", "ratio",
                "verdict");
    for (size_t i = 0; i < files.size(); ++i) {
        JOINVERDICT(all, VERDICTOF(res[i][0].ERR));
        PRINTROW(files[i]->NAME.c_str(), (long long)files[i]->T.size(), res[i][0].ERR);
    }
    const TSUMERR s = SUMERR(files, res, sets[0], 0);
    if (s.K >= 0) {
        char name[32];
        std::snprintf(name, sizeof name, "sum 00..%02d", s.K);
        std::printf("\nthe sum of the puf files against 1/Delta (tolerance: the files' and the Legendre tail after "
                    "degree %d)\n",
                    s.K);
        PRINTROW(name, s.TERMS, s.ERR);
        JOINVERDICT(all, VERDICTOF(s.ERR));
    } else {
        std::printf("\nno puf00.txt: the sum against 1/Delta is not checked\n");
    }
    return all;
}

// ---- The coefficient test ----

bool COEFFTEST(const std::vector<TCHKFILE> &FILES, const TCHKOPTIONS &O, std::vector<TCOEFFERR> *RESULTS)
{
    std::vector<TCHKFUNC> funcs;
    for (const TCHKFILE &f : FILES) funcs.push_back({f.PREFIX, f.N, std::max(f.ORDER, 0)});
    const std::vector<TCHKRAY> rays = CHKRAYS(O.RAYS, O.SEED);
    std::vector<std::vector<TTAYLOR>> tay(rays.size());
    PARALLELTASKS((int)rays.size(), O.THREADS, [&](int r) { tay[r] = EXACTPARTS(rays[r], funcs); });
    const auto in = CHAININPUTS(POINTERS(FILES), O.CUT);
    std::vector<TCOEFFERR> res(FILES.size());
    std::vector<int> order(FILES.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = (int)i;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return FILES[a].T.size() > FILES[b].T.size(); });
    PARALLELTASKS((int)FILES.size(), O.THREADS, [&](int task) {
        const size_t i = order[task];
        std::vector<const TTAYLOR *> t;
        for (size_t r = 0; r < rays.size(); ++r) t.push_back(&tay[r][i]);
        res[i] = COEFFERR(funcs[i], FILES[i].T.data(), (int32_t)FILES[i].T.size(), rays, t, O.CUT, in[i]);
    });
    std::printf("coefficient test: the part of each total power p along %d complex rays against the Taylor "
                "coefficient\nof the exact function (Cauchy integrals, a = a' = 1), cut %.3Lg; tolerance: Cauchy "
                "error, rounding,\nwhat the cut may remove; floor: the largest tolerance, the least change of a "
                "part that shows\n\n",
                O.RAYS, O.CUT);
    std::printf("%-12s %7s %5s %4s %11s %11s %9s %11s  %s\n", "file", "terms", "order", "p", "|S_p-F_p|", "tolerance",
                "ratio", "floor", "verdict");
    bool allpass = true;
    for (size_t i = 0; i < FILES.size(); ++i) {
        const TCOEFFERR &e = res[i];
        allpass = allpass && e.PASS;
        std::printf("%-12s %7lld %5d %4d %11.3Le %11.3Le %9.2Le %11.3Le  %s\n", FILES[i].NAME.c_str(),
                    (long long)FILES[i].T.size(), FILES[i].ORDER, e.WORSTP, e.ERR[e.WORSTP], e.TOL[e.WORSTP], e.RATIO,
                    e.FLOOR, e.PASS ? "pass" : ("FAIL at p = " + std::to_string(e.WORSTP)).c_str());
    }
    if (O.PARTS) {
        // Every part: the pieces of its tolerance, the largest Cauchy estimate over the rays.
        std::printf("\n%-12s %4s %11s %11s %11s %11s\n", "file", "p", "|S_p-F_p|", "Cauchy", "rounding", "cut");
        for (size_t i = 0; i < FILES.size(); ++i)
            for (int p = 0; p <= funcs[i].ORDER; ++p) {
                long double ce = 0;
                for (size_t r = 0; r < rays.size(); ++r) ce = std::max(ce, tay[r][i].ERR[p]);
                std::printf("%-12s %4d %11.3Le %11.3Le %11.3Le %11.3Le\n", FILES[i].NAME.c_str(), p, res[i].ERR[p], ce,
                            res[i].ROUND[p], res[i].CUT[p]);
            }
    }
    long double worst = 0;
    for (const TCOEFFERR &e : res) worst = std::max(worst, e.RATIO);
    std::printf("\nlargest ratio of error to tolerance: %.3Lg\n", worst);
    if (RESULTS) *RESULTS = res;
    return allpass;
}

// ---- The convergence mode ----

long double ORDEREPS(int N)
{
    // Large enough that the truncation error stands far above the rounding and the cut at eps/4, small
    // enough that the next degree does not yet lean on the ratio ((3n + 7) eps below 1 for the high degrees).
    // Above order 10 the error at 0.05 sinks to rounding: 0.3, the largest eps the default alpha allows.
    return N > 10 ? 0.3L : N >= 8 ? 0.2L : N >= 6 ? 0.1L : 0.04L;
}

bool CONVERGENCETEST(const std::vector<TCHKFILE> &FILES, const TCHKOPTIONS &O)
{
    // Each file at its own eps (the same for all with --eps), then at eps/2 and eps/4, on the same
    // points scaled.
    std::map<long double, std::vector<const TCHKFILE *>> byeps;
    for (const TCHKFILE &f : FILES) {
        long double e = O.EPSGIVEN ? O.EPS : ORDEREPS(f.ORDER);
        // r < r' at every point: an alpha that the high orders' eps would break keeps that of order 10.
        if (O.ALPHA * (1 + e) >= 1 - e) e = ORDEREPS(10);
        byeps[e].push_back(&f);
    }
    std::printf("\nobserved order of the truncation error: obs.1 = log2 err(eps)/err(eps/2), obs.2 = log2 "
                "err(eps/2)/err(eps/4);\nexpected: the truncation order + 1, and obs.2 within -0.6 .. +0.9 of "
                "it\n\n");
    std::printf("%-12s %5s %6s %11s %11s %11s %6s %6s  %s\n", "file", "order", "eps", "err(eps)", "err(eps/2)",
                "err(eps/4)", "obs.1", "obs.2", "verdict");
    std::map<std::string, std::string> lines;
    bool allpass = true;
    for (const auto &[e0, fs] : byeps) {
        std::vector<TPOINTSET> os;
        for (long double e : {e0, e0 / 2, e0 / 4}) os.push_back({e, CHKPOINTS(O.POINTS, O.SEED, e, O.ALPHA), {}, {}});
        const auto res = EVALUATE(fs, os, O);
        for (size_t i = 0; i < fs.size(); ++i) {
            const TCHKFILE &f = *fs[i];
            const int N = f.ORDER;
            const TCHKERR &a = res[i][0].ERR, &b = res[i][1].ERR, &c = res[i][2].ERR;
            const double o1 = OBSERVEDORDER(a.ABSERR, b.ABSERR), o2 = OBSERVEDORDER(b.ABSERR, c.ABSERR);
            const char *verdict;
            bool ok;
            if (a.ABSERR <= a.ROUND) {
                // Nothing left out: a series that is exact to rounding has no truncation order.
                verdict = "exact";
                ok = true;
            } else if (c.ABSERR <= 100 * c.ROUND && N > 10) {
                // Expected of a high order at any eps inside the convergence of the series.
                verdict = "not measured: rounding floor at eps/4 (the coefficient test covers it)";
                ok = true;
            } else if (c.ABSERR <= 100 * c.ROUND) {
                verdict = "FAIL (rounding floor at eps/4: raise --eps)";
                ok = false;
            } else {
                // The pair nearer the limit decides; the first shows how far the next degree still leans.
                ok = ORDERMATCHES(o2, N);
                verdict = ok ? "pass" : "FAIL";
            }
            allpass = allpass && ok;
            char l[256];
            std::snprintf(l, sizeof l, "%-12s %5d %6.3Lg %11.3Le %11.3Le %11.3Le %6.2f %6.2f  %s", f.NAME.c_str(), N, e0,
                          a.ABSERR, b.ABSERR, c.ABSERR, o1, o2, verdict);
            lines[f.NAME] = l;
        }
    }
    // Back in the order of the main table.
    for (const TCHKFILE &f : FILES) std::printf("%s\n", lines[f.NAME].c_str());
    return allpass;
}

// ---- The plot's curves ----

TPLOTCURVES PLOTCURVES(const std::vector<TCHKFILE> &FILES, const TCHKOPTIONS &O)
{
    // Only the puf files are drawn, on at most 50 points: a picture, not a verdict.
    std::vector<TPOINTSET> sets;
    for (int i = 0; i <= 10; ++i) {
        long double e = 1e-3L * std::pow(300.0L, i / 10.0L);
        sets.push_back({e, CHKPOINTS(std::min(O.POINTS, 50), O.SEED, e, O.ALPHA), {}, {}});
    }
    std::vector<const TCHKFILE *> puf;
    for (const TCHKFILE &f : FILES)
        if (f.PREFIX == "puf") puf.push_back(&f);
    const auto res = EVALUATE(puf, sets, O);
    TPLOTCURVES P;
    for (const TPOINTSET &ps : sets) P.EPS.push_back(ps.EPS);
    std::vector<long double> sum;
    for (size_t j = 0; j < sets.size(); ++j) {
        TSUMERR s = SUMERR(puf, res, sets[j], j);
        if (s.K < 0) break;
        sum.push_back(s.ERR.ABSERR);
    }
    if (sum.size() == sets.size()) P.CURVES.push_back({"sum of puf against 1/Delta", sum});
    for (int n : {0, 3, 7, 13, 27})
        for (size_t i = 0; i < puf.size(); ++i)
            if (puf[i]->N == n) {
                std::vector<long double> c;
                for (const TVALUERESULT &e : res[i]) c.push_back(e.ERR.ABSERR);
                P.CURVES.push_back({puf[i]->NAME, c});
            }
    return P;
}
