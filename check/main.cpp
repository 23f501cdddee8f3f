// disturb-check: proves the series files of a run against the functions they expand, computed
// directly from Kepler's equation and the geometry of the two orbits: every term's key, the value at
// points, and the part of every total power along complex rays.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "check/unmodes.h"
#include "runtime/unthreads.h"
#include "store/unallcon.h"
#include "runtime/unexits.h"
#include "runtime/unfaults.h"
#include "store/ungetmem.h"
#include "store/unrowini.h"

static const char USAGELINE[] =
    "usage: disturb-check [--orders LIST] [--cut X] [--threads N] [--eps X] [--alpha X] [--points N]\n"
    "                     [--rays N] [--seed N] [--parts] [--convergence] [--plot FILE.png] DIR";

static const char HELPTEXT[] =
    "Proves every pecNN.txt, polNN.txt and pufNN.txt in DIR against the function it expands,\n"
    "(1/r')(r/r')^n, P_n(cos H) or their product, computed directly from Kepler's equation and the\n"
    "two orbits:\n"
    "  - the head lines and keys: the order of line 2 against the order table, no term above it, the\n"
    "    powers of a and a', canonical and distinct keys;\n"
    "  - the value test: each file at random points, then the sum of the puf files with 1/Delta;\n"
    "  - the coefficient test: along complex rays (e, s, e', s') = t D, |D| = 1, the part of each total\n"
    "    power p of a file against the Taylor coefficient of its function, from Cauchy integrals.\n"
    "Each file's degree comes from its name, its order from its second head line.\n"
    "\n"
    "  --orders LIST  the order table the run used, as disturb reads it; default 10:2,8:6,6:12,4\n"
    "  --cut X        the amplitude cut the run used; default 1e-9\n"
    "  --threads N    threads; default the cores this process may run on (results are the same for any N)\n"
    "  --eps X        value test: size of e, s, e', s' (each drawn in [X/2, X]); default 0.01\n"
    "  --alpha X      value test: a, with a' = 1; default 0.5\n"
    "  --points N     value test: number of points; default 200\n"
    "  --rays N       coefficient test: number of rays; default 16\n"
    "  --seed N       seed of the points and the rays; default 1\n"
    "  --parts        coefficient test: a line for every part p of every file, with its tolerance's pieces\n"
    "  --convergence  also measure the order of the truncation error at X, X/2, X/4 (--order is the\n"
    "                 same); default X: 0.3 above order 10, 0.2 for 8 to 10, 0.1 for 6 and 7, 0.04 below\n"
    "  --plot F       draw the error of the sum and of a few puf files against eps, 0.001 to 0.3,\n"
    "                 into the PNG file F (needs gnuplot on PATH; at most 50 points)\n"
    "\n"
    "Exit status: 0 when every check passes; 1 when one fails (whatever else happens); 2 for bad\n"
    "arguments, a bad file, a folder that mixes runs, or a plot that cannot be drawn.\n";

// A bad file ends the check with status 2, told apart from a failed comparison (status 1).
static void CHECKFAULT(const std::string &text)
{
    std::fflush(stdout);
    std::string t = text.rfind("disturb: ", 0) == 0 ? text.substr(9) : text;
    std::fprintf(stderr, "disturb-check: %s\n", t.c_str());
    std::_Exit(EXITBADARGS);
}

