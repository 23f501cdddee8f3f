// Run-stopping faults: one diagnostic line on standard error, files already written kept; a fault's
// kind (the work's own, bad input, an interrupt) gives the exit status of a tool.
// The checks here are inline and branch only on failure, so the hot loops can afford them.
#pragma once
#include <atomic>
#include <cfenv>
#include <cstdint>
#include <limits>
#include <string>
#include <version>

#include "runtime/unexits.h"
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

// The place a check was made, named in its diagnostic: std::source_location where the library has it;
// the fuzz build's clang lacks the builtin behind it and gets the same from the older builtins.
#if defined(__cpp_lib_source_location)
using TSRCLOC = std::source_location;
#else
struct TSRCLOC {
    const char *FNAME, *RNAME;
    unsigned LNO;
    static constexpr TSRCLOC current(const char *f = __builtin_FILE(), const char *fn = __builtin_FUNCTION(),
                                     unsigned ln = __builtin_LINE())
    {
        return {f, fn, ln};
    }
    constexpr const char *file_name() const { return FNAME; }
    constexpr const char *function_name() const { return RNAME; }
    constexpr unsigned line() const { return LNO; }
};
#endif

// Exit status of a run stopped by a fault.
inline constexpr int FAULTSTATUS = EXITFAULT;

// What a fault is, for the exit status a program ends with (FAULTEXIT).
enum class TFAULTKIND : uint8_t {
    WORK,       // the work's own: arithmetic, an index, a narrowing, a file written, the console
    INPUT,      // bad input: a file given to a tool that cannot be read or is malformed
    INTERRUPT,  // the host asked the work to stop
};

// A fault as it was met: each program prints it in its own words (FAULTTEXT is the run's).
struct TFAULT {
    std::string PROGRAM;      // the program whose work met it: FAULTPROGRAM when it was raised
    std::string ROUTINE;      // the routine or the place: "REATXTONE", "console", "FORLEGFUN"
    std::string FILE;         // the file it concerns ("out/pol05.txt"), "" for none
    long LINE = 0;            // the line of FILE, 0 for none or the whole file
    std::string WHAT;         // what went wrong
    std::string SOURCE;       // the source file of the check ("algebra/unrowtmu.cpp"), "" for none
    unsigned SOURCELINE = 0;  // its line
    TFAULTKIND KIND = TFAULTKIND::WORK;
};

// The exit status of a fault by its kind: EXITBADARGS for bad input, EXITFAULT for any other.
int FAULTEXIT(const TFAULT &F);
// The kind's name as the Python module gives it: "work", "input" or "interrupt".
const char *FAULTKINDNAME(TFAULTKIND K);

// While it lives, the faults this thread raises are bad input (a tool reading the files it was
// given: the same reader's faults are the run's own when it reads what it wrote); else they are the
// work's own. A floating-point trap is always WORK, an interrupt always INTERRUPT.
struct INPUTFAULTS {
    TFAULTKIND OLD;
    INPUTFAULTS();
    ~INPUTFAULTS();
    INPUTFAULTS(const INPUTFAULTS &) = delete;
    INPUTFAULTS &operator=(const INPUTFAULTS &) = delete;
};

// The name the faults of this process carry: "disturb" unless a program sets its own.
extern const char *FAULTPROGRAM;

// The diagnostic without the program's name: "ROUTINE: FILE line LINE: WHAT (SOURCE:SOURCELINE)",
// each part present only where the fault has it.
std::string FAULTWORDS(const TFAULT &F);
// The run's diagnostic: "PROGRAM: " and FAULTWORDS.
std::string FAULTTEXT(const TFAULT &F);

// Receives the fault; TRAP is true inside the handler of a floating-point trap, where no exception
// may be thrown. The default writes FAULTTEXT to standard error and ends the process with the
// status of the fault's kind (FAULTEXIT: FAULTSTATUS but for bad input). A replacement (a host
// process, a test) may end the process in its own words or unwind (an exception, a jump out of a trap), but must not return.
using TFAULTHANDLER = void (*)(const TFAULT &F, bool TRAP);
extern TFAULTHANDLER FAULTHANDLER;
void DEFAULTFAULTHANDLER(const TFAULT &F, bool TRAP);

// A thread's own receiver of its faults, taking the place of FAULTHANDLER while it is set (a task of
// unthreads). Must not return.
using TTHREADFAULT = void (*)(const TFAULT &F, bool TRAP);
extern thread_local TTHREADFAULT THREADFAULT;

// Called before a fault is reported, when set: waits for the writes the run has handed over (writing
// behind), and puts the fault of a write that failed in place of F.
extern void (*FAULTWAIT)(TFAULT &F);
// Called before an allocation fault is reported, when set: waits for the writes the run has handed
// over, allocating nothing; returns the diagnostic of a write that failed, or nullptr.
extern const char *(*NOMEMORYWAIT)();
// Set when a second thread meets a failed allocation meanwhile: it may be the writer waited for,
// so the wait ends.
bool NOMEMORYSECOND();
// Returns on the first thread of the process to report a fault (or a failed allocation); a thread that
// comes later waits until the process ends: one fault, one line. A handler that ends the process
// calls it first.
void ONEREPORTER();
// Stops the run with a fault already made (one that a task kept), outside a trap.
[[noreturn]] void FAULTREPORT(const TFAULT &F);

