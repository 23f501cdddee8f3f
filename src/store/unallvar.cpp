// The global work series, their counts, the zero term and the two truncation settings.
#include "store/unallvar.h"

TROWPTR ROWONE, ROWTWO, ROWTRE, ROWFUR, ROWFIV, ROWSIX, ROWAUX, ROWTMP, ROWCOH;
int32_t MECONE, MECTWO, MECTRE, MECFUR, MECFIV, MECSIX, MECAUX, MECTMP, MECCOH;

TROWVAR RECNUL;
long double AMPLIM;
int8_t MAXSUM;
