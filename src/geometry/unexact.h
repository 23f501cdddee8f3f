// The functions the series files expand, computed directly from Kepler's equation and the two orbits,
// in real or complex extended precision (T = long double or TCPLX): the one copy of this mathematics,
// used by disturb-check, the collector's bounds, the Python module and the tests of the expansions alike.
#pragma once
#include <complex>
#include <string>

using TCPLX = std::complex<long double>;

// The eccentric anomaly E of Kepler's equation E - e sin E = l by Newton's method, to rounding; real e
// in 0 <= e < 1, or complex e with |e| well inside the Laplace limit 0.6627 (the root continued
// analytically from e = 0). Stops the run when Newton does not settle.
template <class T>
T KEPLERE(T e, long double l);

// One body: r/a and a/r, the true anomaly's cos v and sin v, and the direction cosines of its radius
// x/r = w cos u cos h - sin u sin h, y/r = sin u cos h + w cos u sin h, z/r = -s cos u,
// u = v + g, w = sqrt(1 - s^2), each analytic in e and s.
template <class T>
struct TBODY {
    T ROVERA, AOVERR, COSV, SINV;
    T UNIT[3];
};

// The orbit of a body of eccentricity e and inclination parameter s at the angles l, g, h.
template <class T>
TBODY<T> BODYAT(T e, T s, long double l, long double g, long double h);

// The exact geometry of a point: the radius vectors and the cosine of the angle between them.
template <class T>
struct TGEOM {
    T R1, R2, COSH;
};

// r = a (1 - e cos E), r' likewise, and cos H for e, s, e', s' (SEL[0..3]), a, a' and the angles
// l, g, h, l', g', h' (ANG[0..5]).
template <class T>
TGEOM<T> GEOMOF(const T SEL[4], long double a, long double ap, const long double ANG[6]);

// P_n(x) by n P_n = (2n - 1) x P_(n-1) - (n - 1) P_(n-2).
template <class T>
T LEGENDREP(int n, T x);

// The exact value of the file of prefix S ("pec", "pol" or "puf") and degree n:
// (1/r')(r/r')^n, P_n(cos H) or their product.
template <class T>
T EXACTOF(const std::string &S, int n, const TGEOM<T> &G);

// 1/Delta = 1/sqrt(r^2 + r'^2 - 2 r r' cos H).
template <class T>
T RECDISTANCE(const TGEOM<T> &G);

// The Legendre tail after degree m: sum over n > m of (1/r')(r/r')^n, which bounds the part of 1/Delta
// that the degrees 0..m leave out (|P_n| <= 1).
long double LEGENDRETAIL(int m, const TGEOM<long double> &G);
