// A fault of the core as Python sees it, the same in every extension of the module: disturb.Fault
// with the fault record's parts and its kind, an interrupt as KeyboardInterrupt.
#pragma once
#include <pybind11/pybind11.h>

#include <exception>

#include "runtime/unhost.h"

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
