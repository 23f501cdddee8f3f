// The packed product's settings as the program starts, and the slice of a key.
#include "algebra/packstate.h"

int64_t OWNERPAIRS = PAIRSPEROWNER;
int64_t SPREADOWNERPAIRS = SPREADPAIRSPEROWNER;
#if defined(__x86_64__)
bool WIDEWALK = __builtin_cpu_supports("avx2");
#else
bool WIDEWALK = false;
#endif
int64_t SLICEDFROM = SLICEDPAIRS;
int64_t SPREADPAIRSPERTERM = SPREADPAIRS;

int KEYSLICE(uint64_t A)
{
    return SLICEOF(A);
}
