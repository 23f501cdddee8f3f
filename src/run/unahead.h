// Reading ahead in the product stage: the pol and pec files of the next degrees read on threads of
// their own while the run multiplies and writes the degree before.
//
// The terms are those REATXTONE reads (the same reader, each file on that thread alone, so that it
// never takes the pool from the product); the buffers only change hands. A fault of the reading is
// kept and reported when the run takes the files, its place in the serial order: everything before
// it is written as on one thread, and the diagnostic is the one REATXTONE gives.
#pragma once
#include <cstdint>

#include "store/unalltyp.h"

// The readers, each a degree. Degree N is read by reader N modulo AHEADREADERS, so at most that many
// degrees are asked for and not yet taken. One: with the term lines read by their columns, a reader
// reads the next degree's files in less time than the product and the write of a degree take on 15
// threads, and a second reader only held a second pair of buffers (the +6 run on 15 threads: 51 MB
// less at its peak, and as fast; degree 99 at order 6: 15 MB) and took a core from the pool.
inline constexpr int AHEADREADERS = 1;

// Starts the readers' threads; false when they cannot all be started (the caller then reads the files
// itself).
bool AHEADSTART();

// Asks for the files pol N and pec N of RUNFOLDER, read into the buffers of degree N's reader; the
// degree it read before must have been taken.
void AHEADASK(uint8_t N);

// Waits for the files of degree N, asked for, then swaps their buffers with (RP, MP) and (RE, ME): pol N and pec N
// as REATXTONE(N, "pol", MP, RP) and REATXTONE(N, "pec", ME, RE) read them, except that the entries
// above MP and ME are not those the buffers held. A fault of the reading stops the run here.
void AHEADTAKE(uint8_t N, int32_t &MP, TROWPTR &RP, int32_t &ME, TROWPTR &RE);

// Ends the readers' threads (joined, any read asked for finished first) and frees their buffers.
void AHEADSTOP();
