// disturb-check: evaluates the series files of a run at many points and compares them with the
// functions they expand, computed directly from Kepler's equation and the geometry of the two orbits.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

#include "check/uncheck.h"
#include "store/unallvar.h"
#include "store/unfaults.h"
#include "store/unrowini.h"
#include "text/unrowtxt.h"

extern char **environ;

static constexpr int BADSTATUS = 2;

static const char USAGELINE[] =
    "usage: disturb-check [--eps X] [--alpha X] [--points N] [--seed N] [--order] [--plot FILE.png] DIR";

static const char HELPTEXT[] =
    "usage: disturb-check [--eps X] [--alpha X] [--points N] [--seed N] [--order] [--plot FILE.png] DIR\n"
    "\n"
    "Evaluates every pecNN.txt, polNN.txt and pufNN.txt in DIR at random points and compares each\n"
    "with the function it expands, (1/r')(r/r')^n, P_n(cos H) and their product, computed directly\n"
    "from Kepler's equation and the two orbits; then the sum of the puf files with 1/Delta.\n"
    "\n"
    "  --eps X      size of e, s, e', s' (each drawn in [X/2, X]); default 0.01\n"
    "  --alpha X    a, with a' = 1; default 0.5\n"
    "  --points N   number of points; default 200\n"
    "  --seed N     seed of the points; default 1\n"
    "  --order      also measure the order of the truncation error at X, X/2, X/4\n"
    "               (default X for this mode: 0.2 for the orders 10 and 8, 0.05 for 6 and 4)\n"
    "  --plot F     draw the error of the sum and of a few puf files against eps, 0.001 to 0.3,\n"
    "               into the PNG file F (needs gnuplot on PATH; at most 50 points)\n"
    "\n"
    "Exit status: 0 when every check passes, 1 when one fails, 2 for bad arguments, a bad file or\n"
    "a plot that cannot be drawn.\n";

// A bad file ends the check with status 2, told apart from a failed comparison (status 1).
static void CHECKFAULT(const std::string &text)
{
    std::fflush(stdout);
    std::string t = text.rfind("disturb: ", 0) == 0 ? text.substr(9) : text;
    std::fprintf(stderr, "disturb-check: %s\n", t.c_str());
    std::_Exit(BADSTATUS);
}

[[noreturn]] static void BADARG(const std::string &what)
{
    std::fprintf(stderr, "disturb-check: %s\n%s\n", what.c_str(), USAGELINE);
    std::exit(BADSTATUS);
}

static long double NUMBERARG(const char *opt, const char *v, long double lo, long double hi)
{
    char *end = nullptr;
    errno = 0;
    long double x = std::strtold(v, &end);
    if (end == v || *end != 0 || errno != 0 || !std::isfinite(x) || x < lo || x > hi)
        BADARG(std::string(opt) + " wants a number in " + std::to_string((double)lo) + ".." +
               std::to_string((double)hi) + ", not '" + v + "'");
    return x;
}

static unsigned long long WHOLEARG(const char *opt, const char *v, unsigned long long lo, unsigned long long hi)
{
    char *end = nullptr;
    errno = 0;
    if (*v < '0' || *v > '9') BADARG(std::string(opt) + " wants a whole number, not '" + v + "'");
    unsigned long long x = std::strtoull(v, &end, 10);
    if (*end != 0 || errno != 0 || x < lo || x > hi)
        BADARG(std::string(opt) + " wants a whole number in " + std::to_string(lo) + ".." + std::to_string(hi) +
               ", not '" + v + "'");
    return x;
}

// One series file of the folder.
struct TFILE {
    std::string PREFIX, NAME, PATH;
    int N;
};

// The series files of DIR by prefix and degree, pec first, then pol, then puf.
static std::vector<TFILE> FINDFILES(const std::string &dir)
{
    std::vector<TFILE> found;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) BADARG("cannot read the folder '" + dir + "': " + ec.message());
    for (const auto &d : it) {
        std::string name = d.path().filename().string();
        for (const char *p : {"pec", "pol", "puf"}) {
            if (name.size() < 9 || name.size() > 10 || name.compare(0, 3, p) != 0) continue;
            if (name.compare(name.size() - 4, 4, ".txt") != 0) continue;
            std::string digits = name.substr(3, name.size() - 7);
            if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
            int n = std::stoi(digits);
            // The writer's names: two digits below 100, three from 100 to 255.
            if ((digits.size() == 3) != (n >= 100) || n > 255) continue;
            found.push_back({p, name, d.path().string(), n});
        }
    }
    auto rank = [](const std::string &p) { return p == "pec" ? 0 : p == "pol" ? 1 : 2; };
    std::sort(found.begin(), found.end(), [&](const TFILE &a, const TFILE &b) {
        return rank(a.PREFIX) != rank(b.PREFIX) ? rank(a.PREFIX) < rank(b.PREFIX) : a.N < b.N;
    });
    return found;
}

