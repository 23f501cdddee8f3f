// The program entry: the literal expansion of 1/Delta = sum_{n=0..M} (1/r')(r/r')^n P_n(cos H) as
// Poisson series, written to pecNN.txt, polNN.txt and pufNN.txt; the degree, the orders, the cut and
// the folder as the options say (27, 10:2,8:6,6:12,4, 1e-9 and the current folder without them).
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "options/unoption.h"
#include "plan/unplan.h"
#include "run/UnLegMul.h"
#include "run/unrunseq.h"
#include "runtime/unexits.h"
#include "runtime/unshow.h"
#include "runtime/unthreads.h"
#include "shell/unshell.h"
#include "store/ungetmem.h"
#include "store/unrowpow.h"
#include "text/unconsol.h"
#include "text/unrowtxt.h"

// The maximum degree of the run.
uint8_t MO;

static const char USAGE[] =
    "usage: disturb [--degree M] [--orders LIST] [--cut X] [--out DIR] [--threads N] [--dry-run] [--force] | --help | --version";

static const char HELP[] =
    "Builds the literal expansion of the reciprocal distance of two bodies on elliptic orbits,\n"
    "  1/Delta = sum over n = 0..M of (1/r') (r/r')^n P_n(cos H),\n"
    "as Poisson series in e, s, e', s', a, a' and the angles l, g, h, l', g', h', in 80-bit\n"
    "extended precision, truncated by total power of e, s, e', s' (an order for each degree) and by\n"
    "an amplitude cut.\n"
    "\n"
    "Options (each as --name value or --name=value, at most once; any left out keeps its default):\n"
    "  --degree M     the highest degree, 0..99 (default 27)\n"
    "                   e.g. disturb --degree 90 --orders 2\n"
    "  --orders LIST  the truncation order of each degree: items N:D mean order N up to and\n"
    "                 including degree D, D increasing, and a last item N covers the rest; a single\n"
    "                 number is one order for every degree. Orders 0..30, never rising with the\n"
    "                 degree (every degree is built from the ones before). Default 10:2,8:6,6:12,4\n"
    "                   e.g. disturb --orders 12:2,10:6,8\n"
    "  --cut X        the amplitude cut: every product drops the terms whose amplitude does not\n"
    "                 exceed X in magnitude; a decimal number >= 0, 0 keeping every term that is not\n"
    "                 exactly zero (default 1e-9). Pairs of terms whose amplitude product is below\n"
    "                 1e-19 (the product floor) yield nothing whatever the cut.\n"
    "                   e.g. disturb --orders 4 --cut 1e-12\n"
    "  --out DIR      the folder to write, created if missing (its parent must exist); default the\n"
    "                 current folder\n"
    "                   e.g. disturb --orders 12:2,10:6,8 --cut 1e-12 --out big\n"
    "  --threads N    the threads of the products and of the file text, 1..1024 (default: the cores this\n"
    "                 process may run on); the files and the console lines are the same for every N,\n"
    "                 bit for bit, apart from the clock stamps and progress lines\n"
    "                   e.g. disturb --orders 14:2,12:6,10:12,8 --threads 4\n"
    "  --dry-run      print the estimated terms of each file kind, the peak memory, the disk space and\n"
    "                 the time of the run, and write nothing\n"
    "                   e.g. disturb --orders 16:2,14:6,12:12,10 --dry-run\n"
    "  --force        run even when the estimate exceeds the folder's free space or the memory the run\n"
    "                 may use (checked for runs estimated above 1 GB of files or 2 GB of memory)\n"
    "\n"
    "Run without options, it writes into the current folder, replacing files of these names:\n"
    "  pec00.txt .. pec27.txt   (1/r')(r/r')^n\n"
    "  pol00.txt .. pol27.txt   P_n(cos H)\n"
    "  puf00.txt .. puf27.txt   (1/r')(r/r')^n P_n(cos H), the terms of the expansion\n"
    "(pol01.txt is written for every degree, degree 0 too) and prints its progress on standard output.\n"
    "Run with any option, it also writes the run record disturb-run.json after its last file (the\n"
    "arguments, the options, each file's term count and SHA-256), which disturb-check and\n"
    "disturb-collect read. Before it writes, a run removes from its folder the series files of higher\n"
    "degrees and the record that an earlier run left there, and says so on standard error.\n"
    "\n"
    "Exit status: 0 after a complete run; 1 when a fault stopped the run (one line on standard\n"
    "error names it; the files written before it stay); 2 for an unknown argument or a bad option\n"
    "value (no file is touched).\n"
    "\n"
    "More: the README of the source distribution.\n";

static const TPROGRAM PROGRAMDESC = {"disturb", DISTURB_VERSION, USAGE, HELP, true, true};

