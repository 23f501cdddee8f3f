// Allocation and release of the nine work series buffers, held for the whole run.
#include "store/ungetmem.h"

#include <new>

#include "store/unallvar.h"
#include "store/unfaults.h"

static TROWPTR *const ALLROWS[] = {&ROWONE, &ROWTWO, &ROWTRE, &ROWFUR, &ROWFIV,
                                   &ROWSIX, &ROWAUX, &ROWTMP, &ROWCOH};

void GETROWMEM()
{
    for (TROWPTR *r : ALLROWS) {
        r->P = new (std::nothrow) TROWVAR[MAXARR];
        if (r->P == nullptr) FAULT("GETROWMEM", "memory allocation of a series buffer failed");
    }
}

void FREEROWMEM()
{
    for (int i = 8; i >= 0; --i) {
        delete[] ALLROWS[i]->P;
        ALLROWS[i]->P = nullptr;
    }
}
