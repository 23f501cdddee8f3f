// Run-stopping faults: one diagnostic line on standard error, exit status 1, files already written kept.
// The checks here are inline and branch only on failure, so the hot loops can afford them.
#pragma once
#include <cstdint>
#include <limits>
#include <string>
#include <version>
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
inline constexpr int FAULTSTATUS = 1;

// Receives the finished diagnostic; the default writes it to standard error and ends the process.
// A replacement (a fuzz target) may unwind instead, but must not return.
using TFAULTHANDLER = void (*)(const std::string &text);
extern TFAULTHANDLER FAULTHANDLER;
void DEFAULTFAULTHANDLER(const std::string &text);

// A thread's own receiver of its faults, taking the place of FAULTHANDLER while it is set (a task of
// unthreads): TEXT is the finished diagnostic, TRAP true inside the handler of a floating-point trap.
// Must not return.
using TTHREADFAULT = void (*)(const std::string &TEXT, bool TRAP);
extern thread_local TTHREADFAULT THREADFAULT;

// Called before a fault is reported, when set: waits for the writes the run has handed over (writing
// behind), and puts the diagnostic of a write that failed in place of TEXT.
extern void (*FAULTWAIT)(std::string &TEXT);
// Stops the run with a finished diagnostic (one that a task kept).
[[noreturn]] void FAULTREPORT(const std::string &TEXT);

// The diagnostic "disturb: <routine>: <what>".
std::string FAULTTEXT(const char *routine, const std::string &what);
// Stops the run: "disturb: <routine>: <what>".
[[noreturn]] void FAULT(const char *routine, const std::string &what);
[[noreturn]] void FAULTAT(const TSRCLOC &l, const std::string &what);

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

// Traps floating-point overflow, division by zero and invalid operation (underflow and inexact pass),
// and turns the trap, a failed allocation and a broken pipe into faults.
void INSTALLFAULTS();

// The stage or routine that is running, named in the diagnostic of a floating-point trap.
extern const char *FAULTPLACE;
