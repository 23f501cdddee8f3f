// The expansion checked against the geometry itself: the exact values of (1/r')(r/r')^n, P_n(cos H),
// their product and 1/Delta at a point, computed without any series, and a series evaluated there.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/unexact.h"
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

// What the amplitude cut CUT may have removed from the value of the file T[0..M-1] of prefix S, degree
// n and order N at points where e, s, e', s' are at most EPS (a = ALPHA, a' = 1): the allowance of each
// part p along the chain of products before the file (CUTALLOWANCE, with INPUT its CHAININPUT), worth
// at most EPS^p FILESCALE per unit of amplitude there, summed over p.
long double VALUECUT(const std::string &S, int n, int N, const TROWVAR *T, int32_t M, const std::vector<long long> &INPUT,
                     long double EPS, long double ALPHA, long double CUT);

// The largest errors of a series against its function over a set of points, and its tolerance, which is
// taken at each point: the truncation bound there (TAILBOUNDS), the cut's allowance, the rounding.
struct TCHKERR {
    long double ABSERR;  // max |series - exact|
    long double SCALE;   // max |exact|
    long double RELERR;  // ABSERR / SCALE (ABSERR when SCALE is 0)
    long double ROUND;   // rounding of 17-digit amplitudes and the evaluation: 1e-16 max sum |terms|
    long double TOL;     // the tolerance at the point where error / tolerance is largest
    long double MAXTOL;  // the largest tolerance over the points
    long double RATIO;   // the largest error / tolerance over the points
    bool PASS;           // the error within the tolerance at every point
    bool DECIDES;        // MAXTOL < SCALE: a bound below the values it checks can tell a fault
};

// The verdict of a line: "FAIL" when it does not pass (whatever the bound), "cannot decide" when the
// bound is not below the values, else "pass".
enum TVERDICT { VERDICTPASS, VERDICTFAIL, VERDICTUNDECIDED };
TVERDICT VERDICTOF(const TCHKERR &E);

// Errors of R[0..M-1], the file of prefix S, degree n and order N, over the points: at point k the
// tolerance is TAILS[k] (the truncation bound; 0 when TAILS is empty) + CUTALLOW + the rounding there.
// VALUES and TOLS (if given) receive the series value and the tolerance at each point.
TCHKERR SERIESERR(const std::string &S, int n, const TROWVAR *R, int32_t M, const std::vector<TCHKPOINT> &PTS,
                  const std::vector<long double> &TAILS, long double CUTALLOW, std::vector<long double> *VALUES = nullptr,
                  std::vector<long double> *TOLS = nullptr);

// The verdict of a set of points from the errors and tolerances at each: ERR[k] against TOL[k], the
// values X[k] (RELERR, SCALE, DECIDES from them); ROUND passed through.
TCHKERR ERRFROMPOINTS(const std::vector<long double> &ERR, const std::vector<long double> &TOL,
                      const std::vector<long double> &X, long double ROUND);

// The observed order of the truncation error: log2 of the ratio of the errors at EPS and at EPS/2.
double OBSERVEDORDER(long double ERRAT, long double ERRATHALF);

// Whether an observed order matches the truncation order N: within N + 1 - 0.6 .. N + 1 + 0.9 (the
// next degree leans the ratio up at a finite eps, rarely down).
bool ORDERMATCHES(double OBS, int N);
