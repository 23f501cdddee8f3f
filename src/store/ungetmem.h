// Allocation, growth and release of the nine work series buffers.
#pragma once

// Allocates the nine buffers of ROWFIRSTCAP terms each, ROWONE first; counts are not touched and the
// entries are the zero term as it stands.
void GETROWMEM();
// Releases the nine buffers in the reverse order, ROWCOH first.
void FREEROWMEM();
