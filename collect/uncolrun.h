// A run folder read and collected: every pufNN.txt checked, its terms changed to the classical
// variables and gathered into families, each a polynomial in alpha = a/a'.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "collect/uncolang.h"
#include "runtime/unexits.h"
#include "store/unrowpow.h"

// Stops the program on bad input (a bad argument, a folder without a complete run, a malformed file):
// "disturb-collect: WHAT" on standard error, exit status EXITBADARGS; inside a host call
// (HOSTCALLING), the fault of routine COLLECTRUN with WHAT.
[[noreturn]] void BADINPUT(const std::string &WHAT);
// The program named there: disturb-collect, or another that reads runs through this reader.
extern const char *BADINPUTNAME;

// One puf file of the run: its name, its stamp (line 1, "DD.MM.YYYY  HHhMMmSSs"), the order of its
// count line and its number of terms.
struct TPUFFILE {
    std::string NAME, STAMP;
    int N, ORDER;
    int32_t TERMS;
};

// The identity of a family: powers, classical multipliers and type.
struct TFAMKEY {
    int8_t POW[NUMPOW];
    int16_t ARG[NUMCLA];
    char FCS;
};

// The total power of e, s, e', s' (or sigma) of a family.
int FAMPOWER(const TFAMKEY &K);

// The order of the output: total power, then the argument in the classical order, then the powers
// (e first, the higher power first), then cosine before sine.
struct TFAMORDER {
    bool operator()(const TFAMKEY &A, const TFAMKEY &B) const;
};

// The amplitudes of alpha^n of a family, by degree n.
using TFAMILY = std::map<int, long double>;
using TFAMILIES = std::map<TFAMKEY, TFAMILY, TFAMORDER>;

// A collected run.
struct TCOLRUN {
    std::string DIR;
    int DEGREE = -1;                   // the highest degree, that of the last file
    std::vector<TORDERITEM> ORDERS;    // the order table, from the files' count lines
    std::string CUT;                   // the cut of the run record, "" when the folder has none
    std::vector<TPUFFILE> FILES;       // puf00 .. puf(DEGREE)
    bool SIGMA = false;                // POW[1], POW[3] are powers of sigma, sigma' instead of s, s'
    long long TERMS = 0, SHIFTED = 0;  // terms read, and those whose sign the node shift changed
    TFAMILIES FAMILIES;
};

// Adds X into the families of R (a new family, or a new degree of one, or added to its amplitude).
void ADDFAMILY(TCOLRUN &R, const TCLATERM &X);

// The folder DIR as one run, before its files are read: its record proved when it has one, else its
// stamps showing one run (a folder that mixes runs stops the program through BADINPUT). Returns the
// cut as the record writes it, "" when there is no record.
std::string FOLDERRUN(const std::string &DIR);

// Reads every pufNN.txt of DIR into R (the store is used for the reader and left holding the last
// file), after the pecNN.txt and polNN.txt of the same degrees, all through the program's reader.
// Every fault of the input stops the program through BADINPUT, naming the file and, where there is
// one, the line: no puf00.txt, a gap in the degrees, a pec or pol file missing, a malformed file, a
// formula, a count line or powers of a, a' that do not fit the file's degree, a term beyond its
// file's order, keys that are not canonical or not distinct, orders that rise with the degree or
// differ by prefix, stamps that fall in the order the run writes the files (files of different
// runs), a term with an odd node sum or one that breaks d'Alembert's rule.
void COLLECTRUN(const std::string &DIR, TCOLRUN &R);

// The families of S (collected in s) with s^k = 2^k sigma^k (1 - sigma^2)^(k/2) expanded in each
// degree up to that degree's order.
void SIGMARUN(const TCOLRUN &S, TCOLRUN &R);