// The errors of one file at each eps of a check.
struct TRESULT {
    TFILE F;
    int32_t M;
    std::vector<TCHKERR> ERR;                   // one per eps
    std::vector<std::vector<long double>> VAL;  // series values at the points, one list per eps (puf only)
};

// A set of points at one eps.
struct TPOINTSET {
    long double EPS;
    std::vector<TCHKPOINT> PTS;
};

// Every file evaluated on every point set; one file in the buffer at a time.
static std::vector<TRESULT> EVALUATE(const std::vector<TFILE> &files, const std::vector<TPOINTSET> &sets,
                                     long double alpha, TROWPTR &buf)
{
    std::vector<TRESULT> res;
    for (const TFILE &f : files) {
        int32_t M = 0;
        REATXTFILE(f.PATH, M, buf);
        TRESULT r{f, M, {}, {}};
        for (const TPOINTSET &ps : sets) {
            std::vector<long double> vals;
            r.ERR.push_back(SERIESERR(f.PREFIX, f.N, M, buf, ps.PTS, ps.EPS, alpha, f.PREFIX == "puf" ? &vals : nullptr));
            r.VAL.push_back(std::move(vals));
        }
        res.push_back(std::move(r));
    }
    return res;
}

// The sum of puf00 .. pufK (K the last of an unbroken run from 00) against 1/Delta at the points of
// set j. Tolerance: the tolerances of the files summed, and the Legendre tail after K.
struct TSUMERR {
    int K;  // -1: no puf00, no sum
    TCHKERR ERR;
};

static TSUMERR SUMERR(const std::vector<TRESULT> &res, const TPOINTSET &ps, size_t j)
{
    std::vector<const TRESULT *> puf;
    for (const TRESULT &r : res)
        if (r.F.PREFIX == "puf" && r.F.N == (int)puf.size()) puf.push_back(&r);
    TSUMERR s{(int)puf.size() - 1, {0, 0, 0, 0, 0, true}};
    if (puf.empty()) return s;
    long double tail = 0;
    for (size_t k = 0; k < ps.PTS.size(); ++k) {
        long double v = 0;
        for (const TRESULT *r : puf) v += r->VAL[j][k];
        TCHKGEOM G = GEOMAT(ps.PTS[k]);
        long double x = RECDISTANCE(G);
        s.ERR.ABSERR = std::max(s.ERR.ABSERR, std::fabs(v - x));
        s.ERR.SCALE = std::max(s.ERR.SCALE, std::fabs(x));
        tail = std::max(tail, LEGENDRETAIL(s.K, G));
    }
    s.ERR.RELERR = s.ERR.ABSERR / s.ERR.SCALE;
    s.ERR.TOL = tail;
    for (const TRESULT *r : puf) {
        s.ERR.TOL += r->ERR[j].TOL;
        s.ERR.ROUND += r->ERR[j].ROUND;
    }
    s.ERR.PASS = s.ERR.ABSERR <= s.ERR.TOL;
    return s;
}

// Where the order is measured when --eps is not given: large enough that the truncation error stands
// far above the rounding and the cut at eps/4, small enough that the next degree does not yet lean
// on the ratio ((3n + 7) eps below 1 for the high degrees).
static long double ORDEREPS(int N)
{
    return N >= 8 ? 0.2L : N == 6 ? 0.1L : 0.04L;
}

