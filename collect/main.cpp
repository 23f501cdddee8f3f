// disturb-collect: the puf files of a run in the classical angles, collected into families that are
// polynomials in alpha = a/a', written as a table, CSV or JSON, or compared with the classical forms.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "collect/uncolout.h"
#include "collect/uncolrun.h"
#include "collect/unlaplace.h"
#include "options/unoption.h"
#include "record/unfolder.h"
#include "record/unrunrec.h"
#include "runtime/unexits.h"
#include "runtime/unshow.h"
#include "store/unallcon.h"
#include "store/unrowpow.h"
#include "runtime/unfaults.h"
#include "shell/unshell.h"

// The option list is kept in step with OPTIONTABLE by hand: an option added there must be added
// here and in HELP.
static const char USAGE[] =
    "usage: disturb-collect [--csv | --json] [--alpha X] [--secular] [--argument \"j1 .. j6\"] [--max-power N]\n"
    "                       [--sigma | --sin] DIR\n"
    "       disturb-collect --verify DIR\n"
    "       disturb-collect -h | --help | --version";

// Limits quoted here are held in code elsewhere: 0 < X < 1 in PARSEALPHA, six multipliers in
// PARSEARGUMENT, the exit statuses in VERIFY and main. A change there has to be copied into this
// text.
static const char HELP[] =
    "Reads every pufNN.txt of the run folder DIR (puf00 up to the highest degree, no gap), changes the\n"
    "angles to the classical ones, lambda = l + g + h, varpi = g + h, Omega = h + 90 deg, and collects the\n"
    "terms of a'/Delta into families: for each monomial e^i sigma^j e'^k sigma'^l (sigma = sin(I/2); s = sin I\n"
    "with --sin) and argument j1 lambda' + j2 lambda + j3 varpi' + j4 varpi + j5 Omega' + j6 Omega (first\n"
    "non-zero multiplier positive), the polynomial sum_n A_n alpha^n, alpha = a/a'. One family a line, by\n"
    "total power, then argument; the head of the table and of the JSON records the folder, the degree, the\n"
    "orders, the variables and the files' stamps.\n"
    "\n"
    "  --csv          one row per family and degree, amplitudes to 17 digits; the first line names the\n"
    "                 columns (pow_e, pow_sigma, pow_e_out, pow_sigma_out, j1 .. j6, type, n, amplitude)\n"
    "  --json         one JSON object, with the run's head (program, version, variables, angles, files)\n"
    "  --alpha X      add each family's value at alpha = X (0 < X < 1), with what the degrees above its last\n"
    "                 complete one can add to it: a proven bound (often far above the truth) and an estimate\n"
    "                 from its last degrees; and a tail line, a bound of what the degrees above the run's\n"
    "                 highest m add to a'/Delta itself (not to a family) at a few eccentricities e = e'\n"
    "  --secular      only the families without lambda, lambda'\n"
    "  --argument A   only the argument A, six multipliers in the order above, e.g. \"2 -1 0 -1 0 0\"\n"
    "  --max-power N  only the families of total power N or less\n"
    "  --sigma        in sigma = sin(I/2), the classical variable (the default): s^k = 2^k sigma^k\n"
    "                 (1 - sigma^2)^(k/2), s = sin I, expanded and cut at each degree's order\n"
    "  --sin          in s = sin I, s' = sin I', the variables of the run's files\n"
    "  --verify       compare the low-order families with their classical forms through Laplace\n"
    "                 coefficients, one line per class\n"
    "\n"
    "Exit status: 0 done (with --verify: every family agrees); 1 a family differs from its classical form,\n"
    "or a fault (one line on standard error); 2 a bad argument or bad input (one line on standard error\n"
    "naming the file and line).\n";

// Collects the run in s, as its files give it, rewrites it in sigma and hands that to
// VERIFYCLASSICAL. The report is gathered in t and put out in one piece at the end. A class that
// differs does not cut the report short; it turns the return value from EXITDONE to EXITFAULT.
static int VERIFY(const std::string &dir, const std::string &cut)
{
    TCOLRUN S, G;
    COLLECTRUN(dir, S);
    // Must stand between the two calls: SIGMARUN is given S alone, so a cut set later would be
    // missing from its input.
    S.CUT = cut;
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
        // One failed class settles the verdict for good, while the loop goes on to list the rest.
        all = all && D.PASS;
    }
    t += all ? "\nall classical families agree\n" : "\nsome classical families DIFFER\n";
    PUT(t);
    return all ? EXITDONE : EXITFAULT;
}