// Stops the run: ROUTINE, what went wrong.
[[noreturn]] void FAULT(const char *routine, const std::string &what);
// Stops the run at a file: ROUTINE, the file, its line (0 for none), what went wrong.
[[noreturn]] void FAULTFILE(const char *routine, const std::string &file, long line, const std::string &what);
// Stops the run at a check of the source: the routine and place of L, what went wrong.
[[noreturn]] void FAULTAT(const TSRCLOC &l, const std::string &what);

// Set when the host process asks the work to stop (an interrupt); the work polls it at safe places.
extern std::atomic<bool> STOPASKED;
// Stops the run with the fault "interrupt: interrupted", of kind INTERRUPT.
[[noreturn]] void FAULTINTERRUPT();
// Stops the run with FAULTINTERRUPT when the host asked for it.
inline void POLLSTOP()
{
    if (__builtin_expect(STOPASKED.load(std::memory_order_relaxed), 0)) FAULTINTERRUPT();
}

// The routine name of a source location, without return type and parameters.
std::string ROUTINENAME(const TSRCLOC &l);

// An index with the place it was used, so that an index fault names its routine.
struct TIDX {
    long long K;
    TSRCLOC L;
    TIDX(long long k, TSRCLOC l = TSRCLOC::current()) : K(k), L(l) {}
};

// A series index outside 1..CAP, the capacity of the buffer.
[[noreturn]] void FAULTINDEX(long long k, long long CAP, const TSRCLOC &l);
// Any other index outside LO..HI.
[[noreturn]] void FAULTRANGE(long long k, long long lo, long long hi, const TSRCLOC &l);
inline long long CHECKED(const TIDX &i, long long lo, long long hi)
{
    if (__builtin_expect(i.K < lo || i.K > hi, 0)) FAULTRANGE(i.K, lo, hi, i.L);
    return i.K;
}

[[noreturn]] void FAULTNARROW(long long v, const char *type, const TSRCLOC &l);
[[noreturn]] void FAULTOVERFLOW(long long a, char op, long long b, const TSRCLOC &l);

// Checked narrowing of an integer into its target type.
template <class T>
inline T NARROW(long long v, const char *type, const TSRCLOC &l)
{
    if (__builtin_expect(v < (long long)std::numeric_limits<T>::min() ||
                             v > (long long)std::numeric_limits<T>::max(), 0))
        FAULTNARROW(v, type, l);
    return (T)v;
}
inline int8_t TOI8(long long v, TSRCLOC l = TSRCLOC::current())
{
    return NARROW<int8_t>(v, "int8", l);
}
inline uint8_t TOU8(long long v, TSRCLOC l = TSRCLOC::current())
{
    return NARROW<uint8_t>(v, "uint8", l);
}
inline uint16_t TOU16(long long v, TSRCLOC l = TSRCLOC::current())
{
    return NARROW<uint16_t>(v, "uint16", l);
}
inline int32_t TOI32(long long v, TSRCLOC l = TSRCLOC::current())
{
    return NARROW<int32_t>(v, "int32", l);
}

// Overflow-checked signed 32-bit arithmetic.
inline int32_t ADD32(int32_t a, int32_t b, TSRCLOC l = TSRCLOC::current())
{
    int32_t r;
    if (__builtin_expect(__builtin_add_overflow(a, b, &r), 0)) FAULTOVERFLOW(a, '+', b, l);
    return r;
}
inline int32_t MUL32(int32_t a, int32_t b, TSRCLOC l = TSRCLOC::current())
{
    int32_t r;
    if (__builtin_expect(__builtin_mul_overflow(a, b, &r), 0)) FAULTOVERFLOW(a, '*', b, l);
    return r;
}

// The floating-point environment in full: what fegetenv keeps, and the x87 control word (precision
// and rounding control, exception masks) and MXCSR read directly, so that nothing depends on which
// fields the library's fesetenv carries over.
struct TFPENV {
    std::fenv_t ENV;
    uint16_t X87;
    uint32_t MXCSR;
};
// Reads this thread's environment into E.
void GETFPENV(TFPENV &E);
// Sets this thread's environment to E, pending flags (of a trap that ended a task) cleared first.
void SETFPENV(const TFPENV &E);

// Stops the run at a failed allocation, from any thread: "<FAULTPROGRAM>: <FAULTPLACE>: memory allocation
// failed" written from a static buffer, exit status 1. Allocates nothing, so that it cannot fail
// again; a second thread that fails meanwhile waits for the first to end the process.
[[noreturn]] void NOMEMORYSTOP();

// Traps floating-point overflow, division by zero and invalid operation (underflow and inexact pass),
// and turns the trap, a failed allocation and a broken pipe into faults.
void INSTALLFAULTS();

// The stage or routine that is running, named in the diagnostic of a floating-point trap or a failed
// allocation.
extern const char *FAULTPLACE;
