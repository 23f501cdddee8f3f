// The secular terms at one point of the elements in 80-bit extended precision: each degree evaluated
// in GMP floats wide enough that no digit is lost to cancellation (the inner means' polynomials in
// e^2 alternate, strongly so near e = 1), then rounded once.
//
// Degree n = alpha^n (1 - e'^2)^-(2n-1)/2 sum over the inner mean's monomials h (e^2)^S X^A Y^B of
// h (e^2)^S <(1 + e' cos f')^(n-1) X^A Y^B>, X = cos f' (e.u') + sin f' (e.v'), Y likewise with j: the
// mean over f' in closed form, sum_r C(n-1, r) e'^r <cos^(p+r) sin^q>, from the point's own e.u',
// e.v', j.u', j.v' (the outer frame u', v', n'). The point's long doubles are taken as exact numbers,
// their sines and cosines computed to the width of the rest (Taylor's series after the reduction by
// a wide pi/2), so the frames are orthonormal to that width.
#pragma once
#include <vector>

// A point: alpha and the elements (e, i, Omega, omega) of both orbits, radians, the orientation
// P = (cos O cos w - sin O sin w cos i, sin O cos w + cos O sin w cos i, sin w sin i).
struct TSECPOINT {
    long double ALPHA, E, I, OM, W, EO, IO, OMO, WO;
};

// The terms of degree 0 .. N at P (0 < alpha, 0 <= e, e' < 1), each rounded to nearest.
std::vector<long double> SECPOINTTERMS(const TSECPOINT &P, int N);

// q = alpha (1 + e) / (1 - e'), and the bound of the degrees above N: |term n| <= q^n / (1 - e'), so
// their sum is at most q^(N+1) / ((1 - q)(1 - e')), rounded up; negative where q >= 1 (no bound).
long double SECTAILBOUND(const TSECPOINT &P, int N);
