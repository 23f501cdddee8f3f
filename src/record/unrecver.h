// The folder proof: whether a folder holds exactly the run of its record, file by file.
#pragma once
#include <string>
#include <vector>

#include "record/unrectyp.h"

// The faults of FOLDER against REC, one line each: a file whose count or digest differs, a file of the
// record that is missing, a series file (pecNN/polNN/pufNN.txt) that the record does not list. Empty
// when the folder holds exactly the run of the record. The files are read on THREADS threads; the
// lines are in the record's order whatever the threads.
std::vector<std::string> VERIFYRUNREC(const std::string &FOLDER, const TRUNREC &REC, int THREADS = 1);
