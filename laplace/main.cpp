// disturb-laplace: a'/Delta in closed form, every family of total power <= N a finite sum of exact
// rationals times j^p alpha^n D^k b_s^(j+q)(alpha), literal in j; their values at one alpha; and the
// proof that a Legendre run holds the same expansion.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "collect/uncolout.h"
#include "laplace/unclosed.h"
#include "laplace/unlapout.h"
#include "laplace/unlapver.h"
#include "runtime/unexits.h"
#include "runtime/unfaults.h"
#include "runtime/unthreads.h"

#ifndef DISTURB_VERSION
#define DISTURB_VERSION "unknown"
#endif

static const char USAGELINE[] =
    "usage: disturb-laplace [--max-power N] [--part direct|inner|outer] [--sin] [--csv | --json] [--threads T]\n"
    "                       [--alpha X [--jmax J | --j J]]\n"
    "       disturb-laplace --verify-against DIR [--threads T]";

static const char HELPTEXT[] =
    "Writes the expansion of a'/Delta about circular, coplanar orbits in closed form: for every family of\n"
    "total power <= N in e, sigma, e', sigma' (sigma = sin(I/2)) and every shape j3 varpi' + j4 varpi +\n"
    "j5 Omega' + j6 Omega, the summand F(j) of sum over all integer j of F(j) cos(j lambda' + (k - j) lambda\n"
    "+ ...), k = -(j3 + j4 + j5 + j6), as a sum of exact rationals times j^p alpha^n D^k b_s^(j+q)(alpha)\n"
    "(Laplace coefficients, D = d/dalpha, alpha = a/a' < 1), exact in alpha and literal in j.\n"
    "\n"
    "  --max-power N   total power N (default 4), 0..16\n"
    "  --part P        direct: a'/Delta (default); inner: the inner body's R, with -(r . r'/r'^3) a';\n"
    "                  outer: the outer body's R', with -(r . r'/r^3) a' (the indirect terms apply at one j)\n"
    "  --sin           in s = sin I, s' = sin I' instead of sigma, sigma'\n"
    "  --csv, --json   the forms (or values) as CSV or JSON, every rational exact\n"
    "  --alpha X       instead of the forms, the coefficient of every cosine at alpha = X (0 < X < 1) for\n"
    "                  |j1| <= J (--jmax J, default 8), or at j = J alone (--j J), in 80-bit precision\n"
    "  --threads T     threads (default: the cores this process may use)\n"
    "  --verify-against DIR\n"
    "                  the Taylor series in alpha of every form against the families that disturb-collect\n"
    "                  gathers from the run in DIR (made with --cut 0), every degree the run holds\n"
    "\n"
    "Exit status: 0 done (with --verify-against: every coefficient agrees); 1 a coefficient differs, or a\n"
    "fault; 2 a bad argument or bad input (one line on standard error).\n";

[[noreturn]] static void BADARG(const std::string &what)
{
    std::fflush(stdout);
    std::fprintf(stderr, "disturb-laplace: %s (disturb-laplace --help shows the usage)\n", what.c_str());
    std::exit(EXITBADARGS);
}

static void PUT(const std::string &text)
{
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        FAULT("output", "cannot write standard output");
}

// A fault of the library keeps its status but speaks with this program's name.
static void LAPLACEFAULT(const std::string &text)
{
    std::fflush(stdout);
    std::string t = text.rfind("disturb: ", 0) == 0 ? text.substr(9) : text;
    std::fprintf(stderr, "disturb-laplace: %s\n", t.c_str());
    std::_Exit(EXITFAULT);
}

static int WHOLE(const std::string &opt, const std::string &v, int limit)
{
    int x;
    std::string why;
    if (!PARSEWHOLE(v, limit, x, why)) BADARG(opt + ": " + why);
    return x;
}

int main(int argc, char **argv)
{
    INSTALLFAULTS();
    FAULTHANDLER = LAPLACEFAULT;
    BADINPUTNAME = "disturb-laplace";
    TLAPSELECT S;
    S.NMAX = 4;
    bool csv = false, json = false, hasalpha = false, only = false, hasj = false, formopt = false;
    long double alpha = 0;
    int jmax = 8, threads = 0;
    std::string verify;
    for (int k = 1; k < argc; ++k) {
        const std::string a = argv[k];
        auto value = [&]() -> std::string {
            if (k + 1 >= argc) BADARG(a + " wants a value");
            return argv[++k];
        };
        std::string why;
        if (a == "--help") {
            PUT(std::string(USAGELINE) + "\n\n" + HELPTEXT);
            return EXITDONE;
        } else if (a == "--version") {
            PUT(std::string("disturb-laplace ") + DISTURB_VERSION + "\n");
            return EXITDONE;
        } else if (a == "--max-power") {
            S.NMAX = WHOLE(a, value(), 16);
            formopt = true;
        } else if (a == "--part") {
            const std::string p = value();
            if (p == "direct") S.PART = TPART::DIRECT;
            else if (p == "inner") S.PART = TPART::INNER;
            else if (p == "outer") S.PART = TPART::OUTER;
            else BADARG("--part: 'direct', 'inner' or 'outer', not '" + p + "'");
            formopt = true;
        } else if (a == "--sin") {
            S.SINI = formopt = true;
        } else if (a == "--csv") {
            csv = formopt = true;
        } else if (a == "--json") {
            json = formopt = true;
        } else if (a == "--threads") {
            threads = WHOLE(a, value(), 1024);
            if (threads == 0) BADARG("--threads: at least 1");
        } else if (a == "--alpha") {
            if (!PARSEALPHA(value(), alpha, why)) BADARG("--alpha: " + why);
            hasalpha = formopt = true;
        } else if (a == "--jmax") {
            jmax = WHOLE(a, value(), 10000);
            hasj = formopt = true;
        } else if (a == "--j") {
            const std::string v = value();
            const bool neg = !v.empty() && v[0] == '-';
            jmax = WHOLE(a, neg ? v.substr(1) : v, 10000) * (neg ? -1 : 1);
            only = hasj = formopt = true;
        } else if (a == "--verify-against") {
            verify = value();
        } else {
            BADARG("unknown argument '" + a + "'");
        }
    }
    if (csv && json) BADARG("--csv and --json exclude each other");
    if (hasj && !hasalpha) BADARG("--jmax and --j want --alpha");
    if (!verify.empty() && formopt) BADARG("--verify-against takes the folder and --threads only");
    THREADCOUNT = threads > 0 ? threads : AFFINITYCORES();
    if (!verify.empty()) {
        std::string text;
        const bool pass = VERIFYAGAINST(verify, text);
        PUT(text);
        return pass ? EXITDONE : EXITFAULT;
    }
    std::vector<TFORM> fs = ALLFORMS(S.NMAX);
    if (S.SINI) fs = SINFORMS(fs);
    if (hasalpha) {
        PUT(VALUESTEXT(FORMVALUES(fs, jmax, only, alpha, S.PART), S, jmax, only, alpha, csv ? 'c' : json ? 'j' : 't'));
        return EXITDONE;
    }
    PUT(csv ? FORMSCSV(fs, S) : json ? FORMSJSON(fs, S) : FORMSTEXT(fs, S));
    return EXITDONE;
}
