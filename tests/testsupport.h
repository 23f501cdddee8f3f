// Shared test fixtures: the store allocated once per test program, a fixed clock, a scratch folder,
// and a subprocess runner for the built program.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "store/unalltyp.h"

// Allocates the nine work series once (the first call), sets RECNUL, AMPLIM = 1e-9, MAXSUM = 10 and
// empties every series.
void FRESHSTORE();

// The clock stamp becomes "  21.12.2024  01h58m07s" until RESTORECLOCK.
void FIXCLOCK();
void RESTORECLOCK();

// A new empty folder under the system's temporary folder; the current folder moves there. The
// destructor moves back and removes the folder with its files.
struct SCRATCHDIR {
    std::string PATH, OLD;
    SCRATCHDIR();
    ~SCRATCHDIR();
};

// The whole contents of a file ("" when it cannot be read).
std::string READALL(const std::string &path);
// The documents for users: README.md, then every page of docs/ by name, as paths from the source folder.
std::vector<std::string> USERDOCUMENTS();
// Their texts one after another, each ended by a newline.
std::string USERDOCUMENTSTEXT();
// Every series file (.txt) of folder DIR by name, as its name, a newline and its lines from the second
// on: the first holds the clock stamp.
std::vector<std::string> SERIESBODIES(const std::string &DIR);
// Writes TEXT as the whole contents of a file.
void WRITEALL(const std::string &path, const std::string &text);

// Runs a shell command; returns its exit status (-1 when it did not exit normally) and fills OUT with
// its standard output and ERR with its standard error.
int RUNCOMMAND(const std::string &cmd, std::string &out, std::string &err);

// Runs F in a child process whose standard output goes to OUTPATH ("" for a file of its own, read
// into OUT); returns its exit status (0 when F returns, -1 when it did not exit normally) and fills
// ERR with its standard error.
int RUNCHILD(const std::function<void()> &F, std::string &OUT, std::string &ERR, const std::string &OUTPATH = "");

// A term with the given fields, tags 0.
TROWVAR TERM(long double amp, std::initializer_list<int> mec, std::initializer_list<int> mar, char fcs = 'C');

// The environment, as a command's prefix, in which every write of the file NAME (or of its temporary
// name) fails as on a full disk (tests/fullfile.cpp, loaded into the program).
inline std::string FULLDISKFOR(const std::string &NAME)
{
    return "DISTURB_FULL_FILE='/" + NAME + "' LD_PRELOAD='" + DISTURB_FULLFILE_LIB +
           "' ASAN_OPTIONS=\"verify_asan_link_order=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}\" ";
}

// The path of the built program.
inline const char *DISTURBEXE()
{
    return DISTURB_EXE;
}
