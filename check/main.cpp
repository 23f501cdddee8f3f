// disturb-check: proves the series files of a run against the functions they expand, computed
// directly from Kepler's equation and the geometry of the two orbits: every term's key, the value at
// points, and the part of every total power along complex rays.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "check/unmodes.h"
#include "check/unplot.h"
#include "options/unoption.h"
#include "record/unfolder.h"
#include "record/unrunrec.h"
#include "runtime/unexits.h"
#include "runtime/unshow.h"
#include "runtime/unthreads.h"
#include "store/unallcon.h"
#include "runtime/unfaults.h"
#include "shell/unshell.h"
#include "store/ungetmem.h"
#include "store/unrowini.h"

// The options are listed in four places: here, in HELP, in OPTIONTABLE and in the if chain of
// PARSEARGS. A new one has to go into each of them, since the chain has no final else: a name that
// is in the table but not in the chain would pass through without effect.
static const char USAGE[] =
    "usage: disturb-check [--orders LIST] [--cut X] [--threads N] [--eps X] [--alpha X] [--points N]\n"
    "                     [--rays N] [--seed N] [--parts] [--convergence] [--plot FILE.png] DIR\n"
    "       disturb-check -h | --help | --version";

// The defaults quoted in this text are plain characters, while PARSEARGS takes the orders and the
// cut from DEFAULTORDERS and DEFAULTAMPLIM. A change to either constant has to be repeated here by
// hand.
static const char HELP[] =
    "Proves every pecNN.txt, polNN.txt and pufNN.txt in DIR against the function it expands,\n"
    "(1/r')(r/r')^n, P_n(cos H) or their product, computed directly from Kepler's equation and the\n"
    "two orbits:\n"
    "  - the head lines and keys: the order of line 2 against the order table, no term above it, the\n"
    "    powers of a and a', canonical and distinct keys, no amplitude at or below the cut in a file\n"
    "    that a product made (all but pec00 and pol00: a run with a smaller cut is named);\n"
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
    "A value-test line whose bound is not below the values it checks reads \"cannot decide\", with the\n"
    "bound: at these --eps and --alpha the check could not tell a fault.\n"
    "\n"
    "Exit status: 0 when every check passes; 1 when one fails (whatever else happens); 2 for bad\n"
    "arguments, a bad file, a folder that mixes runs, or a plot that cannot be drawn; 3 when none fails\n"
    "but some cannot decide at these settings.\n";

// The options disturb-check takes; --order is the older name of --convergence.
static const std::vector<TOPTION> OPTIONTABLE = {
    {"--orders", true}, {"--cut", true},    {"--threads", true}, {"--eps", true},          {"--alpha", true},
    {"--points", true}, {"--rays", true},   {"--seed", true},    {"--convergence", false}, {"--order", false},
    {"--parts", false}, {"--plot", true},
};

