// The digests of a run's series files: each file's entry in the record (its SHA-256 digests, count and
// order), read on threads, and the proof that the files on the disk are the bytes the run wrote.
#pragma once
#include <string>
#include <vector>

#include "record/unrectyp.h"
#include "text/unheld.h"

// The entry of the file NAME in FOLDER ("" the current folder): digests of one reading of the file,
// count and order from its line 2. False, with WHY, when it cannot be read or has no count line.
bool RUNFILEOF(const std::string &FOLDER, const std::string &NAME, TRUNFILE &F, std::string &WHY);

// The entries of the files NAMES in FOLDER, each by RUNFILEOF, on THREADS threads (each taking the next
// file) into FILES; per file whether it was read, and WHY not.
std::vector<char> RUNFILESOF(const std::string &FOLDER, const std::vector<std::string> &NAMES, int THREADS,
                             std::vector<TRUNFILE> &FILES, std::vector<std::string> &WHY);

// The first of the files NAMES in FOLDER (its path) whose bytes are not those KEPT says were written,
// part by part on THREADS threads, every part a task of its own; "" when every part is proven.
std::string PROVEPARTS(const std::string &FOLDER, const std::vector<std::string> &NAMES,
                       const std::vector<TWRITTENFILE> &KEPT, int THREADS);
