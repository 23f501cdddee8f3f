// The program shell: name, command line, bad arguments, output and faults, the same for every program.
#include "shell/unshell.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "runtime/unexits.h"
#include "runtime/unfaults.h"
#include "runtime/unshow.h"
#include "text/unconsol.h"

namespace {
const TPROGRAM UNSTARTED = {"disturb", "", "", "", true, true};
// Never null, so a diagnostic raised before STARTPROGRAM still finds a name to print.
const TPROGRAM *THEPROGRAM = &UNSTARTED;

// What stands on standard output goes first, and a progress line is cleared, so that the line stands
// on its own.
void SAYAFTEROUTPUT(const std::string &WHAT)
{
    std::fflush(stdout);
    SHOWHALT();
    SAY(WHAT);
}

// TEXT (ending in a line end) on standard output the program's way, and the end of the program.
[[noreturn]] void WRITEANDEND(const std::string &TEXT)
{
    if (THEPROGRAM->CONSOLE) {
        // The last character is dropped as the line end, so a HELP text that does not end in one
        // would lose a character here.
        CONLINE(TEXT.substr(0, TEXT.size() - 1));
        CONCLOSE();
    } else {
        PUT(TEXT);
    }
    std::exit(EXITDONE);
}
} // namespace

// Only the address of P is kept, so P must live as long as the program; a temporary would leave
// THEPROGRAM dangling.
void STARTPROGRAM(const TPROGRAM &P)
{
    THEPROGRAM = &P;
    INSTALLFAULTS();
    FAULTPROGRAM = P.NAME;
    FAULTHANDLER = DEFAULTFAULTHANDLER;
}

const TPROGRAM &PROGRAM()
{
    return *THEPROGRAM;
}

TCMDLINE READARGS(int ARGC, char **ARGV, const std::vector<TOPTION> &TABLE)
{
    TCMDLINE C;
    std::string why;
    // A bad command line is reported before --help or --version is looked at, and --help wins when
    // both are given. None of the three branches returns, so a caller gets C only for a normal
    // run.
    if (!READCMDLINE(ARGC, ARGV, TABLE, C, why)) BADARG(why);
    if (C.HELP) WRITEANDEND(std::string(THEPROGRAM->USAGE) + "\n\n" + THEPROGRAM->HELP);
    if (C.VERSION) WRITEANDEND(std::string(THEPROGRAM->NAME) + " " + THEPROGRAM->VERSION + "\n");
    return C;
}

void BADARG(const std::string &WHAT)
{
    const TPROGRAM &p = *THEPROGRAM;
    SAYAFTEROUTPUT(p.USAGEBELOW ? WHAT + "\n" + p.USAGE : WHAT + " (" + p.NAME + " --help shows the usage)");
    std::exit(EXITBADARGS);
}

void REFUSE(const std::string &WHAT)
{
    SAYAFTEROUTPUT(WHAT);
    std::exit(EXITBADARGS);
}

void SAY(const std::string &WHAT)
{
    std::fprintf(stderr, "%s: %s\n", THEPROGRAM->NAME, WHAT.c_str());
}

long long WHOLEARG(const char *OPT, const std::string &V, long long LO, long long HI, const std::string &NOUN)
{
    long long x = 0;
    std::string why;
    if (!READWHOLE(V, LO, HI, x, why, NOUN)) BADARG(std::string(OPT) + ": " + why);
    return x;
}

long long WHOLEOPT(const TCMDLINE &C, const char *OPT, long long LO, long long HI, long long DFLT)
{
    const std::string *v = OPTVALUE(C, OPT);
    // DFLT is returned as it stands, without a check against LO..HI, so a caller may pass a value
    // outside the range to mean that the option was not given.
    return v ? WHOLEARG(OPT, *v, LO, HI) : DFLT;
}

long double NUMBERARG(const char *OPT, const std::string &V, long double LO, long double HI)
{
    long double x = 0;
    std::string why;
    if (!READDECIMAL(V, x, why)) BADARG(std::string(OPT) + ": " + why);
    if (x < LO || x > HI) {
        char range[64];
        // Both bounds are allowed values. %Lg shows six significant digits, so a bound with more
        // is printed rounded; two bounds of the longest form, such as -1.23457e-4932, take 30
        // characters with the dots.
        std::snprintf(range, sizeof range, "%Lg..%Lg", LO, HI);
        BADARG(std::string(OPT) + ": " + SHOWVALUE(V) + " is not in " + range);
    }
    return x;
}

void PUT(const std::string &TEXT)
{
    // fwrite may only fill the buffer, so a full disk can first show at the flush.
    if (std::fwrite(TEXT.data(), 1, TEXT.size(), stdout) != TEXT.size() || std::fflush(stdout) != 0)
        FAULT("output", "cannot write standard output");
}

int CONSOLEDONE(int STATUS)
{
    if (std::fflush(stdout) == 0) return STATUS;
    // The text with strerror is built before SAY runs, so errno is still that of the flush.
    SAY(std::string("console: cannot write standard output: ") + std::strerror(errno));
    return EXITFAULT;
}

void GUARDSTREAMS()
{
    // open returns the lowest free descriptor, so 0 is filled before 2: with both closed and 1
    // open, the two calls give 0 and then 2.
    for (int fd : {0, 2}) {
        if (fcntl(fd, F_GETFD) == -1) {
            int n = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (n != fd && n >= 0) close(n);
        }
    }
    if (fcntl(1, F_GETFD) == -1) FAULT("console", "cannot write standard output: it is closed");
}