// The first executable named NAME in the folders of PATH, "" when there is none.
static std::string FINDONPATH(const std::string &name)
{
    const char *path = std::getenv("PATH");
    if (path == nullptr) return "";
    std::string p = path;
    size_t b = 0;
    while (b <= p.size()) {
        size_t e = p.find(':', b);
        if (e == std::string::npos) e = p.size();
        std::string d = p.substr(b, e - b);
        std::string f = (d.empty() ? std::string(".") : d) + "/" + name;
        if (access(f.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(f)) return f;
        b = e + 1;
    }
    return "";
}

// A new file under the temporary folder holding TEXT; "" on failure.
static std::string TEMPFILE(const std::string &text)
{
    std::string t = (std::filesystem::temp_directory_path() / "disturb-check-XXXXXX").string();
    int fd = mkstemp(t.data());
    if (fd < 0) return "";
    bool ok = write(fd, text.data(), text.size()) == (ssize_t)text.size();
    ok = close(fd) == 0 && ok;
    if (!ok) {
        unlink(t.c_str());
        return "";
    }
    return t;
}

// The error against eps, on log axes, for the sum and a few degrees, drawn by gnuplot into OUT.
// gnuplot gets the data and its script as files of ours and writes the picture to its standard output,
// which is the output file opened here: nothing the user typed reaches gnuplot or a shell.
static int PLOT(const std::string &gnuplot, const std::string &out, const std::vector<TFILE> &files, int npts,
                uint64_t seed, long double alpha, TROWPTR &buf)
{
    // Only the puf files are drawn, on at most 50 points: a picture, not a verdict.
    std::vector<TPOINTSET> sets;
    for (int i = 0; i <= 10; ++i) {
        long double e = 1e-3L * std::pow(300.0L, i / 10.0L);
        sets.push_back({e, CHKPOINTS(std::min(npts, 50), seed, e, alpha)});
    }
    std::vector<TFILE> puf;
    for (const TFILE &f : files)
        if (f.PREFIX == "puf") puf.push_back(f);
    std::vector<TRESULT> res = EVALUATE(puf, sets, alpha, buf);
    std::vector<std::pair<std::string, std::vector<long double>>> curves;
    std::vector<long double> sum;
    for (size_t j = 0; j < sets.size(); ++j) {
        TSUMERR s = SUMERR(res, sets[j], j);
        if (s.K < 0) break;
        sum.push_back(s.ERR.ABSERR);
    }
    if (sum.size() == sets.size()) curves.push_back({"sum of puf against 1/Delta", sum});
    for (int n : {0, 3, 7, 13, 27})
        for (const TRESULT &r : res)
            if (r.F.PREFIX == "puf" && r.F.N == n) {
                std::vector<long double> c;
                for (const TCHKERR &e : r.ERR) c.push_back(e.ABSERR);
                curves.push_back({r.F.NAME, c});
            }
    if (curves.empty()) {
        std::fprintf(stderr, "disturb-check: --plot: no puf files to draw\n");
        return BADSTATUS;
    }
    std::string data;
    char line[64];
    for (size_t j = 0; j < sets.size(); ++j) {
        std::snprintf(line, sizeof line, "%.6Le", sets[j].EPS);
        data += line;
        for (const auto &c : curves) {
            // Log axes: an exact zero is drawn at the rounding level instead of vanishing.
            std::snprintf(line, sizeof line, " %.6Le", std::max(c.second[j], 1e-22L));
            data += line;
        }
        data += "\n";
    }
    std::string dat = TEMPFILE(data);
    std::string script = "set terminal pngcairo size 900,650\nset logscale xy\nset format y '10^{%L}'\n"
                         "set xlabel \"eps (e, s, e', s' drawn in [eps/2, eps])\"\nset ylabel 'max |series - exact|'\n"
                         "set key left top\nset grid\nplot ";
    for (size_t c = 0; c < curves.size(); ++c)
        script += std::string(c ? ", " : "") + "'" + dat + "' using 1:" + std::to_string(c + 2) +
                  " with linespoints title '" + curves[c].first + "'";
    script += "\n";
    std::string scr = dat.empty() ? "" : TEMPFILE(script);
    if (scr.empty()) {
        if (!dat.empty()) unlink(dat.c_str());
        std::fprintf(stderr, "disturb-check: --plot: cannot write a temporary file: %s\n", std::strerror(errno));
        return BADSTATUS;
    }
    int status = BADSTATUS;
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
        std::fprintf(stderr, "disturb-check: --plot: cannot create '%s': %s\n", out.c_str(), std::strerror(errno));
    } else {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fd, 1);
        std::string arg0 = "gnuplot";
        char *argv[] = {arg0.data(), scr.data(), nullptr};
        pid_t pid;
        int rc = posix_spawn(&pid, gnuplot.c_str(), &fa, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&fa);
        close(fd);
        int ws = 0;
        if (rc != 0) {
            std::fprintf(stderr, "disturb-check: --plot: cannot run %s: %s\n", gnuplot.c_str(), std::strerror(rc));
        } else if (waitpid(pid, &ws, 0) != pid || !WIFEXITED(ws) || WEXITSTATUS(ws) != 0) {
            std::fprintf(stderr, "disturb-check: --plot: gnuplot failed; '%s' is not a picture\n", out.c_str());
        } else {
            status = 0;
            std::printf("plot: %s\n", out.c_str());
        }
    }
    unlink(dat.c_str());
    unlink(scr.c_str());
    return status;
}

