// The global work series, their counts, the zero term and the two truncation settings.
#pragma once
#include <cstdint>

#include "store/unalltyp.h"

extern TROWPTR ROWONE, ROWTWO, ROWTRE, ROWFUR, ROWFIV, ROWSIX, ROWAUX, ROWTMP, ROWCOH;
extern int32_t MECONE, MECTWO, MECTRE, MECFUR, MECFIV, MECSIX, MECAUX, MECTMP, MECCOH;

// The nine work series in the order of allocation, ROWONE first, and their counts in the same order.
inline constexpr int ROWCOUNT = 9;
extern TROWPTR *const ALLROWS[ROWCOUNT];
extern int32_t *const ALLCOUNTS[ROWCOUNT];

// The zero term: tags 0, amplitude 0, all powers and multipliers 0, type 'C'.
extern TROWVAR RECNUL;
// Amplitude cut-off of the series product (DEFAULTAMPLIM unless the run is given another).
extern long double AMPLIM;
// Truncation order: largest total power of e, s, e', s' that a product keeps.
extern int8_t MAXSUM;
