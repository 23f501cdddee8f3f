// Run-stopping faults: one diagnostic line on standard error, exit status 1, files already written kept.
#include "runtime/unfaults.h"

#include <atomic>
#include <cfenv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <unistd.h>

#include "runtime/unshow.h"

// The run traps overflow, division by zero and invalid operation through feenableexcept, a GNU C
// library call; without it those faults would pass silently, so no other library is accepted.
#if !defined(__GLIBC__)
#error "disturb needs the GNU C library: floating-point traps are enabled with feenableexcept"
#endif

TFAULTHANDLER FAULTHANDLER = DEFAULTFAULTHANDLER;
const char *FAULTPLACE = "start";
const char *FAULTPROGRAM = "disturb";
thread_local TTHREADFAULT THREADFAULT = nullptr;
std::atomic<bool> STOPASKED{false};

namespace {
// True while the floating-point trap's handler runs on this thread.
thread_local bool INTRAP = false;
// The kind that the faults raised on this thread take.
thread_local TFAULTKIND FAULTKINDNOW = TFAULTKIND::WORK;
}

INPUTFAULTS::INPUTFAULTS() : OLD(FAULTKINDNOW)
{
    FAULTKINDNOW = TFAULTKIND::INPUT;
}

INPUTFAULTS::~INPUTFAULTS()
{
    FAULTKINDNOW = OLD;
}

std::string FAULTWORDS(const TFAULT &F)
{
    std::string t = F.ROUTINE + ": ";
    if (!F.FILE.empty()) t += F.FILE + (F.LINE > 0 ? " line " + std::to_string(F.LINE) : std::string()) + ": ";
    t += F.WHAT;
    if (!F.SOURCE.empty()) t += " (" + F.SOURCE + ":" + std::to_string(F.SOURCELINE) + ")";
    return t;
}

std::string FAULTTEXT(const TFAULT &F)
{
    return F.PROGRAM + ": " + FAULTWORDS(F);
}

const char *FAULTKINDNAME(TFAULTKIND K)
{
    switch (K) {
    case TFAULTKIND::INPUT: return "input";
    case TFAULTKIND::INTERRUPT: return "interrupt";
    case TFAULTKIND::WORK: break;
    }
    return "work";
}

int FAULTEXIT(const TFAULT &F)
{
    return F.KIND == TFAULTKIND::INPUT ? EXITBADARGS : EXITFAULT;
}

void DEFAULTFAULTHANDLER(const TFAULT &F, bool)
{
    ONEREPORTER();
    // What the console already received stays; a console that cannot take it is no reason to lose the
    // diagnostic.
    std::fflush(stdout);
    SHOWHALT();
    std::string line = FAULTTEXT(F) + "\n";
    ssize_t ignored = write(2, line.data(), line.size());
    (void)ignored;
    std::_Exit(FAULTEXIT(F));
}

void (*FAULTWAIT)(TFAULT &F) = nullptr;

namespace {
// Waits for the writes handed over before it (FAULTWAIT), then hands the fault to the handler.
[[noreturn]] void REPORT(TFAULT &F, bool TRAP)
{
    if (FAULTWAIT != nullptr) FAULTWAIT(F);
    FAULTHANDLER(F, TRAP);
    std::abort();  // a handler must not return
}

// Names the program and hands the fault to the thread's receiver, or reports it.
[[noreturn]] void RAISE(TFAULT &&F)
{
    F.PROGRAM = FAULTPROGRAM;
    const bool trap = INTRAP;
    INTRAP = false;
    // A trap is the arithmetic's own, wherever it struck.
    if (!trap && F.KIND == TFAULTKIND::WORK) F.KIND = FAULTKINDNOW;
    if (THREADFAULT != nullptr) THREADFAULT(F, trap);
    REPORT(F, trap);
}
} // namespace

void FAULTREPORT(const TFAULT &F)
{
    TFAULT f = F;
    REPORT(f, false);
}

void FAULT(const char *routine, const std::string &what)
{
    TFAULT f;
    f.ROUTINE = routine;
    f.WHAT = what;
    RAISE(std::move(f));
}

void FAULTFILE(const char *routine, const std::string &file, long line, const std::string &what)
{
    TFAULT f;
    f.ROUTINE = routine;
    f.FILE = file;
    f.LINE = line;
    f.WHAT = what;
    RAISE(std::move(f));
}

void FAULTINTERRUPT()
{
    TFAULT f;
    f.ROUTINE = "interrupt";
    f.WHAT = "interrupted";
    f.KIND = TFAULTKIND::INTERRUPT;
    RAISE(std::move(f));
}

std::string ROUTINENAME(const TSRCLOC &l)
{
    std::string s = l.function_name();
    std::string::size_type p = s.find('(');
    if (p != std::string::npos) s.erase(p);
    p = s.rfind(' ');
    if (p != std::string::npos) s.erase(0, p + 1);
    return s;
}

