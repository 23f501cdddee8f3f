// The modes of disturb-check, each on the files already read: the structure and head lines, the
// value test at points, the coefficient test along rays, the convergence mode and the plot's curves.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "check/uncheck.h"
#include "check/uncoeff.h"
#include "check/unshape.h"
#include "store/unallcon.h"
#include "store/unrowpow.h"

// What the command line chose.
struct TCHKOPTIONS {
    std::string DIR, PLOT;
    long double EPS = 0.01L, ALPHA = 0.5L;
    bool EPSGIVEN = false, CONVERGENCE = false, PARTS = false;
    int POINTS = 200, RAYS = 16, THREADS = 1;
    uint64_t SEED = 1;
    long double CUT = DEFAULTAMPLIM;
    std::vector<TORDERITEM> ORDERS;  // the table the files are expected to follow
    bool ORDERSGIVEN = false, CUTGIVEN = false;  // on the command line, to be compared with a run record
    std::string CUTTEXT = "1e-9";                 // the cut as given, or as the run record writes it
};

// Reads the head lines and terms of every file; a bad file stops the check (the reader's fault).
void LOADFILES(std::vector<TCHKFILE> &FILES);

// The line of each file whose head line or keys are wrong: the order of line 2 against the table
// (naming --orders), then KEYFAULT, then CUTFAULT for the cut of O. Empty when all are sound.
struct TSHAPEFAULT {
    std::string NAME, WHAT;
};
std::vector<TSHAPEFAULT> SHAPEFAULTS(const std::vector<TCHKFILE> &FILES, const TCHKOPTIONS &O);

// The value test of one file at the points, as SERIESERR.
struct TVALUERESULT {
    TCHKERR ERR;
    std::vector<long double> VAL;  // the series at each point (puf files only)
    std::vector<long double> TOL;  // its tolerance at each point (puf files only)
};

// The value test of every file on the points of O (work spread over O.THREADS); prints the table and
// the sum line; FAIL when one fails, else "cannot decide" when a bound is not below its values.
TVERDICT VALUETEST(const std::vector<TCHKFILE> &FILES, const TCHKOPTIONS &O);

// The coefficient test of every file on O.RAYS rays; prints one line per file; true when all pass.
// RESULTS (if given) receives each file's verdict.
bool COEFFTEST(const std::vector<TCHKFILE> &FILES, const TCHKOPTIONS &O, std::vector<TCOEFFERR> *RESULTS = nullptr);

// The convergence mode: the observed order of the truncation error; prints its table; true when all pass.
bool CONVERGENCETEST(const std::vector<TCHKFILE> &FILES, const TCHKOPTIONS &O);

// Where the convergence mode measures a file of order N when --eps is not given.
long double ORDEREPS(int N);

// The error curves of the plot at eleven eps from 0.001 to 0.3, on at most 50 points each: the largest
// error of the sum of the puf files (when every set gives one) and of the puf files of degrees 0, 3,
// 7, 13 and 27, each a name and one value per eps.
struct TPLOTCURVES {
    std::vector<long double> EPS;
    std::vector<std::pair<std::string, std::vector<long double>>> CURVES;
};
TPLOTCURVES PLOTCURVES(const std::vector<TCHKFILE> &FILES, const TCHKOPTIONS &O);
