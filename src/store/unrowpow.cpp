// The truncation order of a degree, from the run's order table.
#include "store/unrowpow.h"

#include "store/unallcon.h"

const std::vector<TORDERITEM> DEFAULTORDERS = {{10, 2}, {8, 6}, {6, 12}, {4, 255}};
// Copied from DEFAULTORDERS during static initialization, so it has to stay below it in this file.
std::vector<TORDERITEM> ORDERTABLE = DEFAULTORDERS;
long double RUNCUT = DEFAULTAMPLIM;

int8_t ORDEROF(const std::vector<TORDERITEM> &T, uint8_t NP)
{
    // With the default table, degree 7 passes over bounds 2 and 6 and stops at 12, giving order 6.
    for (const TORDERITEM &t : T)
        if (NP <= t.UPTO) return t.ORDER;
    // Reached only when no bound covers NP; back() needs a table that is not empty.
    return T.back().ORDER;
}

int8_t TOGETMAXSUM(uint8_t NP)
{
    return ORDEROF(ORDERTABLE, NP);
}
