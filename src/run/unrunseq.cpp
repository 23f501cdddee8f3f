// The sequence of a run, one for the program and a run inside a host process.
#include "run/unrunseq.h"

#include "record/unfolder.h"
#include "record/unrunrec.h"
#include "run/UnLegMul.h"
#include "runtime/unfaults.h"
#include "runtime/unthreads.h"
#include "store/ungetmem.h"
#include "text/unbehind.h"
#include "text/unconsol.h"
#include "text/unheld.h"
#include "text/unrowtxt.h"

void RUNSEQUENCE(TRUNCHOICE &C, const TRUNWAY &W, std::time_t START)
{
    ORDERTABLE = C.ORDERS;
    RUNCUT = C.CUT;
    RUNFOLDER = C.FOLDER;
    CONSILENT = C.QUIET;
    THREADCOUNT = C.THREADS > 0 ? C.THREADS : AFFINITYCORES();
    TXTTHREADS = THREADCOUNT;
    // The folder held for this run alone until it ends: a second run into it stops at once, before
    // anything is written, and the files this run reads back are proven to be those it wrote.
    std::string why;
    const int held = LOCKFOLDER(C.FOLDER, why);
    if (held == 1) {
        const std::string busy = "the folder '" + (C.FOLDER.empty() ? std::string(".") : C.FOLDER) +
                                 "' is in use by another run or a tool reading it";
        if (W.INUSE != nullptr) W.INUSE(busy);
        FAULT("RUNINPROCESS", busy);
    }
    if (held < 0) FAULT("LOCKFOLDER", why);
    PROVEREADS = true;
    C.REMOVED = CLEARSTALE(C.FOLDER, C.DEGREE);
    if (W.REMOVED != nullptr) W.REMOVED(C);
    if (W.BEHIND && THREADCOUNT > 1) BEHINDSTART();
    GETROWMEM();
    if (W.STARTING != nullptr) W.STARTING();
    LEGECCMULT((uint8_t)C.DEGREE);
    if (W.ENDED != nullptr) W.ENDED();
    CONCLOSE();
    if (W.RECORD)
        WRITERUNREC(C.FOLDER, MAKERUNREC(C.FOLDER, C.VERSION, C.ARGUMENTS, C.DEGREE, ORDERTABLE, C.CUTTEXT,
                                         THREADCOUNT, START));
}
