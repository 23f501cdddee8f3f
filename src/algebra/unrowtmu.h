// Accumulation of a term into any series given by count and buffer.
#pragma once
#include <cstdint>

#include "store/unalltyp.h"

// Accumulates X into the series (ME, RO): adds into the first term with the same key (BOOCOMPARE),
// else appends, growing RO when it is full (ROWROOM; a count past the int32 range is a fault).
// Given:    X, the term (a copy); ME, RO, the series.
// Returned: ME grown by one and RO perhaps moved when X was appended.
void NEXTTERMEM(TROWVAR X, int32_t &ME, TROWPTR &RO);
