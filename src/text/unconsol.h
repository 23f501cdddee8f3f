// Console lines on standard output, every write checked.
#pragma once
#include <string>

// True when console lines are not written (a host process that runs the core quietly).
extern bool CONSILENT;

// Writes TEXT and a line end to standard output; a failed write stops the run. A host's request to
// stop is met here, between two lines.
void CONLINE(const std::string &TEXT);
// Flushes standard output at the end of the run; a failure stops the run.
void CONCLOSE();
