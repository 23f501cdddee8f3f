// The expansion checked against the geometry itself: the exact values of (1/r')(r/r')^n, P_n(cos H),
// their product and 1/Delta at a point, computed without any series, and a series evaluated there.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "store/unalltyp.h"

// A point: SEL[1..6] the values of e, s, e', s', a, a' (the power slots of a term) and ARG[1..6] the
// angles l, g, h, l', g', h' (its multiplier slots), in radians.
struct TCHKPOINT {
    long double SEL[NUMSEL + 1];
    long double ARG[MAXARG + 1];
};

// The exact geometry of a point: the radius vectors and the cosine of the angle between them.
struct TCHKGEOM {
    long double R1, R2, COSH;
};

// The eccentric anomaly E of Kepler's equation E - e sin E = l, 0 <= e < 1, to full precision.
long double KEPLERE(long double e, long double l);

// The direction cosines x/r, y/r, z/r of a body (e, s, l, g, h) in the orientation of the expansion:
// x/r = w cos u cos h - sin u sin h, y/r = sin u cos h + w cos u sin h, z/r = -s cos u,
// u = v + g, w = sqrt(1 - s^2). Returned: X[0..2] and R/a = 1 - e cos E in RA.
void BODYDIRCOS(long double e, long double s, long double l, long double g, long double h, long double X[3],
                long double &RA);

// r, r' and cos H of the point.
TCHKGEOM GEOMAT(const TCHKPOINT &P);

// P_n(x) by n P_n = (2n - 1) x P_(n-1) - (n - 1) P_(n-2).
long double LEGENDREP(int n, long double x);

// The exact value of the file of prefix S ("pec", "pol" or "puf") and degree n:
// (1/r')(r/r')^n, P_n(cos H) or their product.
long double EXACTOF(const std::string &S, int n, const TCHKGEOM &G);

// 1/Delta = 1/sqrt(r^2 + r'^2 - 2 r r' cos H).
long double RECDISTANCE(const TCHKGEOM &G);

// The Legendre tail after degree m: sum over n > m of (1/r')(r/r')^n, which bounds the part of 1/Delta
// that the degrees 0..m leave out (|P_n| <= 1).
long double LEGENDRETAIL(int m, const TCHKGEOM &G);

// The series R[1..M] evaluated at P, in extended precision; ABSSUM (if given) receives the sum of the
// magnitudes of its terms there, the scale of its rounding.
long double SERIESAT(int32_t M, const TROWPTR &R, const TCHKPOINT &P, long double *ABSSUM = nullptr);

// The truncation order of a degree, as the run uses it: 10, 8, 6 or 4.
int CHKORDER(int n);

// The points of a check: N points from SEED, the eccentricities and inclination parameters each
// drawn in [EPS/2, EPS], a = ALPHA, a' = 1, the angles in [0, 2 pi). The same SEED and N give the same
// angles and the same fractions of EPS for every EPS, so that the points at EPS/2 are the points at EPS
// scaled by one half in e, s, e', s'.
std::vector<TCHKPOINT> CHKPOINTS(int N, uint64_t SEED, long double EPS, long double ALPHA);

// The size of the function of a file at e = s = e' = s' = 0: ALPHA^n (a' = 1) for "pec" and "puf",
// 1 for "pol" (|P_n| <= 1).
long double FILESCALE(const std::string &S, int n, long double ALPHA);

// The bound of the truncation error of a file of degree n at EPS: 10 A T_N(L EPS), with A its FILESCALE,
// N its order, T_N(x) = sum over k > N of x^k / k!, the tail of exp(x), and the growth rate
// L = 2n + 7 for "pec", 3n + 7 for "pol" and "puf".
long double TRUNCBOUND(const std::string &S, int n, long double EPS, long double ALPHA);

// The lowest total power of e, s, e', s' among the terms of R[1..M] that lie within a factor 1000 of
// the amplitude cut (|AMP| <= 1e-6), where the cut may have dropped neighbours; N + 1 when there is none.
int CUTDEGREE(int32_t M, const TROWPTR &R, int N);

// The floor the amplitude cut may leave: M terms of at most 1e-9 each, of degree CUTDEGREE or above,
// 1e-9 M A EPS^CUTDEGREE.
long double CUTFLOOR(const std::string &S, int n, int32_t M, const TROWPTR &R, long double EPS, long double ALPHA);

// The largest errors of a series against its function over a set of points, and its tolerance.
struct TCHKERR {
    long double ABSERR;  // max |series - exact|
    long double SCALE;   // max |exact|
    long double RELERR;  // ABSERR / SCALE (ABSERR when SCALE is 0)
    long double ROUND;   // rounding of 17-digit amplitudes and the evaluation: 1e-16 max sum |terms|
    long double TOL;     // TRUNCBOUND + CUTFLOOR + ROUND
    bool PASS;           // ABSERR <= TOL
};

// Errors of R[1..M], the file of prefix S and degree n, over the points (all at one EPS, a = ALPHA);
// VALUES (if given) receives the series value at each point.
TCHKERR SERIESERR(const std::string &S, int n, int32_t M, const TROWPTR &R, const std::vector<TCHKPOINT> &PTS,
                  long double EPS, long double ALPHA, std::vector<long double> *VALUES = nullptr);

// The observed order of the truncation error: log2 of the ratio of the errors at EPS and at EPS/2.
double OBSERVEDORDER(long double ERRAT, long double ERRATHALF);

// Whether an observed order matches the truncation order N: within N + 1 - 0.6 .. N + 1 + 0.9 (the
// next degree leans the ratio up at a finite eps, rarely down).
bool ORDERMATCHES(double OBS, int N);