// The options of the command line; bad ones end the check with status 2.
static TCHKOPTIONS PARSEARGS(int argc, char **argv)
{
    // Orders, cut and threads get their defaults here, before the loop, so that a given option
    // overwrites them. The other fields keep what TCHKOPTIONS starts with.
    TCHKOPTIONS O;
    O.ORDERS = DEFAULTORDERS;
    O.CUT = DEFAULTAMPLIM;
    O.THREADS = AFFINITYCORES();
    const TCMDLINE C = READARGS(argc, argv, OPTIONTABLE);
    std::string why;
    for (const TOPTGIVEN &g : C.GIVEN) {
        const std::string &a = g.NAME, &v = g.VALUE;
        if (a == "--eps") {
            O.EPS = NUMBERARG("--eps", v, 1e-6L, 0.5L);
            // Remembered apart from the value, because the convergence mode takes its own eps by
            // order unless one was given; the check of r against r' below depends on this too.
            O.EPSGIVEN = true;
        } else if (a == "--alpha") {
            O.ALPHA = NUMBERARG("--alpha", v, 1e-3L, 0.9L);
        } else if (a == "--points") {
            // The upper bound also keeps the cast to int exact.
            O.POINTS = (int)WHOLEARG("--points", v, 1, 1000000);
        } else if (a == "--rays") {
            O.RAYS = (int)WHOLEARG("--rays", v, 1, 10000);
        } else if (a == "--threads") {
            O.THREADS = (int)WHOLEARG("--threads", v, 1, THREADLIMIT);
        } else if (a == "--seed") {
            // The seed may be any 64-bit whole number, so it has its own reader instead of
            // WHOLEARG with a range.
            if (!READWHOLEU64(v, O.SEED, why)) BADARG("--seed: " + why);
        } else if (a == "--orders") {
            if (!PARSEORDERS(v, O.ORDERS, why)) BADARG("--orders: " + why);
            // TOOLRUNREC receives this flag beside the table, so that it can tell a table given on
            // the command line from the default; CUTGIVEN does the same for the cut.
            O.ORDERSGIVEN = true;
        } else if (a == "--cut") {
            if (!PARSECUT(v, O.CUT, why)) BADARG("--cut: " + why);
            O.CUTGIVEN = true;
            // The cut as it was typed, kept beside the number it was read into, for TOOLRUNREC.
            O.CUTTEXT = v;
        } else if (a == "--convergence" || a == "--order") {
            O.CONVERGENCE = true;
        } else if (a == "--parts") {
            O.PARTS = true;
        } else if (a == "--plot") {
            O.PLOT = v;
            // An empty PLOT means that no plot is wanted, here and in main, so an empty name has
            // to be refused or the request would be dropped without a word.
            if (O.PLOT.empty()) BADARG("--plot wants a file name");
        }
    }
    if (C.OPERANDS.empty()) BADARG("no folder given");
    if (C.OPERANDS.size() > 1) BADARG("one folder only, not also " + SHOWVALUE(C.OPERANDS[1]));
    O.DIR = C.OPERANDS[0];
    if (O.DIR.empty()) BADARG("the folder name is empty");
    // r < r' at every point, also at the largest eps of the convergence mode and the plot, so that the
    // Legendre sum converges there.
    long double epsmax =
        std::max({O.EPS, O.CONVERGENCE && !O.EPSGIVEN ? ORDEREPS(10) : 0.0L, O.PLOT.empty() ? 0.0L : 0.3L});
    // The largest r is a(1 + e) and the smallest r' is 1 - e', as a' = 1. With --plot epsmax is at
    // least 0.3: alpha 0.5 gives 0.65 against 0.7 and passes, alpha 0.6 gives 0.78 and is refused.
    // Without the plot and the convergence mode, at eps 0.01, even alpha 0.9 passes, with 0.909
    // against 0.99.
    if (O.ALPHA * (1 + epsmax) >= 1 - epsmax)
        BADARG("--alpha " + std::to_string((double)O.ALPHA) + " with eps up to " + std::to_string((double)epsmax) +
               " puts r beyond r' at some points");
    return O;
}

// A file that cannot be read or is malformed is bad input (status 2); any other fault, the checker's
// own computation or its console, is a fault (1).
static const TPROGRAM PROGRAMDESC = {"disturb-check", DISTURB_VERSION, USAGE, HELP, true, true};

