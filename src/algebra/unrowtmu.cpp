// Accumulation of a term into any series given by count and buffer.
#include "algebra/unrowtmu.h"

#include "algebra/unrowkey.h"
#include "runtime/unfaults.h"

void NEXTTERMEM(TROWVAR X, int32_t &ME, TROWPTR &RO)
{
    for (int32_t M = 1; M <= ME; ++M) {
        if (BOOCOMPARE(X, RO[M])) {
            RO[M].AMP = RO[M].AMP + X.AMP;
            return;
        }
    }
    ME = ADD32(ME, 1);
    ROWROOM(RO, ME);
    RO[ME] = X;
}
