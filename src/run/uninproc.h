// A run inside a host process: the work of the program with its options, any number of times in one
// process, each run starting from the same state of the core as the program does.
#pragma once
#include <string>

#include "run/unrunseq.h"

// True when C is a run the program would start; else false, with the program's reason in WHY.
bool BOORUNCHOICE(const TRUNCHOICE &C, std::string &WHY);

// Runs the expansion with the choices C into C.FOLDER (which must exist) through the program's own
// sequence (RUNSEQUENCE): the same files, bit for bit, as `disturb` with those options, the files of
// an earlier run removed first (named in C.REMOVED) and the run record written last. The work series,
// the key index, the order table, the cut, the folder and the console are reset first; the settings
// go back to the defaults and the work series are released after, also after a fault (the next run
// resets them). Run under HOSTCALL, a fault is an exception.
void RUNINPROCESS(TRUNCHOICE &C);
