// The expansion checked against the geometry itself: the exact values of (1/r')(r/r')^n, P_n(cos H),
// their product and 1/Delta at a point, computed without any series, and a series evaluated there.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "check/unexact.h"
#include "store/unalltyp.h"

// A point: SEL[1..6] the values of e, s, e', s', a, a' (the power slots of a term) and ARG[1..6] the
// angles l, g, h, l', g', h' (its multiplier slots), in radians.
struct TCHKPOINT {
    long double SEL[NUMSEL + 1];
    long double ARG[MAXARG + 1];
};

// The exact geometry of a point.
using TCHKGEOM = TGEOM<long double>;

// r, r' and cos H of the point.
TCHKGEOM GEOMAT(const TCHKPOINT &P);

// The series R[0..M-1] evaluated at P, in extended precision; ABSSUM (if given) receives the sum of the
// magnitudes of its terms there, the scale of its rounding.
long double SERIESAT(const TROWVAR *R, int32_t M, const TCHKPOINT &P, long double *ABSSUM = nullptr);
// The same on a work series, R[1..M].
inline long double SERIESAT(int32_t M, const TROWPTR &R, const TCHKPOINT &P, long double *ABSSUM = nullptr)
{
    return SERIESAT(R.P, M, P, ABSSUM);
}

// The points of a check: N points from SEED, the eccentricities and inclination parameters each
// drawn in [EPS/2, EPS], a = ALPHA, a' = 1, the angles in [0, 2 pi). The same SEED and N give the same
// angles and the same fractions of EPS for every EPS, so that the points at EPS/2 are the points at EPS
// scaled by one half in e, s, e', s'.
std::vector<TCHKPOINT> CHKPOINTS(int N, uint64_t SEED, long double EPS, long double ALPHA);

// The size of the function of a file at e = s = e' = s' = 0: ALPHA^n (a' = 1) for "pec" and "puf",
// 1 for "pol" (|P_n| <= 1).
long double FILESCALE(const std::string &S, int n, long double ALPHA);

// The bound of the truncation error of a file of degree n and order N at EPS: 10 A T_N(L EPS), with A
// its FILESCALE, T_N(x) = sum over k > N of x^k / k!, the tail of exp(x), and the growth rate
// L = 2n + 7 for "pec", 3n + 7 for "pol" and "puf".
long double TRUNCBOUND(const std::string &S, int n, int N, long double EPS, long double ALPHA);

// The lowest total power of e, s, e', s' among the terms of R[0..M-1] that lie within a factor 1000 of
// the amplitude cut CUT (|AMP| <= 1000 CUT), where the cut may have dropped neighbours; N + 1 when there
// is none.
int CUTDEGREE(const TROWVAR *R, int32_t M, int N, long double CUT);

// The floor the amplitude cut CUT may leave: M terms of at most CUT each, of degree CUTDEGREE or
// above, CUT M A EPS^CUTDEGREE.
long double CUTFLOOR(const std::string &S, int n, int N, const TROWVAR *R, int32_t M, long double EPS,
                     long double ALPHA, long double CUT);

// The largest errors of a series against its function over a set of points, and its tolerance.
struct TCHKERR {
    long double ABSERR;  // max |series - exact|
    long double SCALE;   // max |exact|
    long double RELERR;  // ABSERR / SCALE (ABSERR when SCALE is 0)
    long double ROUND;   // rounding of 17-digit amplitudes and the evaluation: 1e-16 max sum |terms|
    long double TOL;     // TRUNCBOUND + CUTFLOOR + ROUND
    bool PASS;           // ABSERR <= TOL
};

// Errors of R[0..M-1], the file of prefix S, degree n and order N, over the points (all at one EPS,
// a = ALPHA) for the cut CUT; VALUES (if given) receives the series value at each point.
TCHKERR SERIESERR(const std::string &S, int n, int N, const TROWVAR *R, int32_t M, const std::vector<TCHKPOINT> &PTS,
                  long double EPS, long double ALPHA, long double CUT, std::vector<long double> *VALUES = nullptr);

// The observed order of the truncation error: log2 of the ratio of the errors at EPS and at EPS/2.
double OBSERVEDORDER(long double ERRAT, long double ERRATHALF);

// Whether an observed order matches the truncation order N: within N + 1 - 0.6 .. N + 1 + 0.9 (the
// next degree leans the ratio up at a finite eps, rarely down).
bool ORDERMATCHES(double OBS, int N);
