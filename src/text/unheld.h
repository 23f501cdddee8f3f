// The run's output folder held by this run alone, and the series files it wrote proven to be the
// same when it reads them back.
//
// Two runs writing into one folder would read each other's pec and pol files in their product
// stage and leave series that match neither run; a file replaced while the run computes would do
// the same. So a run holds an exclusive advisory lock on the folder itself for its whole life, and
// keeps, for every file it writes, the device, inode, size and modification time that fstat gave on
// the open file when its last byte was written and the digests of the bytes it wrote; the reader
// compares the first with what fstat gives on the file it opened and proves the bytes it read by
// their digest (a file changed in place, its time set back, has the same inode and time).
#pragma once
#include <cstddef>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "text/undigest.h"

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

// What was kept of a file written: what fstat gave once its last byte was written, its head lines,
// and the file in parts as it was written (the head, then each chunk of term lines): where each part
// ends and the proof of its bytes (TPROOF), by which a read-back (and the record's reading) is proven
// part by part.
struct TWRITTENFILE {
    struct stat ST;
    std::string HEAD;
    std::vector<size_t> PARTEND;
    std::vector<std::string> PARTDIGEST;
};

// Keeps W under NAME (any thread).
void KEEPWRITTEN(const std::string &NAME, const TWRITTENFILE &W);
// True, with W, when KEEPWRITTEN kept the file NAME.
bool WRITTENFILE(const std::string &NAME, TWRITTENFILE &W);

// The words of a read-back whose bytes are not those written.
inline constexpr char NOTASWRITTEN[] = "changed since this run wrote it (its bytes are not those written)";

// "" when ST, what fstat gives on the file NAME just opened for reading, is what KEEPWRITTEN kept
// under NAME; else what differs, for the diagnostic. Always "" while PROVEREADS is off.
std::string SAMEASWRITTEN(const std::string &NAME, const struct stat &ST);
