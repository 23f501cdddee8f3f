// What disturb-secular writes: the forms of each degree (vector or element form) and the values at a
// point, as text (one term a line), CSV (the header line first, no comment lines) or JSON (one object).
#pragma once
#include <string>
#include <vector>

#include "secular/unsecelem.h"
#include "secular/unsecform.h"

// The output kind: 't' text, 'c' CSV, 'j' JSON.
// The vector forms Q_0 .. Q_N.
std::string FORMSOUT(const std::vector<std::vector<TSECTERM>> &F, char KIND);

// The element forms of degrees 0 .. N (SECELEMFORMS).
std::string ELEMOUT(const std::vector<std::vector<TELEMTERM>> &F, char KIND);

// The values at a point: every degree, their sum and the bound of the degrees above (TAIL < 0: the
// degree series does not converge there, no sum is given).
std::string POINTOUT(const std::vector<long double> &TERMS, long double TAIL, const std::string &POINT, char KIND);

// The exact rational as "p/q" (or "p").
std::string RATTEXT(const mpq_class &X);
