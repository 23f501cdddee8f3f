// The core inside a host process: faults as exceptions, the process's state kept across a call.
#include "runtime/unhost.h"

#include <cfenv>
#include <csetjmp>
#include <csignal>
#include <mutex>
#include <new>

#include "runtime/unthreads.h"

namespace {

// One call at a time: the core's work series and settings are the process's own.
std::mutex HOSTLOCK;

// Where a trap on the calling thread leaves to, and the fault it met: no exception can leave a
// signal handler, and the trap is synchronous, raised by the call's own instruction.
sigjmp_buf *HOSTJUMP = nullptr;
TFAULT TRAPPED;
thread_local bool CALLING = false;

void HOSTFAULT(const TFAULT &F, bool TRAP)
{
    if (TRAP) {
        TRAPPED = F;
        siglongjmp(*HOSTJUMP, 1);
    }
    throw TFAULTERROR(F);
}

void ONINTERRUPT(int)
{
    STOPASKED.store(true, std::memory_order_relaxed);
}

// Everything a call changes in the process, as it was before the call.
struct THOSTSAVED {
    TFPENV ENV;
    struct sigaction FPE, PIPE, INT;
    std::new_handler NEWHANDLER;
    TFAULTHANDLER HANDLER;
    void (*WAIT)(TFAULT &);
    const char *PLACE;
    int THREADS;
};

void SAVEHOST(THOSTSAVED &S)
{
    GETFPENV(S.ENV);
    sigaction(SIGFPE, nullptr, &S.FPE);
    sigaction(SIGPIPE, nullptr, &S.PIPE);
    sigaction(SIGINT, nullptr, &S.INT);
    S.NEWHANDLER = std::get_new_handler();
    S.HANDLER = FAULTHANDLER;
    S.WAIT = FAULTWAIT;
    S.PLACE = FAULTPLACE;
    S.THREADS = THREADCOUNT;
}

void RESTOREHOST(const THOSTSAVED &S)
{
    std::set_new_handler(S.NEWHANDLER);
    sigaction(SIGINT, &S.INT, nullptr);
    sigaction(SIGPIPE, &S.PIPE, nullptr);
    sigaction(SIGFPE, &S.FPE, nullptr);
    FAULTHANDLER = S.HANDLER;
    FAULTWAIT = S.WAIT;
    FAULTPLACE = S.PLACE;
    THREADCOUNT = S.THREADS;
    SETFPENV(S.ENV);
}

} // namespace

bool HOSTCALLING()
{
    return CALLING;
}

bool BOOINTERRUPT(const TFAULT &F)
{
    return F.KIND == TFAULTKIND::INTERRUPT;
}

void HOSTCALL(void (*BODY)(void *CTX), void *CTX)
{
    std::lock_guard<std::mutex> lock(HOSTLOCK);
    THOSTSAVED saved;
    SAVEHOST(saved);
    STOPASKED.store(false);
    FAULTHANDLER = HOSTFAULT;
    // Writing behind is the program's alone: a host's writes are made at once.
    FAULTWAIT = nullptr;
    // An interrupt asks the work to stop only where the host takes interrupts: a process that ignores
    // SIGINT (started in the background, or by a caller that keeps it) goes on ignoring it.
    if (saved.INT.sa_handler != SIG_IGN) {
        struct sigaction si {};
        si.sa_handler = ONINTERRUPT;
        sigemptyset(&si.sa_mask);
        sigaction(SIGINT, &si, nullptr);
    }
    std::exception_ptr thrown;
    sigjmp_buf jump;
    HOSTJUMP = &jump;
    CALLING = true;
    volatile bool trapped = true;
    if (sigsetjmp(jump, 1) == 0) {
        try {
            // The run's environment whatever the host's: rounding to nearest and the x87's 64-bit
            // mantissa (a host rounding upward would change the bits), then the run's traps.
            std::fesetenv(FE_DFL_ENV);
            INSTALLFAULTS();
            // The program's allocation fault ends the process; here a failed allocation throws
            // std::bad_alloc, which unwinds to this call.
            std::set_new_handler(nullptr);
            BODY(CTX);
        } catch (const std::bad_alloc &) {
            TFAULT f;
            f.PROGRAM = FAULTPROGRAM;
            f.ROUTINE = FAULTPLACE;
            f.WHAT = "memory allocation failed";
            thrown = std::make_exception_ptr(TFAULTERROR(f));
        } catch (...) {
            thrown = std::current_exception();
        }
        trapped = false;
    }
    HOSTJUMP = nullptr;
    CALLING = false;
    // No thread of the pool outlives the call (a host may fork, or never call again).
    THREADSSTOP();
    RESTOREHOST(saved);
    // An interrupt that the work did not meet (it came after the last place that polls) goes to the
    // host's own handler, as if it had come after the call: never lost.
    bool interrupted = false;
    if (thrown) {
        try {
            std::rethrow_exception(thrown);
        } catch (const TFAULTERROR &e) {
            interrupted = BOOINTERRUPT(e.FAULT);
        } catch (...) {
        }
    }
    if (STOPASKED.exchange(false) && !interrupted) std::raise(SIGINT);
    if (trapped) throw TFAULTERROR(TRAPPED);
    if (thrown) std::rethrow_exception(thrown);
}
