// The kernels shared by the packed product's walks.
#include "algebra/packkern.h"

#include "runtime/unfaults.h"
#include "store/unallvar.h"

// Rebuilds both product terms from the unpacked rows, one multiplier at a time, with no packed
// lanes involved. KEYINUSE is set on the plain B words before comparing, since D and S already
// carry it.
bool PLAINKEYS(int32_t MA, int32_t MB, const TPAIRKEYS &P)
{
    const TROWVAR &a = ROWONE[MA], &b = ROWTWO[MB];
    TROWVAR x = RECNUL;
    POWERPARM(a, b, x);
    x.FCS = a.FCS == b.FCS ? 'C' : 'S';
    for (int j = 1; j <= MAXARG; ++j) x.MAR[j] = TOI8(a.MAR[j] - b.MAR[j]);
    TOPOSITIVEA(x);
    const TKEYWORDS d = KEYWORDS(x);
    for (int j = 1; j <= MAXARG; ++j) x.MAR[j] = TOI8(a.MAR[j] + b.MAR[j]);
    TOPOSITIVEA(x);
    const TKEYWORDS s = KEYWORDS(x);
    return d.A == P.POWERS && (d.B | KEYINUSE) == P.D && (s.B | KEYINUSE) == P.S;
}

void BATCHAPPLY(TBATCH &BATCH, int &N, TKEYTABLE &TABLE)
{
    // Forward order matters: rounded sums depend on it, and the table lists new keys as they
    // arrive.
    for (int i = 0; i < N; ++i)
        APPLYPAIR(TABLE, BATCH.POWERS[i], BATCH.D[i], BATCH.S[i], BATCH.HD[i], BATCH.HS[i], BATCH.ATNEG[i], *BATCH.AA[i],
                  *BATCH.AB[i]);
    N = 0;
}
