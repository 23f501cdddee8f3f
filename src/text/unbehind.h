// Writing behind: the run's series files and console lines handed to a thread of their own, which
// writes them one after another in the order they were handed over while the run computes on.
//
// What the run leaves is the same as when every write is made at once: the same bytes in the same
// files and on the console, in the same order. A write that fails stops the writer: nothing handed
// over after it is written, and the next call here (or the end of the run) stops the run with that
// write's diagnostic. A fault of the run itself first waits for everything handed over before it,
// then reports the failed write's diagnostic if there is one (it came first in the serial order),
// its own otherwise; so a fault still leaves a prefix of the files complete.
#pragma once
#include <string>
#include <vector>

// Starts writing behind (the program, when it runs on more than one thread); until then, in every
// other program, and where the writer's thread cannot be started, each write is made at once by its
// caller.
void BEHINDSTART();
bool BEHINDON();

// Hands over series file NAME: its head, then the term lines in CHUNKS. CHUNKS is taken and comes
// back with the emptied buffers of a file written before, to be filled again. While two files wait
// to be written, waits for the first.
// DIGESTS: those of the CHUNKS, when the threads that made them took them (else empty).
void BEHINDFILE(const std::string &NAME, std::string HEAD, std::vector<std::string> &CHUNKS,
                std::vector<std::string> DIGESTS = {});
// Hands over a console line: TEXT, then a line end.
void BEHINDLINE(std::string TEXT);
// Waits until series file NAME is written, when it is among those handed over; with NAME empty,
// until everything handed over is written.
void BEHINDWAIT(const std::string &NAME = "");

// Writes series file NAME at once: its head, then CHUNKS. What failed, as the fault of WRTTXTONE
// at NAME says it ("cannot write the file: ..."), or "" when the file is written and closed.
// While PROVEREADS is on, the file is kept (KEEPWRITTEN) in parts, the head and each chunk, with their
// digests: DIGESTS, those of the CHUNKS when taken already, or taken here.
std::string WRITESERIESFILE(const std::string &NAME, const std::string &HEAD, const std::vector<std::string> &CHUNKS,
                            const std::vector<std::string> &DIGESTS = {});
// Writes TEXT and a line end to standard output at once. What failed, as the console's diagnostic
// says it, or "" when it was taken.
std::string WRITECONSOLE(const std::string &TEXT);
