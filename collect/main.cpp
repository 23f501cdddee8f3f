// disturb-collect: the puf files of a run in the classical angles, collected into families that are
// polynomials in alpha = a/a', written as a table, CSV or JSON, or compared with the classical forms.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "collect/uncolout.h"
#include "collect/uncolrun.h"
#include "collect/unlaplace.h"
#include "runtime/unexits.h"
#include "runtime/unfaults.h"

#ifndef DISTURB_VERSION
#define DISTURB_VERSION "unknown"
#endif

static const char USAGELINE[] =
    "usage: disturb-collect [--csv | --json] [--alpha X] [--secular] [--argument \"j1 .. j6\"] [--max-power N]\n"
    "                       [--sigma] DIR\n"
    "       disturb-collect --verify DIR";

static const char HELPTEXT[] =
    "Reads every pufNN.txt of the run folder DIR (puf00 up to the highest degree, no gap), changes the\n"
    "angles to the classical ones, lambda = l + g + h, varpi = g + h, Omega = h + 90 deg, and collects the\n"
    "terms of a'/Delta into families: for each monomial e^i s^j e'^k s'^l and argument j1 lambda' +\n"
    "j2 lambda + j3 varpi' + j4 varpi + j5 Omega' + j6 Omega (first non-zero multiplier positive), the\n"
    "polynomial sum_n A_n alpha^n, alpha = a/a'. One family a line, by total power, then argument; the\n"
    "head records the folder, the degree, the orders and the files' stamps.\n"
    "\n"
    "  --csv          one row per family and degree, amplitudes to 17 digits, '#' head lines\n"
    "  --json         one JSON object\n"
    "  --alpha X      add each family's value at alpha = X (0 < X < 1) and a bound of what the degrees\n"
    "                 above the run's highest m can add to a'/Delta: X^(m+1)/(1 - X) (|P_n| <= 1, e = e' = 0)\n"
    "  --secular      only the families without lambda, lambda'\n"
    "  --argument A   only the argument A, six multipliers in the order above, e.g. \"2 -1 0 -1 0 0\"\n"
    "  --max-power N  only the families of total power N or less\n"
    "  --sigma        in sigma = sin(I/2) instead of s = sin I: s^k = 2^k sigma^k (1 - sigma^2)^(k/2),\n"
    "                 expanded and cut at each degree's order\n"
    "  --verify       compare the low-order families with their classical forms through Laplace\n"
    "                 coefficients, one line per class\n"
    "\n"
    "Exit status: 0 done (with --verify: every family agrees); 1 a family differs from its classical form,\n"
    "or a fault (one line on standard error); 2 a bad argument or bad input (one line on standard error\n"
    "naming the file and line).\n";

[[noreturn]] static void BADARG(const std::string &what)
{
    BADINPUT(what + " (disturb-collect --help shows the usage)");
}

// Standard output written and flushed, or the fault that it could not be.
static void PUT(const std::string &text)
{
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
        FAULT("output", "cannot write standard output");
}

// A fault of the library (a failed write, a trap) keeps status 1 but speaks with this program's name.
static void COLLECTFAULT(const std::string &text)
{
    std::fflush(stdout);
    std::string t = text.rfind("disturb: ", 0) == 0 ? text.substr(9) : text;
    std::fprintf(stderr, "disturb-collect: %s\n", t.c_str());
    std::_Exit(FAULTSTATUS);
}

static int VERIFY(const std::string &dir)
{
    TCOLRUN S, G;
    COLLECTRUN(dir, S);
    SIGMARUN(S, G);
    std::vector<TCLASDIFF> res = VERIFYCLASSICAL(G);
    std::string t = "disturb-collect --verify " + dir + ": degree " + std::to_string(G.DEGREE) + ", orders " +
                    ORDERSTEXT(G.ORDERS) + ", in e, sigma, e', sigma'\n";
    char line[512];
    std::snprintf(line, sizeof line, "tolerance: %.0Le max(1, |classical|) per coefficient of alpha^n\n\n", TOLREL);
    t += line;
    std::snprintf(line, sizeof line, "%-22s %8s %6s %11s  %-8s %s\n", "class", "families", "coefs", "max.diff",
                  "verdict", "where");
    t += line;
    bool all = true;
    for (const TCLASDIFF &D : res) {
        std::string where = D.WORST.empty() ? "-" : D.WORST + ", alpha^" + std::to_string(D.WORSTN);
        std::snprintf(line, sizeof line, "%-22s %8d %6d %11.3Le  %-8s %s\n", D.CLASS.c_str(), D.FAMILIES, D.COEFS,
                      D.MAXDIFF, D.PASS ? "pass" : "FAIL", where.c_str());
        t += line;
        for (const std::string &f : D.FAILED) t += "  differs: " + f + "\n";
        all = all && D.PASS;
    }
    t += all ? "\nall classical families agree\n" : "\nsome classical families DIFFER\n";
    PUT(t);
    return all ? EXITDONE : EXITFAULT;
}

int main(int argc, char **argv)
{
    INSTALLFAULTS();
    FAULTHANDLER = COLLECTFAULT;
    TCOLSELECT S;
    bool csv = false, json = false, sigma = false, verify = false, other = false;
    std::string dir;
    for (int k = 1; k < argc; ++k) {
        std::string a = argv[k];
        auto value = [&]() -> std::string {
            if (k + 1 >= argc) BADARG(a + " wants a value");
            return argv[++k];
        };
        std::string why;
        if (a == "--help") {
            PUT(std::string(USAGELINE) + "\n\n" + HELPTEXT);
            return EXITDONE;
        } else if (a == "--version") {
            PUT(std::string("disturb-collect ") + DISTURB_VERSION + "\n");
            return EXITDONE;
        } else if (a == "--csv") {
            csv = true;
        } else if (a == "--json") {
            json = true;
        } else if (a == "--sigma") {
            sigma = other = true;
        } else if (a == "--secular") {
            S.SECULAR = other = true;
        } else if (a == "--verify") {
            verify = true;
        } else if (a == "--alpha") {
            if (!PARSEALPHA(value(), S.ALPHA, why)) BADARG("--alpha: " + why);
            S.HASALPHA = other = true;
        } else if (a == "--argument") {
            if (!PARSEARGUMENT(value(), S.ARG, why)) BADARG("--argument: " + why);
            S.HASARG = other = true;
        } else if (a == "--max-power") {
            if (!PARSEWHOLE(value(), 255, S.MAXPOWER, why)) BADARG("--max-power: " + why);
            other = true;
        } else if (!a.empty() && a[0] == '-') {
            BADARG("unknown argument '" + a + "'");
        } else if (dir.empty()) {
            dir = a;
        } else {
            BADARG("one folder only, not also '" + a + "'");
        }
    }
    if (dir.empty()) BADARG("no folder given");
    if (csv && json) BADARG("--csv and --json exclude each other");
    if (verify && (csv || json || other)) BADARG("--verify takes the folder only");
    if (verify) return VERIFY(dir);

    TCOLRUN R;
    COLLECTRUN(dir, R);
    if (sigma) {
        TCOLRUN G;
        SIGMARUN(R, G);
        R = std::move(G);
    }
    PUT(csv ? CSVTEXT(R, S) : json ? JSONTEXT(R, S) : TABLETEXT(R, S));
    return EXITDONE;
}