namespace {

// The run's choices, as read from the command line, and the two that concern the program alone.
struct TOPTIONS {
    TRUNCHOICE RUN;
    bool DRYRUN = false, FORCE = false;
};

// The options disturb takes, each with a value.
const std::vector<TOPTION> OPTIONTABLE = {
    {"--degree", true}, {"--orders", true}, {"--cut", true},      {"--out", true},
    {"--threads", true}, {"--dry-run", false}, {"--force", false},
};

// Reads the options; a bad one ends the program with status 2 before anything is touched.
TOPTIONS READOPTIONS(const TCMDLINE &C)
{
    TOPTIONS o;
    TRUNCHOICE &r = o.RUN;
    r.QUIET = false;
    std::string why;
    for (const TOPTGIVEN &g : C.GIVEN) {
        const std::string &a = g.NAME, &value = g.VALUE;
        if (a == "--degree") {
            r.DEGREE = (int)WHOLEARG("--degree", value, 0, MAXDEGREE, "a degree");
        } else if (a == "--orders") {
            if (!PARSEORDERS(value, r.ORDERS, why)) BADARG("--orders: " + why);
        } else if (a == "--threads") {
            r.THREADS = (int)WHOLEARG("--threads", value, 1, THREADLIMIT, "a thread count");
        } else if (a == "--cut") {
            if (!PARSECUT(value, r.CUT, why)) BADARG("--cut: " + why);
            r.CUTTEXT = value;
        } else if (a == "--dry-run") {
            o.DRYRUN = true;
        } else if (a == "--force") {
            o.FORCE = true;
        } else {
            if (value.empty()) BADARG("--out: an empty folder name");
            r.FOLDER = value;
        }
    }
    if (!C.OPERANDS.empty()) BADARG("unknown argument " + SHOWVALUE(C.OPERANDS[0]));
    return o;
}

// The output folder: an existing folder, or one made now in an existing parent.
void MAKEOUTFOLDER(const std::string &DIR)
{
    struct stat st;
    if (stat(DIR.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) BADARG("--out: " + SHOWVALUE(DIR) + " exists and is not a folder");
        return;
    }
    if (mkdir(DIR.c_str(), 0777) != 0)
        BADARG("--out: cannot create the folder " + SHOWVALUE(DIR) + ": " + std::strerror(errno));
}

// The progress line after each file: the degree and stage, and the time left by the size model's
// share of the work done so far.
std::chrono::steady_clock::time_point RUNSTART;
double RUNSECONDS;  // the model's time of the whole run
void RUNPROGRESS(uint8_t N, const std::string &S)
{
    const double share = RUNSHARE(MO, ORDERTABLE, S, N);
    const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - RUNSTART).count();
    // The model's own time until a tenth of the work is done, then the pace of this run.
    const double left = share < 0.1 ? RUNSECONDS * (1 - share) : secs * (1 - share) / share;
    const char *stage = S == "pec" ? "eccentricity" : S == "pol" ? "Legendre" : "product";
    char t[160];
    if (left < 1)
        std::snprintf(t, sizeof t, "%s stage, degree %d of %d, less than 1 s left", stage, N, MO);
    else
        std::snprintf(t, sizeof t, "%s stage, degree %d of %d, about %.0f s left", stage, N, MO, left);
    SHOWWHAT(t);
}

// One line on standard error for the files of an earlier run taken out of the folder.
void SAYSTALE(const TRUNCHOICE &C)
{
    const std::vector<std::string> &removed = C.REMOVED;
    if (removed.empty()) return;
    std::string t = "removed " + std::to_string(removed.size()) + " file" + (removed.size() > 1 ? "s" : "") +
                    " of an earlier run from " + SHOWVALUE(C.FOLDER.empty() ? "." : C.FOLDER) + ":";
    for (size_t i = 0; i < removed.size() && i < 12; ++i) t += " " + removed[i];
    if (removed.size() > 12) t += " and " + std::to_string(removed.size() - 12) + " more";
    SAY(t);
}

// The folder in use by another run or a tool: nothing is touched, status 2.
[[noreturn]] void FOLDERINUSE(const std::string &WHY)
{
    REFUSE("--out: " + WHY);
}

// The progress line from the first stage on.
void PROGRESSSTART()
{
    RUNSTART = std::chrono::steady_clock::now();
    SHOWSTART("disturb", 0);
    if (SHOWING()) WROTESERIES = RUNPROGRESS;
}

// After the last stage: the progress line cleared, the threads ended and the work series let go.
void PROGRESSSTOP()
{
    SHOWSTOP();
    THREADSSTOP();
    FREEROWMEM();
}

} // namespace

int main(int argc, char **argv)
{
    const std::time_t start = std::time(nullptr);
    STARTPROGRAM(PROGRAMDESC);
    GUARDSTREAMS();
    const TCMDLINE cmd = READARGS(argc, argv, OPTIONTABLE);
    TOPTIONS o = READOPTIONS(cmd);
    TRUNCHOICE &run = o.RUN;
    ORDERTABLE = run.ORDERS;
    RUNCUT = run.CUT;
    MO = (uint8_t)run.DEGREE;
    std::string why;
    if (!BOORUNFITS(MO, why)) BADARG(why);
    THREADCOUNT = run.THREADS = run.THREADS > 0 ? run.THREADS : AFFINITYCORES();
    // The size first: a dry run ends here, and a run too large for the machine is refused before it
    // touches the folder.
    const TRUNSIZE size = RUNSIZE(MO, ORDERTABLE, THREADCOUNT);
    if (o.DRYRUN) {
        const std::string t = DRYRUNTEXT(size, MO, ORDERTABLE, run.CUTTEXT);
        CONLINE(t.substr(0, t.size() - 1));
        CONCLOSE();
        return EXITDONE;
    }
    if (!o.FORCE && !BOORUNFITSMACHINE(size, FREEDISK(run.FOLDER), FREEMEMORY(), why)) BADARG(why);
    if (!run.FOLDER.empty()) MAKEOUTFOLDER(run.FOLDER);
    RUNSECONDS = size.SECONDSN;
    run.VERSION = DISTURB_VERSION;
    run.ARGUMENTS.assign(argv + 1, argv + argc);
    TRUNWAY way;
    way.BEHIND = true;
    // The run without arguments is the fixed one and leaves its folder as it always did.
    way.RECORD = argc > 1;
    way.INUSE = FOLDERINUSE;
    way.REMOVED = SAYSTALE;
    way.STARTING = PROGRESSSTART;
    way.ENDED = PROGRESSSTOP;
    RUNSEQUENCE(run, way, start);
    return EXITDONE;
}
