// The program entry: the literal expansion of 1/Delta = sum_{n=0..27} (1/r')(r/r')^n P_n(cos H) as
// Poisson series, written to pecNN.txt, polNN.txt and pufNN.txt in the current folder.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "run/UnLegMul.h"
#include "store/unfaults.h"
#include "store/ungetmem.h"
#include "text/unconsol.h"

#ifndef DISTURB_VERSION
#define DISTURB_VERSION "unknown"
#endif

// The maximum degree of the run.
uint8_t MO;

static const char USAGELINE[] = "usage: disturb [--help | --version]";

static const char HELPTEXT[] =
    "usage: disturb [--help | --version]\n"
    "\n"
    "Builds the literal expansion of the reciprocal distance of two bodies on elliptic orbits,\n"
    "  1/Delta = sum over n = 0..27 of (1/r') (r/r')^n P_n(cos H),\n"
    "as Poisson series in e, s, e', s', a, a' and the angles l, g, h, l', g', h', in 80-bit\n"
    "extended precision, truncated by total power (order 10 falling to 4 as n grows) and by an\n"
    "amplitude cut-off of 1e-9.\n"
    "\n"
    "Run without arguments, it writes into the current folder, replacing files of these names:\n"
    "  pec00.txt .. pec27.txt   (1/r')(r/r')^n\n"
    "  pol00.txt .. pol27.txt   P_n(cos H)\n"
    "  puf00.txt .. puf27.txt   (1/r')(r/r')^n P_n(cos H), the terms of the expansion\n"
    "and prints its progress on standard output.\n"
    "\n"
    "Exit status: 0 after a complete run; 1 when a fault stopped the run (one line on standard\n"
    "error names it; the files written before it stay); 2 for an unknown argument.\n"
    "\n"
    "More: the README of the source distribution.\n";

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
    if (argc > 1) {
        std::string a = argv[1];
        if (argc == 2 && a == "--help") {
            CONLINE(std::string(HELPTEXT, sizeof HELPTEXT - 2));
            CONCLOSE();
            return 0;
        }
        if (argc == 2 && a == "--version") {
            CONLINE(std::string("disturb ") + DISTURB_VERSION);
            CONCLOSE();
            return 0;
        }
        std::string bad = (a == "--help" || a == "--version") ? argv[2] : a;
        std::fprintf(stderr, "disturb: unknown argument '%s'\n%s\n", bad.c_str(), USAGELINE);
        return 2;
    }
    GETROWMEM();
    MO = 27;
    LEGECCMULT(MO);
    FREEROWMEM();
    CONCLOSE();
    return 0;
}
