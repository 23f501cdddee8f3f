// Series text files: the name, the three head lines and one fixed-column line per term, CR LF ended.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "store/unalltyp.h"
#include "text/unsername.h"

// The formula of a file: "pec" -> (1/r')*(r/r')^NN, "pol" -> P_(NN)(cos(H)),
// "puf" -> (1/r')*(r/r')^NN*P_(NN)(cos(H)), tested in that order; "" for any other prefix.
std::string STRFORMUL(uint8_t N, const std::string &S);

// The folder that WRTTXTONE and REATXTONE work in: "" for the current folder, else a path to which
// "/" and the file name are added.
extern std::string RUNFOLDER;
// The path of the file of prefix S and degree N in RUNFOLDER.
std::string TXTFILEPATH(uint8_t N, const std::string &S);

// Threads the writer and the reader may use for the term lines of one file (1: the caller's alone).
// The bytes written and the terms read are the same for every count: a file is cut into chunks of
// whole lines, each chunk is formatted or parsed by itself, and the chunks are joined in order.
extern int TXTTHREADS;
// Set on a thread that reads beside the run's task sets (reading ahead): its files are written and
// read on that thread alone, so that it never takes the pool the run's own sets are waiting for.
extern thread_local bool TXTALONE;
// The fewest term lines a chunk gets; a smaller file is done by one thread.
inline constexpr int32_t TXTCHUNKTERMS = 2048;

// Writes R[1..M] to the file of prefix S and degree N in RUNFOLDER, replacing it.
void WRTTXTONE(uint8_t N, const std::string &S, int32_t M, const TROWPTR &R);
// Called, when set, after WRTTXTONE has written (or handed over) a file: the run's progress line.
extern void (*WROTESERIES)(uint8_t N, const std::string &S);

// Reads the file of prefix S and degree N in RUNFOLDER into R[1..M] and sets M; entries above M are
// not touched, and R grows only with the terms actually read.
void REATXTONE(uint8_t N, const std::string &S, int32_t &M, TROWPTR &R);

// Frees the writer's kept chunk texts and the calling thread's read buffer (a host process, after a
// run: its memory goes back).
void TXTFREEBUFFERS();

// The same reader on a named file (any path).
void REATXTFILE(const std::string &NAME, int32_t &M, TROWPTR &R);

// The whole contents of the series file NAME, SIZE bytes (a NUL follows them), in a buffer of the
// calling thread kept until its next call. Stops the run, as the reader does, when NAME cannot be
// opened or read, is not a regular file, changes its size while it is read, or is not the file
// this run wrote under that name (see unheld.h); holds no more than the file's size.
const char *REATXTBYTES(const std::string &NAME, size_t &SIZE);

// A term line in the writer's layout, read by its columns: true when the SIZE bytes at LINE begin with
// one (78 characters, a blank or minus in column 2 and the fields as the writer fills them, each
// within -128..127, an exponent the exact conversion reaches, then LF or CR LF), with its term in X
// and its bytes in LEN. Any other line is the general reader's (REATXTTEXT), which gives the same
// term where this one does.
bool COLUMNTERM(const char *LINE, size_t SIZE, TROWVAR &X, size_t &LEN);

// The same reader on file contents already in memory; NAME is used in diagnostics only.
void REATXTTEXT(const char *DATA, size_t SIZE, const std::string &NAME, int32_t &M, TROWPTR &R);
