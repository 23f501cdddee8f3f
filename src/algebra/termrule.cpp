// The term arithmetic shared by the plain and the packed product.
#include "algebra/termrule.h"

#include "runtime/unfaults.h"
#include "store/unallvar.h"

// Sign and power rules for single terms, worked in place on the caller's records.
void TOPOSITIVEA(TROWVAR &X)
{
    for (int i = 1; i <= MAXARG; ++i) {
        if (X.MAR[i] > 0) return;
        if (X.MAR[i] < 0) {
            // Multipliers before i are zero, so (0, -1, 2) becomes (0, 1, -2).
            for (int j = i; j <= MAXARG; ++j) X.MAR[j] = TOI8(-X.MAR[j]);
            if (X.FCS == 'S') AMPFACTOR(-1.0L, X.AMP);
            return;
        }
    }
}

void POWERPARM(const TROWVAR &A, const TROWVAR &B, TROWVAR &C)
{
    C.NPA = A.NPA;
    C.NPB = A.NPB;
    for (int i = 1; i <= NUMSEL; ++i) C.MEC[i] = TOI8(A.MEC[i] + B.MEC[i]);
}
