// The packed product's write into ROWTRE: the terms ROWTRE held before keep their places and take
// their sums; the new keys follow in the order of their first arrival, which is the order of the
// serial run. On one table that is the table's own order; on slices, the new keys of all slices are
// merged by the place of their first arrival (the pair's position, difference before sum).
#pragma once

#include "algebra/packslice.h"

// A slice walked: its count of new keys published, and its new keys copied out in the order of their
// first arrival, for MERGESLICES.
void SLICENEWKEYS(TSLICE &SLICE);

// The product on one table written: ROWTRE's terms with their sums, the new keys after them, MECTRE
// grown by them; the table cleared for its next use.
void WRITEONETABLE();

// The product on slices written on N threads, each a range of places of first arrival with about as
// many new keys; the old terms go back slice by slice, MECTRE grows by the new keys, the tables are
// cleared for their next use.
void MERGESLICES(int N);
