// Reading ahead in the product stage: the pol and pec files of the next degree read on a thread of
// their own while the run multiplies and writes the degree before.
//
// The terms are those REATXTONE reads (the same reader, each file on that thread alone, so that it
// never takes the pool from the product); the buffers only change hands. A fault of the reading is
// kept and reported when the run takes the files, its place in the serial order: everything before
// it is written as on one thread, and the diagnostic is the one REATXTONE gives.
#pragma once
#include <cstdint>

#include "store/unalltyp.h"

// Starts the reader's thread; false when it cannot be started (the caller then reads the files itself).
bool AHEADSTART();

// Asks for the files pol N and pec N of RUNFOLDER, read into the reader's own buffers.
void AHEADASK(uint8_t N);

// Waits for the files asked for, then swaps their buffers with (RP, MP) and (RE, ME): pol N and pec N
// as REATXTONE(N, "pol", MP, RP) and REATXTONE(N, "pec", ME, RE) read them, except that the entries
// above MP and ME are not those the buffers held. A fault of the reading stops the run here.
void AHEADTAKE(int32_t &MP, TROWPTR &RP, int32_t &ME, TROWPTR &RE);

// Ends the reader's thread (joined, any read asked for finished first) and frees its buffers.
void AHEADSTOP();
