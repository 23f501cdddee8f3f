// Term keys: whether two terms are to be added into one. Below the accumulation into a series
// (unrowtmu), which the series product (UnRowMul) calls, so that neither file needs the other's.
#pragma once

#include "store/unalltyp.h"

// True when the tags NPA and NPB of X and E agree.
bool BOOCOMPAIR(const TROWVAR &X, const TROWVAR &E);
// True when the term keys (type, tags, six powers, six multipliers) of X and E agree; the amplitudes
// are not compared.
bool BOOCOMPARE(const TROWVAR &X, const TROWVAR &E);
