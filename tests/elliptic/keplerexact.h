// The functions of elliptic motion computed directly from Kepler's equation and the value of a series at
// a point, both the checker's own (check/unexact, check/uncheck), and a bound of the truncation error of
// a power series: the references of the numerical tests of the expansions and of the "pec" files.
#pragma once
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdio>
#include <numbers>

#include <gtest/gtest.h>

#include "check/uncheck.h"
#include "geometry/unexact.h"
#include "store/unalltyp.h"

// |A - B| <= TOL in long double; EXPECT_NEAR would round all three to double first.
inline testing::AssertionResult NEARLFORMAT(const char *ea, const char *eb, const char *et, long double a,
                                            long double b, long double tol)
{
    if (std::fabs(a - b) <= tol) return testing::AssertionSuccess();
    char text[200];
    std::snprintf(text, sizeof text, "%.21Lg and %.21Lg differ by %.3Lg, more than %.3Lg", a, b, std::fabs(a - b), tol);
    return testing::AssertionFailure() << ea << " vs " << eb << " (tolerance " << et << "): " << text;
}
#define EXPECT_NEARL(a, b, tol) EXPECT_PRED_FORMAT3(NEARLFORMAT, a, b, tol)

// T is long double, or std::complex<long double> for the error bound below.
template <class T>
struct TKEPLER {
    T ROVERA;  // r/a = 1 - e cos E
    T AOVERR;  // a/r
    T COSV;    // (cos E - e)/(1 - e cos E)
    T SINV;    // sqrt(1 - e^2) sin E/(1 - e cos E)
};

// The elliptic motion of one body at eccentricity e and mean anomaly l, by the checker's solver of
// Kepler's equation (KEPLERE, BODYAT).
template <class T>
TKEPLER<T> KEPLERAT(T e, long double l)
{
    const TBODY<T> B = BODYAT<T>(e, T(0), l, 0, 0);
    return TKEPLER<T>{B.ROVERA, B.AOVERR, B.COSV, B.SINV};
}

// Sum over R[1..M] of AMP X1^MEC[1] ... X6^MEC[6] cos or sin(MAR[1] TH1 + ... + MAR[6] TH6); ABSSUM gets
// the sum of the absolute values of the terms, the scale of the rounding error of the sum: the
// checker's SERIESAT.
inline long double SERIESAT(int32_t M, const TROWPTR &R, const long double (&X)[6], const long double (&TH)[6],
                            long double &ABSSUM)
{
    TCHKPOINT P;
    for (int i = 0; i < 6; ++i) {
        P.SEL[i + 1] = X[i];
        P.ARG[i + 1] = TH[i];
    }
    return SERIESAT(R.P, M, P, &ABSSUM);
}

// Bound of the tail beyond total power N, at t = 1, of the Taylor series of g(t) = sum_s g_s t^s, for g
// analytic on the disc |t| <= RHO (RHO > 1). Cauchy's estimate |g_s| <= MAX / RHO^s, with MAX the largest
// |g| on the circle |t| = RHO, gives sum_{s>N} |g_s| <= MAX RHO^-(N+1) / (1 - 1/RHO).
inline long double CAUCHYTAIL(long double MAX, long double RHO, int N)
{
    return MAX * std::pow(RHO, -(long double)(N + 1)) / (1 - 1 / RHO);
}

// MAX for CAUCHYTAIL: the largest |g| at 128 points of the circle |t| = RHO, doubled, far more than the
// sampling can miss of a function this smooth on a circle well inside its disc of convergence.
template <class G>
long double CAUCHYMAX(G g, long double RHO)
{
    long double mx = 0;
    for (int j = 0; j < 128; ++j) {
        const long double phi = 2 * std::numbers::pi_v<long double> * j / 128;
        mx = std::fmax(mx, std::abs(g(std::polar(RHO, phi))));
    }
    return 2 * mx;
}