void FAULTAT(const TSRCLOC &l, const std::string &what)
{
    TFAULT f;
    f.ROUTINE = ROUTINENAME(l);
    f.WHAT = what;
    f.SOURCE = l.file_name();
    std::string::size_type p = f.SOURCE.rfind("src/");
    if (p != std::string::npos) f.SOURCE.erase(0, p + 4);
    f.SOURCELINE = l.line();
    RAISE(std::move(f));
}

void FAULTINDEX(long long k, long long CAP, const TSRCLOC &l)
{
    FAULTAT(l, "series index " + std::to_string(k) + " outside 1.." + std::to_string(CAP));
}

void FAULTRANGE(long long k, long long lo, long long hi, const TSRCLOC &l)
{
    FAULTAT(l, "index " + std::to_string(k) + " outside " + std::to_string(lo) + ".." + std::to_string(hi));
}

void FAULTNARROW(long long v, const char *type, const TSRCLOC &l)
{
    FAULTAT(l, "integer " + std::to_string(v) + " does not fit " + type);
}

void FAULTOVERFLOW(long long a, char op, long long b, const TSRCLOC &l)
{
    FAULTAT(l, "int32 overflow in " + std::to_string(a) + " " + op + " " + std::to_string(b));
}

static void ONFPTRAP(int, siginfo_t *info, void *)
{
    const char *what = "floating-point trap";
    switch (info->si_code) {
    case FPE_FLTOVF: what = "floating-point overflow"; break;
    case FPE_FLTDIV: what = "floating-point division by zero"; break;
    case FPE_FLTINV: what = "floating-point invalid operation"; break;
    case FPE_INTDIV: what = "integer division by zero"; break;
    case FPE_INTOVF: what = "integer overflow"; break;
    default: break;
    }
    // The trap is synchronous, raised by the faulting instruction itself, so the ordinary fault path
    // may run here.
    INTRAP = true;
    // The fault is kept in storage of the thread, not on its stack: a task's trap leaves by a jump,
    // past the destructors of the frames it leaves, whichever thread ran the task.
    static thread_local TFAULT trapped;
    trapped = TFAULT{};
    trapped.ROUTINE = FAULTPLACE;
    trapped.WHAT = what;
    RAISE(std::move(trapped));
}

const char *(*NOMEMORYWAIT)() = nullptr;

namespace {
std::atomic<bool> NOMEMORYCLAIMED{false}, NOMEMORYLATE{false};
}

bool NOMEMORYSECOND()
{
    return NOMEMORYLATE.load();
}

void ONEREPORTER()
{
    // Two threads may meet the same failed write (the writer's fault seen by the run and by a reader
    // waiting for the file): the first reports, any other sleeps until the process ends.
    if (NOMEMORYCLAIMED.exchange(true))
        for (;;) pause();
}

void NOMEMORYSTOP()
{
    // The first thread to fail reports; any other sleeps until the process ends.
    if (NOMEMORYCLAIMED.exchange(true)) {
        NOMEMORYLATE.store(true);
        for (;;) pause();
    }
    std::fflush(stdout);
    SHOWHALT();
    static char line[512];
    size_t n = 0;
    const auto put = [&](const char *s) {
        while (*s != 0 && n < sizeof line - 1) line[n++] = *s++;
    };
    const char *failed = NOMEMORYWAIT != nullptr ? NOMEMORYWAIT() : nullptr;
    if (failed != nullptr) {
        // A write that failed before came first in the serial order.
        put(failed);
    } else {
        put(FAULTPROGRAM);
        put(": ");
        put(FAULTPLACE != nullptr ? FAULTPLACE : "run");
        put(": memory allocation failed");
    }
    line[n++] = '\n';
    for (size_t at = 0; at < n;) {
        const ssize_t w = write(2, line + at, n - at);
        if (w <= 0) break;
        at += (size_t)w;
    }
    std::_Exit(FAULTSTATUS);
}

// Without allocating: the ordinary fault path builds strings, and an allocation failing there would
// call this handler again until the stack ran out.
static void ONNOMEMORY()
{
    NOMEMORYSTOP();
}

void GETFPENV(TFPENV &E)
{
    std::fegetenv(&E.ENV);
    asm volatile("fnstcw %0" : "=m"(E.X87));
    asm volatile("stmxcsr %0" : "=m"(E.MXCSR));
}

void SETFPENV(const TFPENV &E)
{
    // Pending flags go first, so that loading the control word cannot raise them again.
    asm volatile("fnclex");
    std::fesetenv(&E.ENV);
    asm volatile("fldcw %0" : : "m"(E.X87));
    asm volatile("ldmxcsr %0" : : "m"(E.MXCSR));
}

void INSTALLFAULTS()
{
    struct sigaction sa {};
    sa.sa_sigaction = ONFPTRAP;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGFPE, &sa, nullptr);
    // A closed pipe on standard output then fails the write, which the console checks report.
    std::signal(SIGPIPE, SIG_IGN);
    std::set_new_handler(ONNOMEMORY);
    std::feclearexcept(FE_ALL_EXCEPT);
    // A processor that cannot trap makes this fail; the run would then miss the faults it promises.
    if (feenableexcept(FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID) == -1)
        FAULT("INSTALLFAULTS", "cannot enable the floating-point traps");
}
