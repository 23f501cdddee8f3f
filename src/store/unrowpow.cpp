// The truncation order of a degree.
#include "store/unrowpow.h"

int8_t TOGETMAXSUM(uint8_t NP)
{
    if (NP <= 2) return 10;
    if (NP <= 6) return 8;
    if (NP <= 12) return 6;
    return 4;
}
