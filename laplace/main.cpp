// disturb-laplace: a'/Delta in closed form, every family of total power <= N a finite sum of exact
// rationals times j^p alpha^n D^k b_s^(j+q)(alpha), literal in j; their values at one alpha; and the
// proof that a Legendre run holds the same expansion.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "collect/uncolout.h"
#include "collect/uncolrun.h"
#include "laplace/unclosed.h"
#include "laplace/unlapout.h"
#include "laplace/unlapval.h"
#include "laplace/unlapver.h"
#include "options/unoption.h"
#include "runtime/unexits.h"
#include "runtime/unfaults.h"
#include "runtime/unshow.h"
#include "runtime/unthreads.h"
#include "shell/unshell.h"

static const char USAGE[] =
    "usage: disturb-laplace [--max-power N] [--part direct|inner|outer] [--sigma | --sin]\n"
    "                       [--secular] [--csv | --json]\n"
    "                       [--threads T]\n"
    "                       [--alpha X [--jmax J | --j J]]\n"
    "       disturb-laplace --verify-against DIR [--threads T]";

static const char HELP[] =
    "Writes the expansion of a'/Delta about circular, coplanar orbits in closed form: for every family of\n"
    "total power <= N in e, sigma, e', sigma' (sigma = sin(I/2)) and every shape j3 varpi' + j4 varpi +\n"
    "j5 Omega' + j6 Omega, the summand F(j) of sum over all integer j of F(j) cos(j lambda' + (k - j) lambda\n"
    "+ ...), k = -(j3 + j4 + j5 + j6), as a sum of exact rationals times j^p alpha^n D^k b_s^(j+q)(alpha)\n"
    "(Laplace coefficients, D = d/dalpha, alpha = a/a' < 1), exact in alpha and literal in j.\n"
    "\n"
    "  --max-power N   total power N (default 4), 0..18\n"
    "  --part P        direct: a'/Delta (default); inner: the inner body's R, with -(r . r'/r'^3) a';\n"
    "                  outer: the outer body's R', with -(r . r'/r^3) a' (the indirect terms apply at one j)\n"
    "  --sigma         in sigma = sin(I/2), sigma' (the default)\n"
    "  --sin           in s = sin I, s' = sin I' instead of sigma, sigma'\n"
    "  --secular       only the forms without lambda, lambda' (k = 0; with --alpha, j = 0)\n"
    "  --csv, --json   the forms (or values) as CSV (the first line names the columns) or JSON (with\n"
    "                  program, version, variables, angles), every rational exact\n"
    "  --alpha X       instead of the forms, the coefficient of every cosine at alpha = X (0 < X < 1) for\n"
    "                  |j1| <= J (--jmax J, default 8), or at j = J alone (--j J), in 80-bit precision\n"
    "                  (X at most 0.999999797: above, the series of the Laplace coefficients cannot end\n"
    "                  within 10^8 terms)\n"
    "  --threads T     threads (default: the cores this process may use)\n"
    "  --verify-against DIR\n"
    "                  the Taylor series in alpha of every form against the families that disturb-collect\n"
    "                  gathers from the run in DIR (made with --cut 0), every degree the run holds\n"
    "\n"
    "Exit status: 0 done (with --verify-against: every coefficient agrees); 1 a coefficient differs, or a\n"
    "fault; 2 a bad argument or bad input (one line on standard error).\n";

// Set by main just before WRITEFORMS. It is file-level because PROGRESS is handed over as a plain
// function pointer and receives nothing but the share.
static std::chrono::steady_clock::time_point STARTED;

// The share of the forms written and the time left at this pace, on a terminal only.
static void PROGRESS(double SHARE)
{
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - STARTED).count();
    char t[96];
    // The time left assumes a constant pace: 30 s spent at a share of 0.25 gives 30 * 0.75 / 0.25
    // = 90 s. A share of 0 would divide by zero, and at 1 nothing is left to estimate.
    if (SHARE <= 0 || SHARE >= 1) std::snprintf(t, sizeof t, "forms %.0f%% done", 100 * SHARE);
    else std::snprintf(t, sizeof t, "forms %.0f%% done, about %.0f s left", 100 * SHARE, secs * (1 - SHARE) / SHARE);
    SHOWWHAT(t);
}

