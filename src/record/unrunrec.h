// The run record disturb-run.json: how a folder's series files were made (program, arguments, the
// resolved options, the clock, the host's long double) and, for each file, its term count and digests,
// so that a folder says which run it holds and whether its files are still those the run wrote. The
// record made, written, read and taken by the tools; its fields, JSON, digests and folder proof
// in the modules included here.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "record/unrecdig.h"
#include "record/unrecjson.h"
#include "record/unrectyp.h"
#include "record/unrecver.h"
#include "store/unrowpow.h"

// The record of the run of degrees 0..M just finished in FOLDER: VERSION, ARGS (argv[1..]), the
// options, START and now as its end, and the entry of every file of RUNFILENAMES(M). A file that
// cannot be read back is a fault (exit status 1).
TRUNREC MAKERUNREC(const std::string &FOLDER, const std::string &VERSION, const std::vector<std::string> &ARGS,
                   int M, const std::vector<TORDERITEM> &ORDERS, const std::string &CUT, int THREADS,
                   std::time_t START);

// Writes REC to FOLDER/disturb-run.json through a temporary name and a rename, so that the record
// exists only whole. A failed write is a fault (exit status 1).
void WRITERUNREC(const std::string &FOLDER, const TRUNREC &REC);

// Reads FOLDER/disturb-run.json into REC as READRUNREC does, for a caller that reports in its own
// way: 1 when read, 0 when the folder has none (or this build reads none), -1 with WHY (naming the
// record) when it is there but cannot be read (a link, a FIFO, unreadable, too large) or parsed.
int LOADRUNREC(const std::string &FOLDER, TRUNREC &REC, std::string &WHY);

// Reads FOLDER/disturb-run.json into REC: false when the folder has none (or this build reads none);
// a record that cannot be read or parsed is bad input: one line on standard error, exit status 2.
bool READRUNREC(const std::string &FOLDER, TRUNREC &REC);

// The line a tool writes for a folder without a record (or in a build that reads none): what it
// assumes, the orders and cut given or the defaults.
std::string NORUNRECTEXT(bool ORDERSGIVEN, bool CUTGIVEN);

// What a tool (disturb-check, disturb-collect) takes from the record of FOLDER, before it reads a file.
// Given:    ORDERSGIVEN, CUTGIVEN, whether the command line gave ORDERS and CUT (else they hold the
//           defaults).
//           CUTTEXT, the cut as given (named in a disagreement).
//           THREADS, the threads that read the files for their digests.
// Returned: ORDERS, CUT, and CUTTEXT (the cut as the record writes it) from the record when there is
//           one; true then, the folder holding exactly the files of the record.
// Notes:    1. An option given that disagrees with the record, a record that cannot be read, or a file
//              whose count or digest differs from it, that is missing or extra: each named on
//              standard error, exit status 2.
//           2. A folder without a record (or a build that reads none) keeps what was given, and one
//              line on standard error says what is assumed.
bool TOOLRUNREC(const std::string &FOLDER, bool ORDERSGIVEN, std::vector<TORDERITEM> &ORDERS, bool CUTGIVEN,
                long double &CUT, std::string &CUTTEXT, int THREADS = 1);

