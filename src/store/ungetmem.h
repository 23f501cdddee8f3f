// Allocation and release of the nine work series buffers, held for the whole run.
#pragma once

// Allocates the nine buffers of MAXARR terms each, ROWONE first; contents and counts are not touched.
void GETROWMEM();
// Releases the nine buffers in the reverse order, ROWCOH first.
void FREEROWMEM();
