// The run's output folder held by this run alone, and the series files it wrote proven to be the
// same when it reads them back.
//
// Two runs writing into one folder would read each other's pec and pol files in their product
// stage and leave series that match neither run; a file replaced while the run computes would do
// the same. So a run holds an exclusive advisory lock on the folder itself for its whole life, and
// keeps, for every file it writes, the device, inode, size and modification time that fstat gave on
// the open file when its last byte was written; the reader compares them with what fstat gives on
// the file it opened.
#pragma once
#include <string>
#include <sys/stat.h>

// Takes an exclusive advisory lock (flock) on the folder DIR ("" for the current folder) for the
// life of the process or until RELEASEFOLDER, without waiting; a shared one with SHARED (a tool that
// reads the folder: tools may read side by side, a run may not write meanwhile). 0 when it is held;
// 1 when another process holds it in a way that excludes this one; -1, with WHY, when the folder
// cannot be opened or locked.
int LOCKFOLDER(const std::string &DIR, std::string &WHY, bool SHARED = false);

// Lets the folder LOCKFOLDER holds go, forgets the files kept and sets PROVEREADS off (a run inside a
// host process, which may run again in another folder or the same).
void RELEASEFOLDER();

// Whether the files written are kept and proven when read back; the program sets it, other users of
// the reader (the tools, the tests) read any file as it stands.
extern bool PROVEREADS;

// Keeps ST, what fstat gave on the file NAME once fully written, under NAME (any thread).
void KEEPWRITTEN(const std::string &NAME, const struct stat &ST);

// "" when ST, what fstat gives on the file NAME just opened for reading, is what KEEPWRITTEN kept
// under NAME; else what differs, for the diagnostic. Always "" while PROVEREADS is off.
std::string SAMEASWRITTEN(const std::string &NAME, const struct stat &ST);
