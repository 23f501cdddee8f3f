// The global work series, their counts, the zero term and the two truncation settings.
#include "store/unallvar.h"

#include <type_traits>

TROWPTR ROWONE, ROWTWO, ROWTRE, ROWFUR, ROWFIV, ROWSIX, ROWAUX, ROWTMP, ROWCOH;
int32_t MECONE, MECTWO, MECTRE, MECFUR, MECFIV, MECSIX, MECAUX, MECTMP, MECCOH;

TROWPTR *const ALLROWS[ROWCOUNT] = {&ROWONE, &ROWTWO, &ROWTRE, &ROWFUR, &ROWFIV, &ROWSIX, &ROWAUX, &ROWTMP, &ROWCOH};
int32_t *const ALLCOUNTS[ROWCOUNT] = {&MECONE, &MECTWO, &MECTRE, &MECFUR, &MECFIV, &MECSIX, &MECAUX, &MECTMP, &MECCOH};

// Buffers are moved by realloc and filled by copies: the term must stay a plain record.
static_assert(std::is_trivially_copyable_v<TROWVAR>);

TROWVAR RECNUL;
long double AMPLIM;
int8_t MAXSUM;