// The options disturb-laplace takes.
static const std::vector<TOPTION> OPTIONTABLE = {
    {"--max-power", true}, {"--part", true}, {"--sin", false}, {"--sigma", false},  {"--secular", false},         {"--csv", false},
    {"--json", false},     {"--threads", true}, {"--alpha", true}, {"--jmax", true}, {"--j", true},
    {"--verify-against", true},
};

static const TPROGRAM PROGRAMDESC = {"disturb-laplace", DISTURB_VERSION, USAGE, HELP, false, false};

// The order matters: options are read and cross-checked first, then threads are set up, then
// exactly one job runs and returns its exit status. The checks count on BADARG not returning,
// since no later code handles a refused value.
int main(int argc, char **argv)
{
    STARTPROGRAM(PROGRAMDESC);
    BADINPUTNAME = "disturb-laplace";
    const TCMDLINE C = READARGS(argc, argv, OPTIONTABLE);
    std::string why;
    if (!C.OPERANDS.empty()) BADARG("no operand is taken, not " + SHOWVALUE(C.OPERANDS[0]));
    TLAPSELECT S;
    S.NMAX = (int)WHOLEOPT(C, "--max-power", 0, 18, 4);
    if (const std::string *p = OPTVALUE(C, "--part")) {
        if (*p == "direct") S.PART = TPART::DIRECT;
        else if (*p == "inner") S.PART = TPART::INNER;
        else if (*p == "outer") S.PART = TPART::OUTER;
        else BADARG("--part: 'direct', 'inner' or 'outer', not " + SHOWVALUE(*p));
    }
    S.SINI = OPTGIVEN(C, "--sin");
    if (S.SINI && OPTGIVEN(C, "--sigma")) BADARG("--sigma and --sin exclude each other");
    const bool csv = OPTGIVEN(C, "--csv"), json = OPTGIVEN(C, "--json"), secular = OPTGIVEN(C, "--secular");
    // The default 0 lies outside the accepted 1..THREADLIMIT, so it can only mean that the option
    // was not given; the core count replaces it below.
    const int threads = (int)WHOLEOPT(C, "--threads", 1, THREADLIMIT, 0);
    long double alpha = 0;
    const bool hasalpha = OPTGIVEN(C, "--alpha");
    if (hasalpha && !PARSEALPHA(*OPTVALUE(C, "--alpha"), alpha, why)) BADARG("--alpha: " + why);
    if (hasalpha && alpha > LAPLACEALPHAMAX()) {
        char t[200];
        std::snprintf(t, sizeof t, "--alpha: %s is above %.9Lf, where the series of the Laplace coefficients cannot end within 10^8 terms",
                      SHOWVALUE(*OPTVALUE(C, "--alpha")).c_str(), LAPLACEALPHAMAX());
        BADARG(t);
    }
    if (OPTGIVEN(C, "--jmax") && OPTGIVEN(C, "--j")) BADARG("--jmax and --j exclude each other");
    const bool hasj = OPTGIVEN(C, "--jmax") || OPTGIVEN(C, "--j");
    bool only = OPTGIVEN(C, "--j");
    // jmax has two meanings, told apart by only: --j -3 gives the single index j = -3, while
    // --jmax 3 gives the bound |j1| <= 3. That is why a negative number is accepted for --j alone.
    int jmax = only ? (int)WHOLEOPT(C, "--j", -10000, 10000, 0) : (int)WHOLEOPT(C, "--jmax", 0, 10000, 8);
    const std::string *verifyp = OPTVALUE(C, "--verify-against");
    const std::string verify = verifyp ? *verifyp : "";
    // Counts the given options beyond the two that verification accepts, so an option added to
    // OPTIONTABLE later is refused there without being named. With --verify-against, --threads and
    // --csv the count is 3 > 2, hence true.
    const bool formopt = C.GIVEN.size() > (size_t)(verifyp ? 1 : 0) + (OPTGIVEN(C, "--threads") ? 1 : 0);
    // The pointer tells an option given with an empty value from one not given; the string alone
    // could not.
    if (verifyp && verify.empty()) BADARG("--verify-against: the folder name is empty");
    if (csv && json) BADARG("--csv and --json exclude each other");
    if (hasj && !hasalpha) BADARG("--jmax and --j want --alpha");
    if (hasj && secular) BADARG("--secular fixes j = 0: no --jmax or --j with it");
    if (verifyp && formopt) BADARG("--verify-against takes the folder and --threads only");
    THREADCOUNT = threads > 0 ? threads : AFFINITYCORES();
    // Unlike a Legendre run, the closed form allocates a rational at nearly every step: on the one
    // arena of THREADLIMITS the threads would wait for each other's mallocs, slower than one thread.
    THREADLIMITS();
    // Must follow THREADLIMITS, whose single arena it overrides: the last setting of M_ARENA_MAX
    // holds.
    mallopt(M_ARENA_MAX, THREADCOUNT + 1);
    if (verifyp) {
        std::string text;
        const bool pass = VERIFYAGAINST(verify, text);
        PUT(text);
        return pass ? EXITDONE : EXITFAULT;
    }
    const char format = csv ? 'c' : json ? 'j' : 't';
    // With k = 0 and j = 0 both lambda and lambda' drop out of the argument. No user choice is
    // overwritten, as --jmax and --j were refused with --secular.
    if (secular) {
        jmax = 0;
        only = true;
    }
    if (!S.SINI) {
        std::vector<TSHAPE> sh;
        // Shapes are filtered before any form is made, so --secular saves the work on the others.
        for (const TSHAPE &x : SHAPES(S.NMAX))
            if (!secular || SHAPEK(x) == 0) sh.push_back(x);
        const TCLOSEDCTX ctx = CLOSEDCTX(S.NMAX);
        if (hasalpha) {
            // The values need the forms' coefficients rounded once, not their rationals.
            PUT(VALUESTEXT(LDFORMVALUES(LDFORMS(ctx, sh, S.PART), jmax, only, alpha), S, jmax, only, alpha, format));
            return EXITDONE;
        }
        // Written while they are made: a form is held only until its turn to be written.
        STARTED = std::chrono::steady_clock::now();
        SHOWSTART("disturb-laplace", 0);
        // Without a display the callback is null, so no progress is reported.
        WRITEFORMS(ctx, sh, S, format, PUT, SHOWING() ? PROGRESS : nullptr);
        SHOWSTOP();
        return EXITDONE;
    }
    // In s = sin I every family gathers those of lower powers in sigma: all the forms first.
    std::vector<TFORM> fs = SINFORMS(ALLFORMS(S.NMAX));
    // SINFORMS changes the powers of a form but keeps its angle multiples, so k still identifies
    // the secular forms here.
    if (secular) {
        std::vector<TFORM> k0;
        for (TFORM &f : fs)
            if (SHAPEK(f.S) == 0) k0.push_back(std::move(f));
        // The loop moved the kept forms out of fs and left hollow entries behind, so the whole
        // vector has to be replaced.
        fs = std::move(k0);
    }
    if (hasalpha) {
        // These forms carry the indirect terms of both bodies, so the part is chosen only here, at
        // evaluation.
        PUT(VALUESTEXT(FORMVALUES(fs, jmax, only, alpha, S.PART), S, jmax, only, alpha, format));
        return EXITDONE;
    }
    PUT(format == 'c' ? FORMSCSV(fs, S) : format == 'j' ? FORMSJSON(fs, S) : FORMSTEXT(fs, S));
    return EXITDONE;
}
