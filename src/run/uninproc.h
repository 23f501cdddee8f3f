// A run inside a host process: the work of the program with its options, any number of times in one
// process, each run starting from the same state of the core as the program does.
#pragma once
#include <string>
#include <vector>

#include "store/unallcon.h"
#include "store/unrowpow.h"

// The choices of a run, as the program's options give them.
struct TRUNCHOICE {
    int DEGREE = 27;
    std::vector<TORDERITEM> ORDERS = DEFAULTORDERS;
    long double CUT = DEFAULTAMPLIM;
    std::string CUTTEXT = "1e-9";  // the cut as given, as the record writes it
    std::string FOLDER;    // where the files are written, "" for the current folder
    int THREADS = 0;       // 0: the cores of the affinity mask
    bool QUIET = true;     // no console lines
    // The record: the version and the arguments of the equivalent command line.
    std::string VERSION;
    std::vector<std::string> ARGUMENTS;
    // The files of an earlier run removed from FOLDER before the run, as the program removes them.
    std::vector<std::string> REMOVED;
};

// True when C is a run the program would start; else false, with the program's reason in WHY.
bool BOORUNCHOICE(const TRUNCHOICE &C, std::string &WHY);

// Runs the expansion with the choices C into C.FOLDER (which must exist): the same files, bit for
// bit, as `disturb` with those options, the files of an earlier run removed first (named in
// C.REMOVED) and the run record written last, as the program writes them. The work series, the key index, the order table, the cut,
// the folder and the console are reset first; the settings go back to the defaults and the work
// series are released after, also after a fault (the next run resets them). Run under HOSTCALL, a
// fault is an exception.
void RUNINPROCESS(TRUNCHOICE &C);
