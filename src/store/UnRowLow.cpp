// Moves of the result series ROWTRE and the auxiliary series ROWAUX into another work series.
// The source keeps its terms; target entries above the new count are left as they were.
#include "store/UnRowLow.h"

#include <cstring>

#include "store/unallvar.h"
#include "runtime/unthreads.h"

void COPYROW(int32_t &MT, TROWPTR &RT, int32_t MS, const TROWPTR &RS)
{
    ROWROOM(RT, MS);
    if (MS > RS.CAP) FAULTINDEX(MS, RS.CAP, TSRCLOC::current());
    INPARTS(MS, PARTSFOR(MS, ROWPARTTERMS), [&](int, int32_t FROM, int32_t TO) {
        std::memcpy(RT.P + (FROM - 1), RS.P + (FROM - 1), sizeof(TROWVAR) * (size_t)(TO - FROM));
    });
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
