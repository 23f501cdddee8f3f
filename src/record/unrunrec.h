// The run record disturb-run.json: how a folder's series files were made (program, arguments, the
// resolved options, the clock, the host's long double) and, for each file, its term count and digests,
// so that a folder says which run it holds and whether its files are still those the run wrote.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "store/unrowpow.h"

// The record's name in the output folder.
inline constexpr char RUNRECNAME[] = "disturb-run.json";

// One series file of the run.
struct TRUNFILE {
    std::string NAME;        // "pec00.txt"
    std::string KIND;        // "pec", "pol" or "puf"
    int DEGREE = 0;          // from the name
    int ORDER = 0;           // the maximum power of line 2
    long long TERMS = 0;     // the term count of line 2
    std::string SHA256;      // 64 lower-case hex digits of the whole file, as sha256sum gives it
    std::string SHA256BODY;  // the same of everything after the first CR LF (the stamp line)
};

// The record: the fields of disturb-run.json, in its order.
struct TRUNREC {
    std::string PROGRAM = "disturb";
    std::string VERSION;
    std::vector<std::string> ARGUMENTS;  // argv[1..] as given
    int DEGREE = 0;
    std::string ORDERS;                  // canonical, as ORDERSTEXT gives it
    std::vector<int> ORDEROFDEGREE;      // DEGREE + 1 orders
    std::string CUT;                     // decimal text that PARSECUT reads to the run's cut
    int THREADS = 1;
    std::string START, END;              // ISO 8601 UTC, "2026-12-25T17:40:00Z"
    int LDDIGITS = 0, LDMAXEXP = 0;      // long double mantissa digits and maximum exponent
    std::vector<TRUNFILE> FILES;
};

// True when this build reads records (nlohmann-json was found); without it READRUNREC reads none.
extern const bool RUNRECREADS;

// ISO 8601 UTC of a time, "2026-12-25T17:40:00Z".
std::string ISOUTC(std::time_t T);

// The names of the series files a run of degrees 0..M writes: pec00..pecMM, pol00..polMM (and pol01,
// cos H, which a run of degree 0 writes too), puf00..pufMM.
std::vector<std::string> RUNFILENAMES(int M);

// The entry of the file NAME in FOLDER ("" the current folder): digests of one reading of the file,
// count and order from its line 2. False, with WHY, when it cannot be read or has no count line.
bool RUNFILEOF(const std::string &FOLDER, const std::string &NAME, TRUNFILE &F, std::string &WHY);

// The entries of the files NAMES in FOLDER, each by RUNFILEOF, on THREADS threads (each taking the next
// file) into FILES; per file whether it was read, and WHY not.
std::vector<char> RUNFILESOF(const std::string &FOLDER, const std::vector<std::string> &NAMES, int THREADS,
                             std::vector<TRUNFILE> &FILES, std::vector<std::string> &WHY);

// The record of the run of degrees 0..M just finished in FOLDER: VERSION, ARGS (argv[1..]), the
// options, START and now as its end, and the entry of every file of RUNFILENAMES(M). A file that
// cannot be read back is a fault (exit status 1).
TRUNREC MAKERUNREC(const std::string &FOLDER, const std::string &VERSION, const std::vector<std::string> &ARGS,
                   int M, const std::vector<TORDERITEM> &ORDERS, const std::string &CUT, int THREADS,
                   std::time_t START);

// REC as JSON text, keys in the record's order, strings escaped (bytes that are not UTF-8 become U+FFFD).
std::string RUNRECTEXT(const TRUNREC &REC);

// Writes REC to FOLDER/disturb-run.json through a temporary name and a rename, so that the record
// exists only whole. A failed write is a fault (exit status 1).
void WRITERUNREC(const std::string &FOLDER, const TRUNREC &REC);

// Reads a record's text into REC. False, with WHY, for text that is not a record of this schema (or
// when this build reads no records).
bool PARSERUNREC(const std::string &TEXT, TRUNREC &REC, std::string &WHY);

// Reads FOLDER/disturb-run.json into REC as READRUNREC does, for a caller that reports in its own
// way: 1 when read, 0 when the folder has none (or this build reads none), -1 with WHY (naming the
// record) when it is there but cannot be read (a link, a FIFO, unreadable, too large) or parsed.
int LOADRUNREC(const std::string &FOLDER, TRUNREC &REC, std::string &WHY);

// Reads FOLDER/disturb-run.json into REC: false when the folder has none (or this build reads none);
// a record that cannot be read or parsed is bad input: one line on standard error, exit status 2.
bool READRUNREC(const std::string &FOLDER, TRUNREC &REC);

// The faults of FOLDER against REC, one line each: a file whose count or digest differs, a file of the
// record that is missing, a series file (pecNN/polNN/pufNN.txt) that the record does not list. Empty
// when the folder holds exactly the run of the record. The files are read on THREADS threads; the
// lines are in the record's order whatever the threads.
std::vector<std::string> VERIFYRUNREC(const std::string &FOLDER, const TRUNREC &REC, int THREADS = 1);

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

