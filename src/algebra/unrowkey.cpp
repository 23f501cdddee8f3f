// Term keys: whether two terms are to be added into one.
#include "algebra/unrowkey.h"

bool BOOCOMPAIR(const TROWVAR &X, const TROWVAR &E)
{
    return X.NPA == E.NPA && X.NPB == E.NPB;
}

bool BOOCOMPARE(const TROWVAR &X, const TROWVAR &E)
{
    if (X.FCS != E.FCS) return false;
    if (!BOOCOMPAIR(X, E)) return false;
    for (int i = 1; i <= NUMSEL; ++i)
        if (X.MEC[i] != E.MEC[i]) return false;
    for (int i = 1; i <= MAXARG; ++i)
        if (X.MAR[i] != E.MAR[i]) return false;
    return true;
}
