// The series file reader: a file's count line and term lines into a work series, the lines in the
// writer's layout by the column reader in chunks side by side, any other line by the general reader.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "store/unalltyp.h"

// Reads the file of prefix S and degree N in RUNFOLDER into R[1..M] and sets M; entries above M are
// not touched, and R grows only with the terms actually read.
void REATXTONE(uint8_t N, const std::string &S, int32_t &M, TROWPTR &R);

// The same reader on a named file (any path).
void REATXTFILE(const std::string &NAME, int32_t &M, TROWPTR &R);

// The same reader on file contents already in memory; NAME is used in diagnostics only.
void REATXTTEXT(const char *DATA, size_t SIZE, const std::string &NAME, int32_t &M, TROWPTR &R);

// Frees the calling thread's chunk buffers.
void TXTFREEREADER();
