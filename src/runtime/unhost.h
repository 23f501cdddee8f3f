// The core inside a host process (the Python module): a fault becomes an exception on the calling
// thread instead of the end of the process, and the process's state is the same after a call as
// before it, so that calls can follow each other any number of times.
#pragma once
#include <exception>
#include <string>

#include "runtime/unfaults.h"

// A fault met inside HOSTCALL, thrown on the thread that made the call (also for a fault in a task
// of the pool or a floating-point trap). WHAT() is the run's diagnostic, FAULTTEXT.
struct TFAULTERROR : std::exception {
    TFAULT FAULT;
    std::string TEXT;
    explicit TFAULTERROR(const TFAULT &F) : FAULT(F), TEXT(FAULTTEXT(F)) {}
    const char *what() const noexcept override { return TEXT.c_str(); }
};

// Runs BODY(CTX) as one call of the host, one call at a time in the process.
// Before: saves the floating-point environment (fenv, x87 control word, MXCSR), the handlers of
// SIGFPE, SIGPIPE and SIGINT, the new-handler and the fault handler; then installs the run's (the
// default environment, rounding to nearest with the x87's 64-bit mantissa, the traps and handlers of
// INSTALLFAULTS, a fault handler that throws, SIGINT asking the work to stop unless the host ignores
// it).
// After, however BODY ends: the pool's threads stopped, everything saved put back, pending
// floating-point flags cleared.
// Returned: normally when BODY returned; throws TFAULTERROR for a fault (an interrupt is the fault
// of routine "interrupt"), and what else BODY threw. An interrupt that came after the last place
// where the work polls is raised again to the host's SIGINT handler once it is back.
// Given (global): the work of BODY may use every global of the core; it resets what it uses.
void HOSTCALL(void (*BODY)(void *CTX), void *CTX);

// The same for a callable.
template <class F>
void HOSTDO(F &&BODY)
{
    HOSTCALL([](void *CTX) { (*static_cast<std::remove_reference_t<F> *>(CTX))(); }, &BODY);
}

// True on the thread of a HOSTCALL while it runs: bad input is then a fault, not the end of a program.
bool HOSTCALLING();

// True when the fault is an interrupt of the host (SIGINT during the call).
bool BOOINTERRUPT(const TFAULT &F);
