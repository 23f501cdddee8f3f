// The closed form for disturb.laplace: the forms of ALLFORMS (or SINFORMS) kept once, their rationals
// as texts, and FORMVALUES at every alpha of an array written into the caller's table, the alphas side
// by side on threads.
#include "python/unpylap.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <memory>
#include <string>
#include <vector>

#include "laplace/unclosed.h"
#include "laplace/unlapout.h"
#include "options/unoption.h"
#include "python/unpycall.h"
#include "runtime/unhost.h"
#include "runtime/unthreads.h"

namespace py = pybind11;

namespace {

// The forms of one call of disturb.laplace, as disturb-laplace would write them.
struct TPYCLOSED {
    std::vector<TFORM> FS;
    // The forms as their values read them (each rational rounded once), made with the forms.
    std::vector<TLDFORM> LD;
    TPART PART = TPART::DIRECT;
    bool SINI = false, SECULAR = false;
    int NMAX = 0;
};
using TPYCLOSEDPTR = std::shared_ptr<TPYCLOSED>;

TPYCLOSEDPTR CLOSED(int NMAX, const std::string &PART, bool SINI, bool SECULAR, int THREADS)
{
    if (NMAX < 0 || NMAX > 16) throw py::value_error("max_power must be a whole number in 0..16, not " + std::to_string(NMAX));
    auto c = std::make_shared<TPYCLOSED>();
    if (PART == "direct") c->PART = TPART::DIRECT;
    else if (PART == "inner") c->PART = TPART::INNER;
    else if (PART == "outer") c->PART = TPART::OUTER;
    else throw py::value_error("part must be 'direct', 'inner' or 'outer', not '" + PART + "'");
    c->SINI = SINI;
    c->SECULAR = SECULAR;
    c->NMAX = NMAX;
    const int threads = THREADSOF(THREADS);
    INCORE([&] {
        THREADCOUNT = threads;
        std::vector<TFORM> fs = ALLFORMS(NMAX);
        if (SINI) fs = SINFORMS(fs);
        // The secular forms are those of k = 0, as disturb-laplace --secular keeps them.
        for (TFORM &f : fs)
            if (!SECULAR || SHAPEK(f.S) == 0) c->FS.push_back(std::move(f));
        c->LD.reserve(c->FS.size());
        for (const TFORM &f : c->FS) c->LD.push_back(LDFORM(f, c->PART));
    });
    return c;
}

// The forms as disturb-laplace --json gives them: powers, shape, k, name, terms (twos, q, apow, dpow,
// jpow, c) and the indirect terms of the part (j, apow, c), every c the rational's text "p/q".
py::list RATIONALS(const TPYCLOSED &C)
{
    py::list out;
    for (const TFORM &F : C.FS) {
        py::dict d;
        d["powers"] = py::make_tuple(F.S.POW[0], F.S.POW[1], F.S.POW[2], F.S.POW[3]);
        d["shape"] = py::make_tuple(F.S.J[0], F.S.J[1], F.S.J[2], F.S.J[3]);
        d["k"] = SHAPEK(F.S);
        d["name"] = SHAPENAME(F.S, C.SINI);
        py::list terms, indirect;
        for (const TLAPTERM &x : F.T)
            terms.append(py::make_tuple(2 * x.I + 1, x.Q, x.I + x.K, x.K, x.P, x.C.get_str()));
        for (const TINDTERM &x : INDIRECTOF(F, C.PART)) indirect.append(py::make_tuple(x.J0, x.APOW, x.C.get_str()));
        d["terms"] = terms;
        d["indirect"] = indirect;
        out.append(d);
    }
    return out;
}

// The cosines of the values at JMAX, ONLY, in FORMVALUES' order (the same at every alpha): their
// powers (N, 4) and multipliers (N, 6).
py::tuple VALUEKEYS(const TPYCLOSED &C, int JMAX, bool ONLY)
{
    std::vector<TFAMKEY> keys;
    INCORE([&] { keys = LDVALUEKEYS(C.LD, C.SECULAR ? 0 : JMAX, C.SECULAR || ONLY); });
    const py::ssize_t nk = (py::ssize_t)keys.size();
    py::array_t<int8_t> pw(std::vector<py::ssize_t>{nk, 4});
    py::array_t<int16_t> mu(std::vector<py::ssize_t>{nk, 6});
    int8_t *pp = pw.mutable_data();
    int16_t *mp = mu.mutable_data();
    for (py::ssize_t k = 0; k < nk; ++k) {
        for (int i = 0; i < 4; ++i) pp[k * 4 + i] = keys[(size_t)k].POW[i];
        for (int i = 0; i < 6; ++i) mp[k * 6 + i] = keys[(size_t)k].ARG[i];
    }
    return py::make_tuple(pw, mu);
}

// The coefficient of every cosine at each alpha of ALPHAS, as FORMVALUES gives it at one (the same
// bits as disturb-laplace --alpha), written into OUT[cosine, alpha] (any strides: the value field of
// the caller's table), the cosines those of VALUEKEYS. Blocks of alphas on THREADS threads.
void VALUESINTO(const TPYCLOSED &C, const py::array_t<long double, py::array::c_style | py::array::forcecast> &ALPHAS,
                int JMAX, bool ONLY, int THREADS, py::array OUT)
{
    if (ALPHAS.ndim() != 1) throw py::value_error("alpha must be a one-dimensional array");
    const py::ssize_t m = ALPHAS.shape(0);
    const long double *a = ALPHAS.data();
    for (py::ssize_t i = 0; i < m; ++i)
        if (!(a[i] > 0 && a[i] < 1)) throw py::value_error("alpha must satisfy 0 < alpha < 1");
    const int jmax = C.SECULAR ? 0 : JMAX;
    const bool only = C.SECULAR || ONLY;
    const int threads = THREADSOF(THREADS);
    const py::ssize_t ld = (py::ssize_t)sizeof(long double);
    if (!OUT.dtype().is(py::dtype::of<long double>()) || OUT.ndim() != 2 || !OUT.writeable() || OUT.shape(1) != m ||
        OUT.strides(0) % ld != 0 || OUT.strides(1) % ld != 0)
        throw py::value_error("the values' table must be a writeable long double array of one column an alpha");
    long double *out = static_cast<long double *>(OUT.mutable_data());
    const py::ssize_t rows = OUT.shape(0), rowstep = OUT.strides(0) / ld, step = OUT.strides(1) / ld;
    INCORE([&] {
        // The host's thread count is put back after every call: this call's own is set inside it.
        THREADCOUNT = threads;
        if ((py::ssize_t)LDVALUECOUNT(C.LD, jmax, only) != rows)
            FAULT("values", "the values' table has " + std::to_string(rows) + " rows, not one a cosine");
        LDVALUESAT(C.LD, jmax, only, a, (size_t)m, threads, out, rowstep, step);
    });
}

} // namespace

void BINDLAPLACE(py::module_ &M)
{
    py::class_<TPYCLOSED, TPYCLOSEDPTR>(M, "ClosedForm", "The closed form's exact forms, as disturb-laplace writes them.")
        .def_readonly("max_power", &TPYCLOSED::NMAX)
        .def_readonly("sin", &TPYCLOSED::SINI)
        .def_readonly("secular", &TPYCLOSED::SECULAR)
        .def("__len__", [](const TPYCLOSED &c) { return c.FS.size(); })
        .def("rationals", &RATIONALS)
        .def("value_keys", &VALUEKEYS, py::arg("jmax"), py::arg("only"))
        .def("values_into", &VALUESINTO, py::arg("alpha"), py::arg("jmax"), py::arg("only"), py::arg("threads"),
             py::arg("out"));
    M.def("laplace", &CLOSED, py::arg("max_power"), py::arg("part"), py::arg("sin"), py::arg("secular"),
          py::arg("threads") = 0);
}
