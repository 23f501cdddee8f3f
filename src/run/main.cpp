// The program entry: the literal expansion of 1/Delta = sum_{n=0..M} (1/r')(r/r')^n P_n(cos H) as
// Poisson series, written to pecNN.txt, polNN.txt and pufNN.txt; the degree, the orders, the cut and
// the folder as the options say (27, 10:2,8:6,6:12,4, 1e-9 and the current folder without them).
#include <cstdint>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "run/UnLegMul.h"
#include "runtime/unexits.h"
#include "runtime/unfaults.h"
#include "store/unallcon.h"
#include "store/ungetmem.h"
#include "store/unrowpow.h"
#include "runtime/unthreads.h"
#include "text/unbehind.h"
#include "text/unconsol.h"
#include "text/unrowtxt.h"

#ifndef DISTURB_VERSION
#define DISTURB_VERSION "unknown"
#endif

// The maximum degree of the run.
uint8_t MO;

// The most threads --threads takes.
static constexpr int MAXTHREADS = 1024;

static const char USAGELINE[] =
    "usage: disturb [--degree M] [--orders LIST] [--cut X] [--out DIR] [--threads N] | --help | --version";

static const char HELPTEXT[] =
    "usage: disturb [--degree M] [--orders LIST] [--cut X] [--out DIR] [--threads N] | --help | --version\n"
    "\n"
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
    "\n"
    "Run without options, it writes into the current folder, replacing files of these names:\n"
    "  pec00.txt .. pec27.txt   (1/r')(r/r')^n\n"
    "  pol00.txt .. pol27.txt   P_n(cos H)\n"
    "  puf00.txt .. puf27.txt   (1/r')(r/r')^n P_n(cos H), the terms of the expansion\n"
    "(pol01.txt is written for every degree, degree 0 too) and prints its progress on standard output.\n"
    "\n"
    "Exit status: 0 after a complete run; 1 when a fault stopped the run (one line on standard\n"
    "error names it; the files written before it stay); 2 for an unknown argument or a bad option\n"
    "value (no file is touched).\n"
    "\n"
    "More: the README of the source distribution.\n";

namespace {

// The run's choices, as read from the command line.
struct TOPTIONS {
    int DEGREE = 27;
    std::vector<TORDERITEM> ORDERS = DEFAULTORDERS;
    long double CUT = DEFAULTAMPLIM;
    std::string OUT;
    int THREADS = 0;  // 0: the cores of the affinity mask
};

[[noreturn]] void BADARGS(const std::string &what)
{
    std::fprintf(stderr, "disturb: %s\n%s\n", what.c_str(), USAGELINE);
    std::exit(EXITBADARGS);
}

// Reads the options; a bad one ends the program with status 2 before anything is touched.
TOPTIONS READOPTIONS(int argc, char **argv)
{
    TOPTIONS o;
    std::vector<std::string> seen;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i], value;
        const size_t eq = a.find('=');
        const bool glued = a.rfind("--", 0) == 0 && eq != std::string::npos;
        if (glued) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
        }
        if (a != "--degree" && a != "--orders" && a != "--cut" && a != "--out" && a != "--threads")
            BADARGS("unknown argument '" + std::string(argv[i]) + "'");
        for (const std::string &s : seen)
            if (s == a) BADARGS(a + " given twice");
        seen.push_back(a);
        if (!glued) {
            if (i + 1 >= argc) BADARGS(a + " needs a value");
            value = argv[++i];
        }
        std::string why;
        if (a == "--degree") {
            bool digits = !value.empty() && value.size() <= 3;
            for (char c : value) digits = digits && c >= '0' && c <= '9';
            if (!digits || std::stoi(value) > MAXDEGREE)
                BADARGS("--degree: '" + value + "' is not a degree in 0.." + std::to_string(MAXDEGREE));
            o.DEGREE = std::stoi(value);
        } else if (a == "--orders") {
            if (!PARSEORDERS(value, o.ORDERS, why)) BADARGS("--orders: " + why);
        } else if (a == "--threads") {
            bool digits = !value.empty() && value.size() <= 4;
            for (char c : value) digits = digits && c >= '0' && c <= '9';
            if (!digits || std::stoi(value) < 1 || std::stoi(value) > MAXTHREADS)
                BADARGS("--threads: '" + value + "' is not a thread count in 1.." + std::to_string(MAXTHREADS));
            o.THREADS = std::stoi(value);
        } else if (a == "--cut") {
            if (!PARSECUT(value, o.CUT, why)) BADARGS("--cut: " + why);
        } else {
            if (value.empty()) BADARGS("--out: an empty folder name");
            o.OUT = value;
        }
    }
    return o;
}

// The output folder: an existing folder, or one made now in an existing parent.
void MAKEOUTFOLDER(const std::string &DIR)
{
    struct stat st;
    if (stat(DIR.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) BADARGS("--out: '" + DIR + "' exists and is not a folder");
        return;
    }
    if (mkdir(DIR.c_str(), 0777) != 0)
        BADARGS("--out: cannot create the folder '" + DIR + "': " + std::strerror(errno));
}

} // namespace

// A closed standard stream would hand its descriptor to the first file opened, and console lines or
// diagnostics would land in a series file. Standard output closed is a fault; standard input and error
// are put on /dev/null instead.
static void GUARDSTREAMS()
{
    for (int fd : {0, 2}) {
        if (fcntl(fd, F_GETFD) == -1) {
            int n = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (n != fd && n >= 0) close(n);
        }
    }
    if (fcntl(1, F_GETFD) == -1) FAULT("console", "cannot write standard output: it is closed");
}

int main(int argc, char **argv)
{
    INSTALLFAULTS();
    GUARDSTREAMS();
    if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "--version")) {
        std::string a = argv[1];
        if (argc == 2 && a == "--help") {
            CONLINE(std::string(HELPTEXT, sizeof HELPTEXT - 2));
            CONCLOSE();
            return EXITDONE;
        }
        if (argc == 2 && a == "--version") {
            CONLINE(std::string("disturb ") + DISTURB_VERSION);
            CONCLOSE();
            return EXITDONE;
        }
        BADARGS("unknown argument '" + std::string(argv[2]) + "'");
    }
    const TOPTIONS o = READOPTIONS(argc, argv);
    ORDERTABLE = o.ORDERS;
    RUNCUT = o.CUT;
    MO = (uint8_t)o.DEGREE;
    std::string why;
    if (!BOORUNFITS(MO, why)) BADARGS(why);
    if (!o.OUT.empty()) MAKEOUTFOLDER(o.OUT);
    RUNFOLDER = o.OUT;
    THREADCOUNT = o.THREADS > 0 ? o.THREADS : AFFINITYCORES();
    TXTTHREADS = THREADCOUNT;
    // On more threads, the files and console lines are written while the run computes on.
    if (THREADCOUNT > 1) BEHINDSTART();
    GETROWMEM();
    LEGECCMULT(MO);
    THREADSSTOP();
    FREEROWMEM();
    CONCLOSE();
    return EXITDONE;
}
