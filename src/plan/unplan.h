// The size of a run before it starts: the term counts of each file from a model fitted to measured
// runs (terms per degree and order), and the memory, disk space and time that follow; the dry run and
// the check that a large run fits the machine.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "store/unrowpow.h"

// The estimate of one run.
struct TRUNSIZE {
    double PEC = 0, POL = 0, PUF = 0;  // terms over all files of each kind
    double MAXTERMS = 0;               // the largest series of the run
    double PEAKBYTES = 0;              // peak memory (resident) on THREADS threads
    double DISKBYTES = 0;              // the series files together
    double SECONDS1 = 0, SECONDSN = 0;  // wall time on one thread and on THREADS threads, as on the
                                        // 15-core machine the model was fitted on
    int THREADS = 1;
};

// The model's term count of the file of KIND ("pec", "pol", "puf") of degree N at order ORDER, at the
// default cut. Notes: 1. A file's count depends on its degree and order only (its terms up to the
// order do not depend on the higher orders of the degrees before it). 2. Fitted for orders 0..16 by
// bench/sizemodel.py; above 16 each fitted figure grows as from 14 to 16.
double MODELTERMS(const std::string &KIND, int N, int ORDER);

// The estimate of a run of degrees 0..M at the orders T on THREADS threads.
TRUNSIZE RUNSIZE(int M, const std::vector<TORDERITEM> &T, int THREADS);

// The share of the run's work (0..1, by the model on one thread) done when the file of KIND and degree
// N is written: the eccentricity stage, then the Legendre stage, then the product stage, each over
// the degrees 0..M.
double RUNSHARE(int M, const std::vector<TORDERITEM> &T, const std::string &KIND, int N);

// The lines that --dry-run prints for S, with the run's settings named in the first.
std::string DRYRUNTEXT(const TRUNSIZE &S, int M, const std::vector<TORDERITEM> &T, const std::string &CUT);

// Runs estimated to write more than this, or to need more memory than the next, are checked first.
inline constexpr double CHECKDISK = 1e9, CHECKMEMORY = 2e9;

// What the machine offers the run: the free space of the folder DIR (of its parent when DIR does not
// exist yet; "" the current folder), and the memory it may use, the smaller of MemAvailable and the
// address-space limit. A figure that cannot be read is -1.
double FREEDISK(const std::string &DIR);
double FREEMEMORY();

// True when S may start: it is small (below CHECKDISK and CHECKMEMORY), or it fits the free space
// DISK and the memory MEMORY (each -1 when unknown: then taken as fitting). Else false, with WHY
// naming the figures.
bool BOORUNFITSMACHINE(const TRUNSIZE &S, double DISK, double MEMORY, std::string &WHY);
