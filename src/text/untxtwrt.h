// The series file writer: the head lines and one fixed-column line per term, CR LF ended, the term
// lines formatted in chunks side by side.
#pragma once
#include <cstdint>
#include <string>

#include "store/unalltyp.h"

// Writes R[1..M] to the file of prefix S and degree N in RUNFOLDER, replacing it.
void WRTTXTONE(uint8_t N, const std::string &S, int32_t M, const TROWPTR &R);
// Called, when set, after WRTTXTONE has written (or handed over) a file: the run's progress line.
extern void (*WROTESERIES)(uint8_t N, const std::string &S);

// Frees the chunk texts the writer keeps from file to file.
void TXTFREEWRITER();
