// The program shell: what every program does the same way around its work. Its name in every
// diagnostic, the command line read, --help and --version, the report of a bad argument, standard
// output written and checked, faults reported with the status of their kind.
#pragma once
#include <string>
#include <vector>

#include "options/unoption.h"

// The version the build gives each program ("unknown" in a build that gives none).
#ifndef DISTURB_VERSION
#define DISTURB_VERSION "unknown"
#endif

// A program as its diagnostics and --help name it.
struct TPROGRAM {
    const char *NAME;     // "disturb-check": the first word of every line it writes on standard error
    const char *VERSION;  // what --version writes after the name
    const char *USAGE;    // the usage lines, first in --help and in the report of a bad argument
    const char *HELP;     // what --help writes after the usage lines and an empty line
    // The report of a bad argument: the usage lines below it (true), or "(NAME --help shows the usage)"
    // after it on the same line (false).
    bool USAGEBELOW;
    // --help and --version written as console lines (a failed write is the fault "console: cannot
    // write standard output: <reason>"); else through PUT (the fault "output: cannot write standard
    // output").
    bool CONSOLE;
};

// Starts the program P: floating-point traps, a failed allocation and a broken pipe become faults, and
// a fault is reported as "NAME: ..." and ends the program with the status of its kind (FAULTEXIT).
void STARTPROGRAM(const TPROGRAM &P);

// The program started (a program named "disturb" before STARTPROGRAM).
const TPROGRAM &PROGRAM();

// Reads the command line against TABLE: a bad one stops the program through BADARG; --help and --version
// write their text and end the program with status 0.
TCMDLINE READARGS(int ARGC, char **ARGV, const std::vector<TOPTION> &TABLE);

// Stops the program with a bad argument: "NAME: WHAT" and the usage, status 2, nothing computed.
[[noreturn]] void BADARG(const std::string &WHAT);
// Stops the program with bad input or a refusal: the line "NAME: WHAT" alone, status 2.
[[noreturn]] void REFUSE(const std::string &WHAT);
// The line "NAME: WHAT" on standard error (a note; the program goes on).
void SAY(const std::string &WHAT);

// The whole number value V of option OPT in LO..HI; a bad one stops the program through BADARG with
// "OPT: " and the reason (NOUN names what is wanted, as READWHOLE takes it).
long long WHOLEARG(const char *OPT, const std::string &V, long long LO, long long HI,
                   const std::string &NOUN = "a whole number");
// The whole number of option OPT in LO..HI, DFLT when it was not given.
long long WHOLEOPT(const TCMDLINE &C, const char *OPT, long long LO, long long HI, long long DFLT);
// The decimal number value V of option OPT in LO..HI; a bad one stops the program through BADARG.
long double NUMBERARG(const char *OPT, const std::string &V, long double LO, long double HI);

// Writes TEXT to standard output and flushes it; a failed write stops the program with the fault
// "output: cannot write standard output".
void PUT(const std::string &TEXT);
// Standard output flushed at the end: STATUS, or the fault "console: cannot write standard output:
// <reason>" told and the status of a fault.
int CONSOLEDONE(int STATUS);

// A closed standard stream would hand its descriptor to the first file opened, and console lines or
// diagnostics would land in a series file. Standard output closed is a fault; standard input and
// error are put on /dev/null instead.
void GUARDSTREAMS();
