// Series evaluated at many points in 80-bit arithmetic, with the partial derivatives with respect to
// the twelve elements on request, on the run's threads.
//
// A point is the twelve elements in the order EVALNAMES gives: e, s, a, l, g, h of the inner body,
// then e', s', a', l', g', h' of the outer one; angles in radians. A term is
// AMP e^i s^j e'^k s'^l a^m a'^p cos or sin(m1 l + m2 g + m3 h + m4 l' + m5 g' + m6 h').
//
// How: the terms are grouped once by argument and by monomial (the six powers). At a point each
// distinct monomial is formed once from tables of powers; e^(i A) of each distinct argument is one
// complex product of e^(i (m1 l + m2 g + m3 h)) and e^(i (m4 l' + m5 g' + m6 h')), each formed once
// for the distinct parts of the arguments from the angles' own e^(i m x). Then
//   F = sum over arguments A of C_A cos A + S_A sin A, C_A = sum of AMP * monomial over A's cosines,
//   dF/d(angle x) = sum over A of m_x (S_A cos A - C_A sin A),
//   dF/d(power variable y) = sum over monomials M of dM/dy * T_M, T_M = sum of AMP * (cos or sin) over
//   the terms of monomial M,
// so that a term costs one product and one sum for the value and one of each more for the gradient.
// The sums are in another order than the terms' (80-bit throughout, rounding to nearest).
#pragma once
#include <cstdint>
#include <vector>

#include "store/unalltyp.h"

// The number of elements of a point and their names, in order.
inline constexpr int EVALDIM = 12;
extern const char *const EVALNAMES[EVALDIM];

// The terms of one or more series, prepared for evaluation.
struct TEVALPLAN {
    int64_t TERMS = 0;
    // The distinct monomials: six powers each (e, s, e', s', a, a').
    std::vector<int8_t> MONO;
    // The lowest and highest power of each of the six variables, and multiplier of each angle.
    int POWLO[6] = {0, 0, 0, 0, 0, 0}, POWHI[6] = {0, 0, 0, 0, 0, 0};
    int MULLO[6] = {0, 0, 0, 0, 0, 0}, MULHI[6] = {0, 0, 0, 0, 0, 0};
    // The distinct arguments, six multipliers each (l, g, h, l', g', h'); each the sum of an inner part
    // (l, g, h) and an outer part (l', g', h'), INNER[A] and OUTER[A] among the distinct parts
    // (three multipliers each in INNERMULT, OUTERMULT).
    std::vector<int8_t> ARGMULT;
    std::vector<int32_t> INNER, OUTER;
    std::vector<int8_t> INNERMULT, OUTERMULT;
    // The terms of argument A are FIRST[A] .. FIRST[A + 1] - 1, cosines before sines, SINEAT[A] the
    // first sine; in that order their amplitudes and monomials.
    std::vector<int64_t> FIRST, SINEAT;
    std::vector<long double> AMP;
    std::vector<int32_t> MONOOF;
};

// Prepares the terms T[0..M-1] (of any series: powers of a, a' may be negative).
void EVALPREPARE(const TROWVAR *T, int64_t M, TEVALPLAN &P);

// The value at each of NP points X[NP][EVALDIM] into V[NP]; with G not null the gradient into
// G[NP][EVALDIM] (same order as a point). On THREADCOUNT threads, parts of points; the values are the
// same for every thread count. A point where a variable with a negative power is zero gives a
// floating-point fault (division by zero), as any division would.
void EVALPOINTS(const TEVALPLAN &P, const long double *X, int64_t NP, long double *V, long double *G);
