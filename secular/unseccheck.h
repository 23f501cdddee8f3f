// The secular forms against disturb-laplace's secular families: each degree's term expanded in e,
// sigma, e', sigma' to a total power P (SECSERIES) and the coefficient of alpha^n of every family
// of total power <= P without lambda, lambda' (the closed form's Taylor series in alpha at j = 0),
// compared exactly, coefficient by coefficient, both ways (a coefficient present on one side only
// must be zero).
#pragma once
#include <string>

// Compares degrees 0 .. N at total power P (0 <= P <= 16), in sigma = sin(i/2) or (SIN) in s = sin i,
// and writes the report into TEXT (a line a degree, then the first differences). True when every
// coefficient agrees.
bool SERIESCHECK(int N, int P, std::string &TEXT, bool SIN = false);
