// The extension disturb._secular: the exact secular forms and their evaluator for disturb.secular
// (python/disturb/secular.py holds what the user calls).
//
// Every call into the core runs under HOSTDO with the GIL released: a fault comes back as
// disturb.Fault (an interrupt as KeyboardInterrupt), and the process is as before the call.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <string>
#include <vector>

#include "python/unpycall.h"
#include "runtime/unhost.h"
#include "secular/unseceval.h"
#include "secular/unsecform.h"

namespace py = pybind11;

namespace {

using TDARRAY = py::array_t<double, py::array::c_style | py::array::forcecast>;

// The degrees the forms are built to, as the program takes them.
void CHECKDEGREE(int N)
{
    if (N < 0 || N > SECMAXDEGREE)
        throw py::value_error("degree must be in 0.." + std::to_string(SECMAXDEGREE) + ", not " + std::to_string(N));
}

// A form as Python reads it: one list a degree, each term ("p/q", (exponents)).
template <class TERM, size_t K>
py::list FORMLIST(const std::vector<std::vector<TERM>> &FORMS)
{
    py::list out;
    for (const std::vector<TERM> &q : FORMS) {
        py::list terms;
        for (const TERM &t : q) {
            py::tuple p(K);
            for (size_t k = 0; k < K; ++k) p[k] = t.P[k];
            terms.append(py::make_tuple(t.C.get_str(), p));
        }
        out.append(terms);
    }
    return out;
}

// One degree's evaluator, prepared once.
struct TPYSECEVAL {
    int DEGREE;
    TSECEVAL F;
};

// An (N, 3) array of float64, refused with NAME when its shape is another.
const double *VECTORSOF(const TDARRAY &A, py::ssize_t N, const char *NAME)
{
    if (A.ndim() != 2 || A.shape(0) != N || A.shape(1) != 3)
        throw py::value_error(std::string(NAME) + " must have shape (" + std::to_string(N) + ", 3)");
    return A.data();
}

// The weighted sum of the degrees at NP points and, with GRADIENT, its derivatives by the 12 components
// of e, j, e', j' (an (NP, 12) array; None without).
py::tuple VALGRAD(const TPYSECEVAL &S, const TDARRAY &W, const TDARRAY &ALPHA, const TDARRAY &E, const TDARRAY &J,
                  const TDARRAY &EO, const TDARRAY &JO, bool GRADIENT)
{
    if (W.ndim() != 1 || W.shape(0) != S.DEGREE + 1)
        throw py::value_error("weights must have shape (" + std::to_string(S.DEGREE + 1) + ",)");
    if (ALPHA.ndim() != 1) throw py::value_error("alpha must be one-dimensional");
    const py::ssize_t n = ALPHA.shape(0);
    const double *e = VECTORSOF(E, n, "e"), *j = VECTORSOF(J, n, "j");
    const double *eo = VECTORSOF(EO, n, "e_out"), *jo = VECTORSOF(JO, n, "j_out");
    py::array_t<double> value(n);
    py::object grad = py::none();
    double *g = nullptr;
    if (GRADIENT) {
        py::array_t<double> a({n, (py::ssize_t)12});
        g = a.mutable_data();
        grad = a;
    }
    double *v = value.mutable_data();
    const double *w = W.data(), *al = ALPHA.data();
    INCORE([&] { SECVALGRAD(S.F, w, (int)n, al, e, j, eo, jo, v, g); });
    return py::make_tuple(value, grad);
}

} // namespace

PYBIND11_MODULE(_secular, m)
{
    m.doc() = "The exact secular forms of the Python package disturb (use disturb.secular, not this module).";
    m.attr("max_degree") = SECMAXDEGREE;

    // A fault of the core: disturb.Fault with its parts, an interrupt as KeyboardInterrupt.
    py::register_local_exception_translator(FAULTTOPYTHON);

    m.def("jpower", [](int n) {
        CHECKDEGREE(n);
        return SECJPOWER(n);
    }, py::arg("degree"));
    m.def("forms", [](int N) {
        CHECKDEGREE(N);
        std::vector<std::vector<TSECTERM>> f;
        INCORE([&] { f = SECFORMS(N); });
        return FORMLIST<TSECTERM, 6>(f);
    }, py::arg("degree"));
    m.def("dot_forms", [](int N) {
        CHECKDEGREE(N);
        std::vector<std::vector<TSECDOT>> f;
        INCORE([&] { f = SECDOTFORMS(N); });
        return FORMLIST<TSECDOT, 7>(f);
    }, py::arg("degree"));

    py::class_<TPYSECEVAL, std::shared_ptr<TPYSECEVAL>>(m, "Evaluator", "The forms of degrees 0..N, prepared for evaluation.")
        .def(py::init([](int N) {
            CHECKDEGREE(N);
            auto s = std::make_shared<TPYSECEVAL>();
            s->DEGREE = N;
            INCORE([&] { s->F = SECPREPARE(N); });
            return s;
        }), py::arg("degree"))
        .def_readonly("degree", &TPYSECEVAL::DEGREE)
        .def("valgrad", &VALGRAD, py::arg("weights"), py::arg("alpha"), py::arg("e"), py::arg("j"), py::arg("e_out"),
             py::arg("j_out"), py::arg("gradient"));
}
