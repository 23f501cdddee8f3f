// Series evaluated at many points in 80-bit arithmetic, with the partial derivatives with respect to
// the twelve elements on request, on the run's threads.
//
// A point is the twelve elements in the order EVALNAMES gives: e, s, a, l, g, h of the inner body,
// then e', s', a', l', g', h' of the outer one; angles in radians. A term is
// AMP e^i s^j e'^k s'^l a^m a'^p cos or sin(m1 l + m2 g + m3 h + m4 l' + m5 g' + m6 h').
//
// How: the terms are grouped once by argument and by monomial (the six powers). At a point each
// distinct monomial is the product of its inner half e^i s^j a^m and its outer half e'^k s'^l a'^p,
// each half formed once from tables of powers; the arguments come in groups of one inner part
// (m1 l + m2 g + m3 h), and e^(i (m1 l + m2 g + m3 h)), e^(i (m4 l' + m5 g' + m6 h')) are formed once
// for the distinct parts from the angles' own e^(i m x) (cosl, sinl of each multiple: no recurrence
// lets errors grow with the multiplier). Then
//   F = sum over arguments A of C_A cos A + S_A sin A, C_A = sum of AMP * monomial over A's cosines,
//     = Re sum over inner parts I of e^(i I) W_I, W_I = sum over A = I + O of (C_A - i S_A) e^(i O),
// so that an argument costs four products and no store (a point's sums stay in registers);
//   dF/d(angle x) = sum over A of m_x (S_A cos A - C_A sin A) (m_x the group's for an inner angle),
//   dF/d(power variable y) = sum over monomials M of dM/dy * T_M, T_M = sum of AMP * (cos or sin) over
//   the terms of monomial M, formed monomial by monomial (its sums in registers),
// so that a term costs one product and one sum for the value and one of each more for the gradient.
// The sums are in another order than the terms' (80-bit throughout, rounding to nearest), the same
// for every point and every thread count.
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
    // The distinct halves of the monomials, three powers each: HALF[0] of e, s, a, HALF[1] of e', s', a';
    // monomial k is HALF[0] number MONOHALF[2k] times HALF[1] number MONOHALF[2k + 1].
    std::vector<int8_t> HALF[2];
    std::vector<int32_t> MONOHALF;
    // The lowest and highest power of each of the six variables, and multiplier of each angle.
    int POWLO[6] = {0, 0, 0, 0, 0, 0}, POWHI[6] = {0, 0, 0, 0, 0, 0};
    int MULLO[6] = {0, 0, 0, 0, 0, 0}, MULHI[6] = {0, 0, 0, 0, 0, 0};
    // The distinct arguments, six multipliers each (l, g, h, l', g', h'); each the sum of an inner part
    // (l, g, h) and an outer part (l', g', h'), INNER[A] and OUTER[A] among the distinct parts
    // (three multipliers each in INNERMULT, OUTERMULT).
    std::vector<int8_t> ARGMULT;
    std::vector<int32_t> INNER, OUTER;
    // The arguments of one inner part are GROUPAT[g] .. GROUPAT[g + 1] - 1 (they are ordered by their
    // multipliers, l first); MAXGROUP the most in a group.
    std::vector<int64_t> GROUPAT;
    int64_t MAXGROUP = 0;
    std::vector<int8_t> INNERMULT, OUTERMULT;
    // The terms of argument A are FIRST[A] .. FIRST[A + 1] - 1, cosines before sines, SINEAT[A] the
    // first sine; in that order their amplitudes and monomials.
    std::vector<int64_t> FIRST, SINEAT;
    std::vector<long double> AMP;
    std::vector<int32_t> MONOOF;
    // For the gradient: the outer multipliers of each argument (exact as floats); the rows of cos A
    // and sin A, TRROW[2A] and TRROW[2A + 1] (-1 where A has no such terms), TRROWS of them; and the
    // terms by monomial: those of monomial k are MFIRST[k] .. MFIRST[k + 1] - 1, their amplitudes
    // MAMP and the rows MTRIG of their cosines or sines.
    std::vector<float> OUTERMUF;
    std::vector<int32_t> TRROW;
    int32_t TRROWS = 0;
    std::vector<int64_t> MFIRST;
    std::vector<long double> MAMP;
    std::vector<int32_t> MTRIG;
};

// Prepares the terms T[0..M-1] (of any series: powers of a, a' may be negative).
void EVALPREPARE(const TROWVAR *T, int64_t M, TEVALPLAN &P);

// The value at each of NP points X[NP][EVALDIM] into V[NP]; with G not null the gradient into
// G[NP][EVALDIM] (same order as a point). On THREADCOUNT threads, parts of points; the values are the
// same for every thread count. A point where a variable with a negative power is zero gives a
// floating-point fault (division by zero), as any division would.
void EVALPOINTS(const TEVALPLAN &P, const long double *X, int64_t NP, long double *V, long double *G);
