// A folder holds one run: the files of an earlier run that a new run would not overwrite are removed
// before it writes, and the tools refuse a folder whose stamps show files of two runs.
#pragma once
#include <string>
#include <vector>

// One series file of a folder, as the rule of one run sees it.
struct TFOLDERFILE {
    std::string NAME, KIND;  // "pec03.txt", "pec"
    int DEGREE = 0;
    long long STAMP = -1;    // LINESTAMP of line 1, -1 when it has none
};

// The series files of DIR (pecNN, polNN, pufNN.txt) with the stamps of their line 1, by name. A file
// that cannot be read keeps the stamp -1 (its reader names the fault).
std::vector<TFOLDERFILE> FOLDERFILES(const std::string &DIR);

// What shows FILES to be of more than one run, one line each: a file stamped before pec00.txt (a run
// writes pec00 first), a degree missing below the highest of its kind. Empty for the files of one run.
std::vector<std::string> MIXEDSTAMPS(const std::vector<TFOLDERFILE> &FILES);

// What shows FILES, the series files of a folder without a record, to be a run stopped before its
// end: a run writes the pec and pol files of a degree before its puf file, so every puf file up to
// the highest degree of pec and pol (pol01 aside, which a run of degree 0 writes too) must be there.
// One line naming the puf files missing; empty for a complete run, and for a folder without puf
// files that lacks pec or pol files too (files made by hand to be checked, no run's).
std::string STOPPEDRUN(const std::vector<TFOLDERFILE> &FILES);

// The words the tools and the module give a folder that STOPPEDRUN finds stopped.
inline constexpr char STOPPEDRUNTEXT[] = "no run record and files stamped as one run: the run may have been stopped";

// Holds DIR for reading until the process ends (a shared lock), so that no run writes into it while a
// tool reads it; false when a run holds it now. A folder that cannot be locked (a file system without
// locks) is read as it stands.
bool HOLDTOREAD(const std::string &DIR);

// Before a run of degrees 0..M writes into DIR ("" the current folder): removes the series files that
// it will not overwrite (degrees above M; pol01 stays for M = 0, which writes it) and an earlier run
// record or a temporary file of a stopped run, and no other file. Returns the names removed; a file
// that cannot be removed is a fault.
std::vector<std::string> CLEARSTALE(const std::string &DIR, int M);
