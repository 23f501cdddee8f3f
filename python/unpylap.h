// The closed form in Laplace coefficients for the Python package (disturb.laplace): its exact forms
// and their values on an array of alpha, by the laplace library itself.
#pragma once
#include <pybind11/pybind11.h>

// Adds the closed form's calls to the extension module M.
void BINDLAPLACE(pybind11::module_ &M);
