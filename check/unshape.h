// The shape of a run's folder and files: which series files it holds, their head lines, the keys of
// their terms, and whether the files come from one run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "store/unalltyp.h"
#include "check/unkeys.h"

// One series file of a folder, with what its head lines say and its terms.
struct TCHKFILE {
    std::string PREFIX, NAME, PATH;
    int N = 0;               // the degree, from the name
    int ORDER = -1;          // the order of line 2
    long long STAMP = -1;    // the clock stamp of line 1 as YYYYMMDDhhmmss, -1 when it has none
    std::vector<TROWVAR> T;  // the terms
};

// The series files of DIR (pecNN.txt, polNN.txt, pufNN.txt, the writer's names) by prefix and degree,
// pec first, then pol, then puf; head lines and terms not yet read. False, with WHY, when DIR cannot be read.
bool FINDFILES(const std::string &DIR, std::vector<TCHKFILE> &FILES, std::string &WHY);

// Reads lines 1 and 2 of F's file into STAMP (LINESTAMP) and ORDER. False, with WHY, when line 1 has no
// stamp or line 2 no order.
// The file is read as the series reader reads it (a regular file, within its size).
bool READHEAD(TCHKFILE &F, std::string &WHY);
// The same on the file's contents DATA[0..SIZE-1], already read.
bool READHEADTEXT(TCHKFILE &F, const char *DATA, size_t SIZE, std::string &WHY);

// Whether the file of prefix S and degree n is the result of a series product, whose cut leaves no
// amplitude at or below it: every file but pec00 (built term by term) and pol00 (the constant 1).
bool BOOCUTPRODUCT(const std::string &S, int n);

// The fault of a file of prefix S and degree n, a product's result, that holds an amplitude at or below
// the cut CUT given to the check: the run used a smaller cut. "" when there is none, or when no
// product made the file (its small amplitudes are its own).
std::string CUTFAULT(const std::string &S, int n, const TROWVAR *T, int32_t M, long double CUT);

// Whether the file of prefix S and degree n is the result of a series product, whose cut leaves no
// amplitude at or below it: every file but pec00 (built term by term) and pol00 (the constant 1).
bool BOOCUTPRODUCT(const std::string &S, int n);

// The fault of a file of prefix S and degree n, a product's result, that holds an amplitude at or below
// the cut CUT given to the check: the run used a smaller cut. "" when there is none, or when no
// product made the file (its small amplitudes are its own).
std::string CUTFAULT(const std::string &S, int n, const TROWVAR *T, int32_t M, long double CUT);

// What tells a folder of mixed runs apart: a file stamped before the folder's pec00.txt (a smaller run
// written over a larger one leaves the larger one's higher degrees behind), a degree missing below the
// highest of a prefix. One line per finding, naming the file.
std::vector<std::string> MIXEDRUNS(const std::vector<TCHKFILE> &FILES);
