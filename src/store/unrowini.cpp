// The zero term and the resets of the work series.
#include "store/unrowini.h"

#include <algorithm>

#include "store/unallvar.h"
#include "runtime/unthreads.h"

void RECNULLO()
{
    RECNUL.NPA = 0;
    RECNUL.NPB = 0;
    RECNUL.AMP = 0.0L;
    for (int i = 1; i <= NUMSEL; ++i) RECNUL.MEC[i] = 0;
    for (int i = 1; i <= MAXARG; ++i) RECNUL.MAR[i] = 0;
    RECNUL.FCS = 'C';
}

// The whole capacity is reset, not only up to the count.
// Every entry of R the empty term: a bound on memory bandwidth, so large buffers are filled in
// parts on the run's threads.
static void FILLNUL(const TROWPTR &R)
{
    INPARTS(R.CAP, PARTSFOR(R.CAP, ROWPARTTERMS), [&](int, int32_t FROM, int32_t TO) {
        std::fill(R.P + (FROM - 1), R.P + (TO - 1), RECNUL);
    });
}

void ROWNULLO()
{
    for (int i = 0; i < ROWCOUNT; ++i) {
        *ALLCOUNTS[i] = 0;
        FILLNUL(*ALLROWS[i]);
    }
}

void ROWTRENUL()
{
    MECTRE = 0;
    MECAUX = 0;
    FILLNUL(ROWTRE);
    FILLNUL(ROWAUX);
}
