// What disturb-secular writes: the forms of each degree (vector or element form) and the values at a
// point, as text (one term a line), CSV (the header line first, no comment lines) or JSON (one object).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "secular/unsecelem.h"
#include "secular/unsecform.h"

// KIND, the output kind: 't' text, 'c' CSV, 'j' JSON.
// The vector forms of degrees 0 .. N, Q(n) giving Q_n when its turn comes, each degree handed to PUT
// as it is written (one degree is held at a time; the text's count of terms comes last).
void FORMSSTREAM(int N, const std::function<std::vector<TSECTERM>(int)> &Q, char KIND,
                 const std::function<void(const std::string &)> &PUT);
// The same for forms already made.
std::string FORMSOUT(const std::vector<std::vector<TSECTERM>> &F, char KIND);

// The element forms of degrees 0 .. N, as FORMSSTREAM, Q(n, TERM) handing degree n's terms to TERM in
// their order (SECELEMEACH): no degree is held whole.
void ELEMSTREAM(int N, const std::function<void(int, const std::function<void(const TELEMTERM &)> &)> &Q, char KIND,
                const std::function<void(const std::string &)> &PUT);

// The values at a point: every degree, their sum and the bound of the degrees above (TAIL < 0: the
// degree series does not converge there, no sum is given).
std::string POINTOUT(const std::vector<long double> &TERMS, long double TAIL, const std::string &POINT, char KIND);

// The exact rational as "p/q" (or "p").
std::string RATTEXT(const mpq_class &X);
