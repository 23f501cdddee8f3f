// The sequence of a run, one for the program and a run inside a host process: the folder held, an
// earlier run's files removed, the three stages, the console closed and the run record written.
#pragma once
#include <ctime>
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

// What the program does around the sequence that a run inside a host process does not; the defaults
// are the host's run.
struct TRUNWAY {
    // On more threads, the files and console lines written while the run computes on.
    bool BEHIND = false;
    // The run record written after the last file.
    bool RECORD = true;
    // The folder is held by another run or a tool (WHY says so): stops the run without returning;
    // nullptr: the fault of routine RUNINPROCESS.
    void (*INUSE)(const std::string &WHY) = nullptr;
    // The files of an earlier run just removed from the folder (C.REMOVED), before anything is written.
    void (*REMOVED)(const TRUNCHOICE &C) = nullptr;
    // With the work series held, just before the first stage; and just after the last.
    void (*STARTING)() = nullptr;
    void (*ENDED)() = nullptr;
};

// Runs C into C.FOLDER (which must exist), START its start: the folder held for this run alone and the
// reads proven against the writes, the files of an earlier run removed (named in C.REMOVED), the work
// series held, the eccentricity, Legendre and product stages, the console closed, and the run record
// written last (W.RECORD), with W's steps between.
// Returned (global): ORDERTABLE, RUNCUT, RUNFOLDER, CONSILENT, THREADCOUNT and TXTTHREADS as C says.
void RUNSEQUENCE(TRUNCHOICE &C, const TRUNWAY &W, std::time_t START);