// The options disturb-collect takes.
static const std::vector<TOPTION> OPTIONTABLE = {
    {"--csv", false},      {"--json", false},     {"--alpha", true},   {"--secular", false},
    {"--argument", true},  {"--max-power", true}, {"--sigma", false},  {"--sin", false},
    {"--verify", false},
};

static const TPROGRAM PROGRAMDESC = {"disturb-collect", DISTURB_VERSION, USAGE, HELP, false, false};

// The command line is checked in full first, so that a bad argument is reported before the folder
// is read; then FOLDERRUN looks at the folder and COLLECTRUN reads the puf files. The selection S
// does not steer the collecting: it is applied when the text is made, so R holds the unselected
// families too.
int main(int argc, char **argv)
{
    STARTPROGRAM(PROGRAMDESC);
    TCOLSELECT S;
    const TCMDLINE C = READARGS(argc, argv, OPTIONTABLE);
    std::string why;
    const bool csv = OPTGIVEN(C, "--csv"), json = OPTGIVEN(C, "--json"), sin = OPTGIVEN(C, "--sin"),
               verify = OPTGIVEN(C, "--verify");
    const bool sigma = !sin;
    // Notes whether an option besides --csv and --json was given that --verify does not take.
    // --sigma counts although it is the default, so --verify --sigma is refused like --verify
    // --sin.
    bool other = sin || OPTGIVEN(C, "--sigma");
    S.SECULAR = OPTGIVEN(C, "--secular");
    other = other || S.SECULAR;
    if (const std::string *v = OPTVALUE(C, "--alpha")) {
        if (!PARSEALPHA(*v, S.ALPHA, why)) BADARG("--alpha: " + why);
        S.HASALPHA = other = true;
    }
    if (const std::string *v = OPTVALUE(C, "--argument")) {
        if (!PARSEARGUMENT(*v, S.ARG, why)) BADARG("--argument: " + why);
        S.HASARG = other = true;
    }
    if (const std::string *v = OPTVALUE(C, "--max-power")) {
        // 0 is a real limit, which keeps the families of total power 0 alone; no limit is a
        // negative MAXPOWER, which this range cannot produce.
        if (!PARSEWHOLE(*v, 255, S.MAXPOWER, why)) BADARG("--max-power: " + why);
        other = true;
    }
    if (C.OPERANDS.empty()) BADARG("no folder given");
    if (C.OPERANDS.size() > 1) BADARG("one folder only, not also " + SHOWVALUE(C.OPERANDS[1]));
    const std::string dir = C.OPERANDS[0];
    if (dir.empty()) BADARG("the folder name is empty");
    if (csv && json) BADARG("--csv and --json exclude each other");
    if (sin && OPTGIVEN(C, "--sigma")) BADARG("--sigma and --sin exclude each other");
    if (verify && (csv || json || other)) BADARG("--verify takes the folder only");
    SHOWSTART("disturb-collect", 2000);
    SHOWWHAT("proving the folder");
    FAULTPLACE = "folder";
    // An empty cut stands for a folder without a run record; the table and the JSON then state
    // 1e-9 as assumed.
    const std::string cut = FOLDERRUN(dir);
    SHOWWHAT("reading and collecting the puf files");
    FAULTPLACE = "collecting";
    // VERIFY collects the run itself, so this branch returns before the COLLECTRUN below and has
    // to call SHOWSTOP on its own.
    if (verify) {
        const int status = VERIFY(dir, cut);
        SHOWSTOP();
        return status;
    }

    TCOLRUN R;
    COLLECTRUN(dir, R);
    SHOWSTOP();
    R.CUT = cut;
    // SIGMARUN writes to a second run, which then replaces R. From here on R.SIGMA tells the
    // output which variable names to print and FAMBOUND which variables the powers are in.
    if (sigma) {
        TCOLRUN G;
        SIGMARUN(R, G);
        R = std::move(G);
    }
    PUT(csv ? CSVTEXT(R, S) : json ? JSONTEXT(R, S) : TABLETEXT(R, S));
    if (csv) {
        // The note on large estimates has no place in the CSV, whose first line is the header, so
        // it is given separately. It is empty without --alpha.
        const std::string note = CSVNOTE(R, S);
        if (!note.empty()) SAY(note);
    }
    return EXITDONE;
}