static void PRINTROW(const char *name, long long terms, const TCHKERR &e)
{
    std::printf("%-12s %7lld %11.3Le %11.3Le %11.3Le  %s\n", name, terms, e.ABSERR, e.RELERR, e.TOL,
                e.PASS ? "pass" : "FAIL");
}

int main(int argc, char **argv)
{
    FAULTHANDLER = CHECKFAULT;
    long double eps = 0.01L, alpha = 0.5L;
    bool epsgiven = false, order = false;
    int npts = 200;
    uint64_t seed = 1;
    std::string dir, plot;
    for (int k = 1; k < argc; ++k) {
        std::string a = argv[k];
        auto value = [&]() -> const char * {
            if (k + 1 >= argc) BADARG(a + " wants a value");
            return argv[++k];
        };
        if (a == "--help") {
            std::fputs(HELPTEXT, stdout);
            return 0;
        } else if (a == "--eps") {
            eps = NUMBERARG("--eps", value(), 1e-6L, 0.5L);
            epsgiven = true;
        } else if (a == "--alpha") {
            alpha = NUMBERARG("--alpha", value(), 1e-3L, 0.9L);
        } else if (a == "--points") {
            npts = (int)WHOLEARG("--points", value(), 1, 1000000);
        } else if (a == "--seed") {
            seed = WHOLEARG("--seed", value(), 0, UINT64_MAX);
        } else if (a == "--order") {
            order = true;
        } else if (a == "--plot") {
            plot = value();
            if (plot.empty()) BADARG("--plot wants a file name");
        } else if (!a.empty() && a[0] == '-') {
            BADARG("unknown argument '" + a + "'");
        } else if (dir.empty()) {
            dir = a;
        } else {
            BADARG("one folder only, not also '" + a + "'");
        }
    }
    if (dir.empty()) BADARG("no folder given");
    // r < r' at every point, also at the largest eps of the order mode and the plot, so that the
    // Legendre sum converges there.
    long double epsmax = std::max({eps, order && !epsgiven ? ORDEREPS(10) : 0.0L, plot.empty() ? 0.0L : 0.3L});
    if (alpha * (1 + epsmax) >= 1 - epsmax)
        BADARG("--alpha " + std::to_string((double)alpha) + " with eps up to " + std::to_string((double)epsmax) +
               " puts r beyond r' at some points");

    std::vector<TFILE> files = FINDFILES(dir);
    if (files.empty()) BADARG("no series files (pecNN.txt, polNN.txt, pufNN.txt) in '" + dir + "'");

    RECNULLO();
    TROWPTR buf;
    ROWROOM(buf, ROWFIRSTCAP);

    std::vector<TPOINTSET> sets = {{eps, CHKPOINTS(npts, seed, eps, alpha)}};
    std::vector<TRESULT> res = EVALUATE(files, sets, alpha, buf);
    bool allpass = true;
    std::printf("disturb-check %s: %d points, eps %.3Lg, alpha %.3Lg, seed %llu\n\n", dir.c_str(), npts, eps, alpha,
                (unsigned long long)seed);
    std::printf("%-12s %7s %11s %11s %11s  %s\n", "file", "terms", "abs.error", "rel.error", "tolerance", "verdict");
    for (const TRESULT &r : res) {
        allpass = allpass && r.ERR[0].PASS;
        PRINTROW(r.F.NAME.c_str(), r.M, r.ERR[0]);
    }
    TSUMERR s = SUMERR(res, sets[0], 0);
    if (s.K >= 0) {
        char name[32];
        std::snprintf(name, sizeof name, "sum 00..%02d", s.K);
        long long terms = 0;
        for (const TRESULT &r : res)
            if (r.F.PREFIX == "puf" && r.F.N <= s.K) terms += r.M;
        std::printf("\nthe sum of the puf files against 1/Delta (tolerance: the files' and the Legendre tail after "
                    "degree %d)\n",
                    s.K);
        PRINTROW(name, terms, s.ERR);
        allpass = allpass && s.ERR.PASS;
    } else {
        std::printf("\nno puf00.txt: the sum against 1/Delta is not checked\n");
    }

    if (order) {
        // Each file at its own eps (the same for all with --eps), then at eps/2 and eps/4, on the
        // same points scaled.
        std::map<long double, std::vector<TFILE>> byeps;
        for (const TFILE &f : files) byeps[epsgiven ? eps : ORDEREPS(CHKORDER(f.N))].push_back(f);
        std::printf("\nobserved order of the truncation error: obs.1 = log2 err(eps)/err(eps/2), obs.2 = log2 "
                    "err(eps/2)/err(eps/4);\nexpected: the truncation order + 1 (11, 9, 7, 5), and obs.2 within "
                    "-0.6 .. +0.9 of it\n\n");
        std::printf("%-12s %5s %6s %11s %11s %11s %6s %6s  %s\n", "file", "order", "eps", "err(eps)", "err(eps/2)",
                    "err(eps/4)", "obs.1", "obs.2", "verdict");
        std::vector<std::pair<std::string, std::string>> lines;
        for (const auto &[e0, fs] : byeps) {
            std::vector<TPOINTSET> os;
            for (long double e : {e0, e0 / 2, e0 / 4}) os.push_back({e, CHKPOINTS(npts, seed, e, alpha)});
            for (const TRESULT &r : EVALUATE(fs, os, alpha, buf)) {
                int N = CHKORDER(r.F.N);
                double o1 = OBSERVEDORDER(r.ERR[0].ABSERR, r.ERR[1].ABSERR);
                double o2 = OBSERVEDORDER(r.ERR[1].ABSERR, r.ERR[2].ABSERR);
                const char *verdict;
                bool ok;
                if (r.ERR[0].ABSERR <= r.ERR[0].ROUND) {
                    // Nothing left out: a series that is exact to rounding has no truncation order.
                    verdict = "exact";
                    ok = true;
                } else if (r.ERR[2].ABSERR <= 100 * r.ERR[2].ROUND) {
                    verdict = "FAIL (rounding floor at eps/4: raise --eps)";
                    ok = false;
                } else {
                    // The pair nearer the limit decides; the first shows how far the next degree still leans.
                    ok = ORDERMATCHES(o2, N);
                    verdict = ok ? "pass" : "FAIL";
                }
                allpass = allpass && ok;
                char l[256];
                std::snprintf(l, sizeof l, "%-12s %5d %6.3Lg %11.3Le %11.3Le %11.3Le %6.2f %6.2f  %s", r.F.NAME.c_str(), N,
                              e0, r.ERR[0].ABSERR, r.ERR[1].ABSERR, r.ERR[2].ABSERR, o1, o2, verdict);
                lines.push_back({r.F.NAME, l});
            }
        }
        // Back in the order of the main table.
        for (const TFILE &f : files)
            for (const auto &l : lines)
                if (l.first == f.NAME) std::printf("%s\n", l.second.c_str());
    }
    std::printf("\n%s\n", allpass ? "all checks pass" : "some checks FAIL");

    int status = allpass ? 0 : 1;
    if (!plot.empty()) {
        std::string gnuplot = FINDONPATH("gnuplot");
        if (gnuplot.empty()) {
            std::fflush(stdout);
            std::fprintf(stderr, "disturb-check: --plot needs gnuplot, which is not on PATH; the check above "
                                 "stands, no picture drawn\n");
            status = BADSTATUS;
        } else {
            std::fflush(stdout);
            if (PLOT(gnuplot, plot, files, npts, seed, alpha, buf) != 0) status = BADSTATUS;
        }
    }
    std::free(buf.P);
    if (std::fflush(stdout) != 0) return BADSTATUS;
    return status;
}