[[noreturn]] static void BADARG(const std::string &what)
{
    std::fprintf(stderr, "disturb-check: %s\n%s\n", what.c_str(), USAGELINE);
    std::exit(EXITBADARGS);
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

// The options of the command line; bad ones end the check with status 2.
static TCHKOPTIONS PARSEARGS(int argc, char **argv)
{
    TCHKOPTIONS O;
    O.ORDERS = DEFAULTORDERS;
    O.CUT = DEFAULTAMPLIM;
    O.THREADS = AFFINITYCORES();
    for (int k = 1; k < argc; ++k) {
        std::string a = argv[k], v;
        bool inline_value = false;
        // --name=value as well as --name value.
        if (a.rfind("--", 0) == 0 && a.find('=') != std::string::npos) {
            v = a.substr(a.find('=') + 1);
            a = a.substr(0, a.find('='));
            inline_value = true;
        }
        auto value = [&]() -> const char * {
            if (inline_value) return v.c_str();
            if (k + 1 >= argc) BADARG(a + " wants a value");
            return argv[++k];
        };
        std::string why;
        if (a == "--help") {
            std::printf("%s\n\n%s", USAGELINE, HELPTEXT);
            std::exit(std::fflush(stdout) == 0 ? EXITDONE : EXITBADARGS);
        } else if (a == "--eps") {
            O.EPS = NUMBERARG("--eps", value(), 1e-6L, 0.5L);
            O.EPSGIVEN = true;
        } else if (a == "--alpha") {
            O.ALPHA = NUMBERARG("--alpha", value(), 1e-3L, 0.9L);
        } else if (a == "--points") {
            O.POINTS = (int)WHOLEARG("--points", value(), 1, 1000000);
        } else if (a == "--rays") {
            O.RAYS = (int)WHOLEARG("--rays", value(), 1, 10000);
        } else if (a == "--threads") {
            O.THREADS = (int)WHOLEARG("--threads", value(), 1, 1024);
        } else if (a == "--seed") {
            O.SEED = WHOLEARG("--seed", value(), 0, UINT64_MAX);
        } else if (a == "--orders") {
            const char *t = value();
            if (!PARSEORDERS(t, O.ORDERS, why)) BADARG("--orders '" + std::string(t) + "': " + why);
        } else if (a == "--cut") {
            const char *t = value();
            if (!PARSECUT(t, O.CUT, why)) BADARG("--cut '" + std::string(t) + "': " + why);
        } else if ((a == "--convergence" || a == "--order") && !inline_value) {
            O.CONVERGENCE = true;
        } else if (a == "--parts" && !inline_value) {
            O.PARTS = true;
        } else if (a == "--plot") {
            O.PLOT = value();
            if (O.PLOT.empty()) BADARG("--plot wants a file name");
        } else if (!a.empty() && a[0] == '-') {
            BADARG("unknown argument '" + std::string(argv[k]) + "'");
        } else if (O.DIR.empty()) {
            O.DIR = a;
        } else {
            BADARG("one folder only, not also '" + a + "'");
        }
    }
    if (O.DIR.empty()) BADARG("no folder given");
    // r < r' at every point, also at the largest eps of the convergence mode and the plot, so that the
    // Legendre sum converges there.
    long double epsmax =
        std::max({O.EPS, O.CONVERGENCE && !O.EPSGIVEN ? ORDEREPS(10) : 0.0L, O.PLOT.empty() ? 0.0L : 0.3L});
    if (O.ALPHA * (1 + epsmax) >= 1 - epsmax)
        BADARG("--alpha " + std::to_string((double)O.ALPHA) + " with eps up to " + std::to_string((double)epsmax) +
               " puts r beyond r' at some points");
    return O;
}

int main(int argc, char **argv)
{
    FAULTHANDLER = CHECKFAULT;
    const TCHKOPTIONS O = PARSEARGS(argc, argv);

    std::vector<TCHKFILE> files;
    std::string why;
    if (!FINDFILES(O.DIR, files, why)) BADARG(why);
    if (files.empty()) BADARG("no series files (pecNN.txt, polNN.txt, pufNN.txt) in '" + O.DIR + "'");
    RECNULLO();
    GETROWMEM();
    LOADFILES(files);
    const std::vector<std::string> mixed = MIXEDRUNS(files);
    if (!mixed.empty()) {
        for (const std::string &m : mixed) std::fprintf(stderr, "disturb-check: %s/%s\n", O.DIR.c_str(), m.c_str());
        std::fprintf(stderr, "disturb-check: '%s' mixes runs: check a folder that one run wrote\n", O.DIR.c_str());
        return EXITBADARGS;
    }

    std::printf("disturb-check %s: %zu files, orders %s, cut %.3Lg, %d threads\n\n", O.DIR.c_str(), files.size(),
                ORDERSTEXT(O.ORDERS).c_str(), O.CUT, O.THREADS);
    const std::vector<TSHAPEFAULT> shape = SHAPEFAULTS(files, O);
    bool allpass = shape.empty();
    if (shape.empty()) {
        std::printf("head lines and keys: all sound\n\n");
    } else {
        for (const TSHAPEFAULT &s : shape) std::printf("%-12s FAIL: %s\n", s.NAME.c_str(), s.WHAT.c_str());
        std::printf("\n");
    }
    allpass = COEFFTEST(files, O) && allpass;
    std::printf("\n");
    allpass = VALUETEST(files, O) && allpass;
    if (O.CONVERGENCE) allpass = CONVERGENCETEST(files, O) && allpass;
    std::printf("\n%s\n", allpass ? "all checks pass" : "some checks FAIL");

    // A failed check gives 1 whatever else happens; a plot that cannot be drawn gives 2 only after a pass.
    int status = allpass ? EXITDONE : EXITFAULT;
    if (!O.PLOT.empty() && PLOTMODE(files, O) != 0 && status == EXITDONE) status = EXITBADARGS;
    THREADSSTOP();
    FREEROWMEM();
    if (std::fflush(stdout) != 0) return EXITBADARGS;
    return status;
}
