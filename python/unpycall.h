// A call into the core as Python makes it, the same in every extension of the module: the GIL
// released around it, its thread count checked, and a fault as Python sees it (disturb.Fault with the
// fault record's parts and its kind, an interrupt as KeyboardInterrupt).
#pragma once
#include <pybind11/pybind11.h>

#include <exception>
#include <string>

#include "runtime/unhost.h"
#include "options/unoption.h"
#include "runtime/unthreads.h"

// Runs BODY in the core with the GIL released.
template <class F>
void INCORE(F &&BODY)
{
    pybind11::gil_scoped_release free;
    HOSTDO(BODY);
}

// The same; PLACE names the call in a fault that has no routine of its own (a floating-point trap, a
// failed allocation).
template <class F>
void INCORE(const char *PLACE, F &&BODY)
{
    INCORE([&] {
        FAULTPLACE = PLACE;
        BODY();
    });
}

// The threads a call asks for: N in 1..THREADLIMIT, or 0 for the cores this process may use.
inline int THREADSOF(int N)
{
    if (N < 0 || N > THREADLIMIT)
        throw pybind11::value_error("threads must be in 1.." + std::to_string(THREADLIMIT) + ", not " + std::to_string(N));
    return N > 0 ? N : AFFINITYCORES();
}

// The translation of a core fault in P into the Python error it raises (other exceptions pass on).
inline void FAULTTOPYTHON(std::exception_ptr P)
{
    namespace py = pybind11;
    try {
        if (P) std::rethrow_exception(P);
    } catch (const TFAULTERROR &e) {
        if (BOOINTERRUPT(e.FAULT)) {
            PyErr_SetNone(PyExc_KeyboardInterrupt);
            return;
        }
        py::object cls = py::module_::import("disturb").attr("Fault");
        const TFAULT &f = e.FAULT;
        py::object err = cls(e.what(), f.PROGRAM, f.ROUTINE, f.FILE, f.LINE, f.WHAT, f.SOURCE, f.SOURCELINE, FAULTKINDNAME(f.KIND));
        PyErr_SetObject(cls.ptr(), err.ptr());
    }
}
