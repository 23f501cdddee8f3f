// Console lines on standard output, every write checked.
#pragma once
#include <string>

// Writes TEXT and a line end to standard output; a failed write stops the run.
void CONLINE(const std::string &TEXT);
// Flushes standard output at the end of the run; a failure stops the run.
void CONCLOSE();