// Settles first whether the folder can be checked at all (readable, not being written, of one run,
// not stopped half way) and ends with a refusal if not. Then the key, coefficient, value and
// convergence tests run in turn on the same loaded files, a failure in one not stopping the next,
// and their results are joined into one exit status.
int main(int argc, char **argv)
{
    STARTPROGRAM(PROGRAMDESC);
    TCHKOPTIONS O = PARSEARGS(argc, argv);

    std::vector<TCHKFILE> files;
    std::string why;
    if (!FINDFILES(O.DIR, files, why)) BADARG(why);
    // Asked before the test for an empty list, so that a folder whose run has not yet written a
    // file is reported as being written, not as having no series files.
    if (!HOLDTOREAD(O.DIR)) REFUSE("'" + O.DIR + "' is being written by a run: check it when the run has ended");
    if (files.empty()) BADARG("no series files (pecNN.txt, polNN.txt, pufNN.txt) in '" + O.DIR + "'");
    // The run's own record first: its orders and cut, and every file as the run wrote it.
    SHOWSTART("disturb-check", 2000);
    SHOWWHAT("proving the files against the run record");
    // FAULTPLACE holds until it is set again, so a new stage has to set it, with SHOWWHAT, before
    // its first call.
    FAULTPLACE = "run record";
    const bool recorded = TOOLRUNREC(O.DIR, O.ORDERSGIVEN, O.ORDERS, O.CUTGIVEN, O.CUT, O.CUTTEXT, O.THREADS);
    RECNULLO();
    // Paired with FREEROWMEM at the end of main.
    GETROWMEM();
    SHOWWHAT("reading " + std::to_string(files.size()) + " files");
    FAULTPLACE = "reading";
    LOADFILES(files);
    const std::vector<std::string> mixed = MIXEDRUNS(files);
    if (!mixed.empty()) {
        // All the findings are said before REFUSE, which ends the check.
        for (const std::string &m : mixed) SAY(O.DIR + "/" + m);
        REFUSE("'" + O.DIR + "' mixes runs: check a folder that one run wrote");
    }
    // Without a run record nothing vouches that the set of files is complete, so a run that
    // stopped early has to be recognised from the files' names, degrees and stamps.
    if (!recorded) {
        std::vector<TFOLDERFILE> named;
        for (const TCHKFILE &f : files) named.push_back({f.NAME, f.PREFIX, f.N, f.STAMP});
        const std::string stopped = STOPPEDRUN(named);
        if (!stopped.empty()) REFUSE("'" + O.DIR + "': " + STOPPEDRUNTEXT + " (" + stopped + ")");
    }

    std::printf("disturb-check %s: %zu files, orders %s, cut %.3Lg, %d threads\n\n", O.DIR.c_str(), files.size(),
                ORDERSTEXT(O.ORDERS).c_str(), O.CUT, O.THREADS);
    if (recorded)
        std::printf("run record %s: the orders and cut of the run; every file's count and SHA-256 agree\n\n", RUNRECNAME);
    const std::vector<TSHAPEFAULT> shape = SHAPEFAULTS(files, O);
    // Faulty heads or keys make the check fail, but the tests below still run and report.
    bool allpass = shape.empty();
    if (shape.empty()) {
        std::printf("head lines and keys: all sound\n\n");
    } else {
        for (const TSHAPEFAULT &s : shape) std::printf("%-12s FAIL: %s\n", s.NAME.c_str(), s.WHAT.c_str());
        std::printf("\n");
    }
    SHOWWHAT("the coefficient test");
    FAULTPLACE = "coefficient test";
    // The test stands to the left of && on purpose: with allpass first, an earlier failure would
    // skip the call and its report. The convergence test below keeps the same order.
    allpass = COEFFTEST(files, O) && allpass;
    std::printf("\n");
    SHOWWHAT("the value test");
    FAULTPLACE = "value test";
    const TVERDICT value = VALUETEST(files, O);
    // An undecided value test leaves allpass as it was; it is looked at again only for the closing
    // line and the status.
    allpass = value != VERDICTFAIL && allpass;
    SHOWWHAT("the convergence test");
    FAULTPLACE = "convergence test";
    if (O.CONVERGENCE) allpass = CONVERGENCETEST(files, O) && allpass;
    SHOWSTOP();
    // A failure outweighs an undecided test: with both, the closing line says FAIL and the status
    // is EXITFAULT.
    const bool undecided = allpass && value == VERDICTUNDECIDED;
    std::printf("\n%s\n", !allpass    ? "some checks FAIL"
                           : undecided ? "no check fails, but some cannot decide at these settings (a smaller --eps "
                                         "or --alpha can)"
                                       : "all checks pass");

    // A failed check gives 1 whatever else happens, one that cannot decide 3; a plot that cannot be drawn
    // gives 2 only after a pass.
    int status = !allpass ? EXITFAULT : undecided ? EXITUNDECIDED : EXITDONE;
    // PLOTMODE stands before the test of status, so the plot is drawn after a failed or undecided
    // check too. If it cannot be drawn, only EXITDONE turns into EXITBADARGS: an undecided check
    // still ends with 3, a failed one with 1.
    if (!O.PLOT.empty() && PLOTMODE(files, O) != 0 && status == EXITDONE) status = EXITBADARGS;
    // The threads are stopped before the row memory is given back, so keep these two calls in this
    // order.
    THREADSSTOP();
    FREEROWMEM();
    return CONSOLEDONE(status);
}
