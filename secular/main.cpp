// disturb-secular: the secular part of a'/Delta degree by degree, exact in e, e' and the inclinations;
// its values at a point in 80-bit precision; the comparison with the closed form's secular families.
#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "options/unoption.h"
#include "runtime/unexits.h"
#include "runtime/unfaults.h"
#include "runtime/unthreads.h"
#include "shell/unshell.h"
#include "secular/unseccheck.h"
#include "secular/unsecelem.h"
#include "secular/unsecform.h"
#include "secular/unsecout.h"
#include "secular/unsecpoint.h"

// Command-line program that writes the secular part of a'/Delta degree by degree. The main routine
// validates the option combination first, then runs one of four modes and returns from it: values
// at a point, the series check against the closed form, the forms in orbital elements, or by
// default the forms in vectors. The point and check modes build their whole text before writing
// it, while the two listing modes hand the writer a callback that yields one degree at a time.
// Exit status carries the outcome, so a report or a set of values is written before a failing
// status is given.
static const char USAGE[] =
    "usage: disturb-secular [--degree N] [--elements] [--csv | --json]\n"
    "       disturb-secular [--degree N] --point \"alpha e i Omega omega e_out i_out Omega_out omega_out\" [--csv | --json]\n"
    "       disturb-secular [--degree N] --secular-check-series P [--sigma | --sin] [--threads T]";

// The ranges and defaults quoted here are plain text, not taken from the constants: a change to
// the limits or defaults passed to WHOLEOPT in main, or to the checks in READPOINT, has to be
// repeated here by hand.
static const char HELP[] =
    "Writes the secular part of a'/Delta (its mean over both mean anomalies) degree by degree in the Legendre\n"
    "expansion, exact in e, e' and the inclinations: term n = alpha^n (1 - e'^2)^(-(2n-1)/2) Q_n, Q_n a\n"
    "polynomial with exact rational coefficients in e^2, e' and the scalar products e.u', e.n', j.u', j.n'\n"
    "(e = e P, j = sqrt(1 - e^2) n: Milankovitch's vectors; u' towards the outer pericentre, n' the outer normal).\n"
    "\n"
    "  --degree N      degrees 0..N (default 20), 0..80 (the forms' size grows as N^6: see the README)\n"
    "  --elements      the forms in e, e', sin i, cos i, sin i', cos i' and cosines of integer combinations of\n"
    "                  omega, Omega, omega', Omega' (the orientation of --point), cos i and cos i' to the first\n"
    "                  power at most, Omega and Omega' only as Omega - Omega'; it grows far faster than the\n"
    "                  vector form (degrees 0..12: 3.4 million terms)\n"
    "  --csv, --json   the forms (or values) as CSV (the header line first) or JSON, every rational exact\n"
    "  --point \"alpha e i Omega omega e_out i_out Omega_out omega_out\"\n"
    "                  the value of each degree at these elements (radians; 0 < alpha < 1, 0 <= e, e_out < 1;\n"
    "                  P = (cos Omega cos omega - sin Omega sin omega cos i, sin Omega cos omega + cos Omega sin\n"
    "                  omega cos i, sin omega sin i)) in 80-bit precision, their sum, and a bound of the degrees\n"
    "                  above N; where alpha (1 + e) >= 1 - e_out the degrees are given but their series does\n"
    "                  not converge: no sum, and exit status 2\n"
    "  --secular-check-series P\n"
    "                  each degree's term expanded in e, sigma, e', sigma' (sigma = sin(i/2)) to total power P\n"
    "                  (0..16) against the secular families of disturb-laplace --secular --max-power P, exactly\n"
    "  --sigma, --sin  the series check in sigma = sin(i/2) (the default) or in s = sin i, against\n"
    "                  disturb-laplace --sin; the forms themselves are exact in the inclinations\n"
    "  --threads T     threads of the closed form's families (default: the cores this process may use)\n"
    "\n"
    "Exit status: 0 done (with --secular-check-series: every coefficient agrees); 1 a coefficient differs, or a\n"
    "fault; 2 a bad argument or bad input (one line on standard error).\n";

// The options disturb-secular takes.
static const std::vector<TOPTION> OPTIONTABLE = {
    {"--degree", true}, {"--elements", false}, {"--csv", false},     {"--json", false},
    {"--point", true},  {"--secular-check-series", true}, {"--sigma", false}, {"--sin", false}, {"--threads", true},
};

static const TPROGRAM PROGRAMDESC = {"disturb-secular", DISTURB_VERSION, USAGE, HELP, false, false};

// The nine numbers of --point, checked.
static TSECPOINT READPOINT(const std::string &text)
{
    // The order is that of the words in the argument and of v below; the messages use the same
    // index to name the number at fault.
    static const char *names[9] = {"alpha", "e", "i", "Omega", "omega", "e_out", "i_out", "Omega_out", "omega_out"};
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    // The count is settled before any word is indexed, since the loop below reads words[0] to
    // words[8] unconditionally. Ten numbers are refused just as eight are.
    if (words.size() != 9)
        BADARG("--point: nine numbers (alpha e i Omega omega e_out i_out Omega_out omega_out), not " +
               std::to_string(words.size()) + " in " + SHOWVALUE(text));
    long double v[9];
    for (int k = 0; k < 9; ++k) {
        std::string why;
        if (!READDECIMAL(words[k], v[k], why)) BADARG(std::string("--point: ") + names[k] + ": " + why);
    }
    // The range tests are written as a negated "inside" condition, so a NaN, for which every
    // comparison is false, is refused too; "v <= 0 || v >= 1" would let it through.
    if (!(v[0] > 0 && v[0] < 1)) BADARG("--point: alpha must lie in 0 < alpha < 1, not " + words[0]);
    if (!(v[1] >= 0 && v[1] < 1)) BADARG("--point: e must lie in 0 <= e < 1, not " + words[1]);
    if (!(v[5] >= 0 && v[5] < 1)) BADARG("--point: e_out must lie in 0 <= e_out < 1, not " + words[5]);
    // The six indices are the angles; 0, 1 and 5 are alpha and the eccentricities, checked above.
    for (int k : {2, 3, 4, 6, 7, 8})
        if (!(std::fabs(v[k]) <= 1e6L)) BADARG(std::string("--point: ") + names[k] + " must be an angle of at most 1e6 radians, not " + words[k]);
    // Filled by position, so the member order of TSECPOINT must stay that of names.
    return {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]};
}

