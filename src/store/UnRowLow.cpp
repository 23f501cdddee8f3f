// Moves of the result series ROWTRE and the auxiliary series ROWAUX into another work series.
// The source keeps its terms; target entries above the new count are left as they were.
#include "store/UnRowLow.h"

#include "store/unallvar.h"

static void COPYROW(int32_t &MT, TROWPTR &RT, int32_t MS, const TROWPTR &RS)
{
    ROWROOM(RT, MS);
    for (int32_t k = 1; k <= MS; ++k) RT[k] = RS[k];
    MT = MS;
}

void LOWERROW(uint8_t I)
{
    switch (I) {
    case 1: COPYROW(MECONE, ROWONE, MECTRE, ROWTRE); break;
    case 2: COPYROW(MECTWO, ROWTWO, MECTRE, ROWTRE); break;
    case 3: COPYROW(MECAUX, ROWAUX, MECTRE, ROWTRE); break;
    default: break;
    }
}

void LOWERAUX(uint8_t I)
{
    switch (I) {
    case 1: COPYROW(MECONE, ROWONE, MECAUX, ROWAUX); break;
    case 2: COPYROW(MECTWO, ROWTWO, MECAUX, ROWAUX); break;
    case 3: COPYROW(MECTRE, ROWTRE, MECAUX, ROWAUX); break;
    default: break;
    }
}
