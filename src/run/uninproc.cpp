// A run inside a host process.
#include "run/uninproc.h"

#include <ctime>
#include <malloc.h>

#include "algebra/keyindex.h"
#include "algebra/packslice.h"
#include "options/unoption.h"
#include "run/UnLegMul.h"
#include "runtime/unfaults.h"
#include "store/unallvar.h"
#include "store/ungetmem.h"
#include "store/unrowini.h"
#include "text/unconsol.h"
#include "text/unheld.h"
#include "text/unrowtxt.h"

bool BOORUNCHOICE(const TRUNCHOICE &C, std::string &WHY)
{
    if (C.DEGREE < 0 || C.DEGREE > MAXDEGREE) {
        WHY = "degree " + std::to_string(C.DEGREE) + " is not in 0.." + std::to_string(MAXDEGREE);
        return false;
    }
    if (C.THREADS < 0 || C.THREADS > THREADLIMIT) {
        WHY = "threads " + std::to_string(C.THREADS) + " is not in 1.." + std::to_string(THREADLIMIT);
        return false;
    }
    if (!(C.CUT >= 0) || C.CUT > 1e4000L) {
        WHY = "the cut must be a finite number >= 0";
        return false;
    }
    const std::vector<TORDERITEM> kept = ORDERTABLE;
    ORDERTABLE = C.ORDERS;
    const bool fits = BOORUNFITS((uint8_t)C.DEGREE, WHY);
    ORDERTABLE = kept;
    return fits;
}

namespace {
// The settings of the program without options, and empty work series.
void RESETCORE()
{
    KEYINDEXRESET();
    FREEROWMEM();
    RECNULLO();
    for (int32_t *c : ALLCOUNTS) *c = 0;
    ORDERTABLE = DEFAULTORDERS;
    RUNCUT = DEFAULTAMPLIM;
    RUNFOLDER.clear();
    CONSILENT = false;
    FAULTPLACE = "start";
    RELEASEFOLDER();
}

// After a run the work series, the writer's and the reader's buffers are freed and the heap's free
// pages go back to the system: a host that runs again, or does other work, has the memory it had.
struct TRESETAFTER {
    ~TRESETAFTER()
    {
        RESETCORE();
        KEYINDEXFREE();
        SLICETABLES.clear();
        TXTFREEBUFFERS();
        malloc_trim(0);
    }
};
} // namespace

void RUNINPROCESS(TRUNCHOICE &C)
{
    const std::time_t start = std::time(nullptr);
    RESETCORE();
    TRESETAFTER after;
    RUNSEQUENCE(C, TRUNWAY{}, start);
}