int main(int argc, char **argv)
{
    // The exact forms free millions of small integers at a time: without the fast bins glibc does not
    // sweep them together before each larger request (degree 34: 10.7 s with them, 8.7 s without).
    mallopt(M_MXFAST, 0);
    STARTPROGRAM(PROGRAMDESC);
    const TCMDLINE C = READARGS(argc, argv, OPTIONTABLE);
    if (!C.OPERANDS.empty()) BADARG("no operand is taken, not " + SHOWVALUE(C.OPERANDS[0]));
    const int N = (int)WHOLEOPT(C, "--degree", 0, SECMAXDEGREE, 20);
    const bool csv = OPTGIVEN(C, "--csv"), json = OPTGIVEN(C, "--json"), elements = OPTGIVEN(C, "--elements");
    const bool point = OPTGIVEN(C, "--point"), check = OPTGIVEN(C, "--secular-check-series");
    if (csv && json) BADARG("--csv and --json exclude each other");
    // The three flags add up as 0 or 1 each, so the sum exceeds 1 as soon as two modes are asked
    // for.
    if (point + check + elements > 1) BADARG("--point, --secular-check-series and --elements exclude each other");
    if (check && (csv || json)) BADARG("--secular-check-series writes a report: no --csv or --json with it");
    if (OPTGIVEN(C, "--threads") && !check) BADARG("--threads serves --secular-check-series only");
    if (OPTGIVEN(C, "--sigma") && OPTGIVEN(C, "--sin")) BADARG("--sigma and --sin exclude each other");
    if (OPTGIVEN(C, "--sin") && !check)
        BADARG("--sin serves --secular-check-series: the forms are exact in the inclinations (sin i, cos i with --elements)");
    // The default 0 lies outside the accepted range 1..THREADLIMIT, so it can only mean that the
    // option was not given; the next line then takes the count of available cores.
    const int threads = (int)WHOLEOPT(C, "--threads", 1, THREADLIMIT, 0);
    THREADCOUNT = threads > 0 ? threads : AFFINITYCORES();
    // One letter selects the layout in every writer below: c for CSV, j for JSON, t for plain
    // text. The two flags cannot both be set here.
    const char kind = csv ? 'c' : json ? 'j' : 't';
    if (point) {
        const std::string text = *OPTVALUE(C, "--point");
        const TSECPOINT P = READPOINT(text);
        // A negative bound is the signal that the series over the degrees diverges at this point.
        // With alpha 0.5, e 0.6 and e_out 0.3, alpha (1 + e) = 0.8 is not below 1 - e_out = 0.7,
        // so no sum exists; with e 0.2 it is 0.6 and the sum stands.
        const long double tail = SECTAILBOUND(P, N);
        PUT(POINTOUT(SECPOINTTERMS(P, N), tail, text, kind));
        // Comes after PUT on purpose: the single degrees are valid without convergence and must
        // reach the output before the program ends with the refusal.
        if (tail < 0)
            REFUSE("--point: alpha (1 + e) >= 1 - e_out: the degree series does not converge there (the degrees "
                   "are given, no sum)");
        return EXITDONE;
    }
    if (check) {
        // The default is never used, as this branch runs only when the option was given; 16 is the
        // highest total power accepted.
        const int P = (int)WHOLEOPT(C, "--secular-check-series", 0, 16, 0);
        std::string text;
        // The report is written whether or not the check passes, so the differing coefficients are
        // visible beside the failing status.
        const bool pass = SERIESCHECK(N, P, text, OPTGIVEN(C, "--sin"));
        PUT(text);
        return pass ? EXITDONE : EXITFAULT;
    }
    // Degree by degree: one degree's forms held at a time.
    auto form = [](int n) {
        // From degree 2 on, one degree is built directly, without the lower ones. Degrees 0 and 1
        // come from SECFORMS, which builds the whole list 0..n, at most two entries here; using it
        // for every n would rebuild all lower degrees each time.
        if (n >= 2) return OUTERMEAN(INNERDEGREE(n), n);
        return SECFORMS(n)[n];
    };
    if (elements) {
        ELEMSTREAM(
            N,
            [&](int n, const std::function<void(const TELEMTERM &)> &TERM) {
                // Degree 0 is the constant 1: coefficient 1, all six powers and all four angle
                // multipliers zero. It is emitted directly instead of being converted from the
                // vector form.
                if (n == 0) TERM(TELEMTERM{1, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0}});
                else SECELEMEACH(form(n), TERM);
            },
            kind, PUT);
        return EXITDONE;
    }
    FORMSSTREAM(N, form, kind, PUT);
    return EXITDONE;
}
