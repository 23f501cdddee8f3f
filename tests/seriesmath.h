// The mathematics that the series stand for, in the forms the tests use: two Kepler orbits, their
// direction cosines, cos H, the Legendre polynomials and 1/Delta, and the value of a series at a point,
// each the checker's own (check/unexact, check/uncheck); and a bound of the truncation error from
// Cauchy's estimate. Tests compare series against these values.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "check/uncheck.h"
#include "geometry/unexact.h"
#include "store/unalltyp.h"

// A point of the series' variables: e, s, e', s', a, a' and the angles l, g, h, l', g', h'.
struct TPOINT {
    long double MEC[NUMSEL];
    long double ANG[MAXARG];
};

// The value of a series at a point, and the sum of the magnitudes of its terms there.
struct TVALUE {
    long double V, ABS;
};

// Sum of AMP e^.. s^.. e'^.. s'^.. a^.. a'^.. cos or sin (MAR . angles) over the terms: the checker's
// SERIESAT.
inline TVALUE SERIESVALUE(const std::vector<TROWVAR> &S, const TPOINT &X)
{
    TCHKPOINT P;
    for (int i = 0; i < NUMSEL; ++i) P.SEL[i + 1] = X.MEC[i];
    for (int i = 0; i < MAXARG; ++i) P.ARG[i + 1] = X.ANG[i];
    TVALUE r;
    r.V = SERIESAT(S.data(), (int32_t)S.size(), P, &r.ABS);
    return r;
}

// R[1..M] as a vector.
inline std::vector<TROWVAR> SERIESOF(int32_t M, const TROWPTR &R)
{
    return std::vector<TROWVAR>(R.P, R.P + M);
}

// The orbit of one body, as the checker computes it (BODYAT): the unit vector of its radius and r/a.
// T is long double or a complex type: e and s may be complex for the Cauchy estimate.
template <class T>
struct TORBIT {
    std::array<T, 3> UNIT;
    T RDIVA;
};

template <class T>
TORBIT<T> ORBIT(T e, T s, long double l, long double g, long double h)
{
    const TBODY<T> B = BODYAT<T>(e, s, l, g, h);
    return {{B.UNIT[0], B.UNIT[1], B.UNIT[2]}, B.ROVERA};
}

// cos H, the scalar product of the two unit vectors.
template <class T>
T COSHVALUE(T e, T s, T ep, T sp, const long double *ANG)
{
    const T sel[4] = {e, s, ep, sp};
    return GEOMOF<T>(sel, 1, 1, ANG).COSH;
}

// P_n(x) by the three-term recurrence on the number x.
template <class T>
T LEGENDREVALUE(int n, T x)
{
    return LEGENDREP<T>(n, x);
}

// (1/r')(r/r')^n P_n(cos H), the n-th term of 1/Delta; with n < 0, 1/Delta itself.
template <class T>
T PUFVALUE(int n, T e, T s, T ep, T sp, long double a, long double ap, const long double *ANG)
{
    const T sel[4] = {e, s, ep, sp};
    const TGEOM<T> G = GEOMOF<T>(sel, a, ap, ANG);
    if (n < 0) return RECDISTANCE<T>(G);
    return EXACTOF<T>("puf", n, G);
}

// Truncation bound. A series cut at total power N in e, s, e', s' is, along the ray
// (e, s, e', s') = t D, the Taylor polynomial of degree N in t of an analytic function f(t D). For every
// radius R inside its disc of convergence Cauchy's estimate gives |c_k| <= M(R) / R^k, M(R) the largest
// |f| on the circle |t| = R, and so for 0 <= t < R
//   |f(t D) - series| <= M(R) (t/R)^(N+1) / (1 - t/R).
// M(R) is sampled at 96 points of the circle and taken twice (f is smooth there, the samples close);
// the bound is the least over a few radii, all below the reach of Kepler's equation (|e| < 0.66).
template <class F>
long double TRUNCBOUND(F f, long double t, int N)
{
    long double best = INFINITY;
    for (long double R : {0.15L, 0.2L, 0.25L, 0.3L, 0.35L, 0.4L, 0.45L, 0.5L}) {
        if (t >= R) continue;
        long double M = 0;
        for (int k = 0; k < 96; ++k) {
            const long double th = 2 * 3.14159265358979323846L * k / 96;
            M = std::max(M, (long double)std::abs(f(std::polar(R, th))));
        }
        best = std::min(best, 2 * M * std::pow(t / R, (long double)(N + 1)) / (1 - t / R));
    }
    return best;
}

// Points of the tests: e, s, e', s' a fixed multiple of the scale t, a = 0.5, a' = 1, random angles.
struct TRAY {
    long double D[4];
};
inline const TRAY TESTRAYS[] = {
    {{1.0L, 0.6L, 0.8L, 0.4L}},
    {{0.2L, 1.0L, 0.5L, 0.9L}},
    {{0.7L, 0.3L, 1.0L, 1.0L}},
};

inline TPOINT RAYPOINT(const TRAY &Y, long double t, std::mt19937_64 &G)
{
    std::uniform_real_distribution<long double> U(-3.14159265358979323846L, 3.14159265358979323846L);
    TPOINT X{};
    for (int i = 0; i < 4; ++i) X.MEC[i] = t * Y.D[i];
    X.MEC[4] = 0.5L;
    X.MEC[5] = 1.0L;
    for (auto &a : X.ANG) a = U(G);
    return X;
}

// The tolerance of a series of order N against the function F at scale t, where its terms sum to
// magnitude ABS and NT removed terms are allowed for:
//   truncation: TRUNCBOUND above;
//   amplitude cut: a removed term has |AMP| <= 1e-9 and carries a power of e, s, e' or s' (the terms of
//     power 0 are of order 1), so it is worth at most 1e-9 t at these points (a = 0.5, a' = 1); the
//     callers allow as many removed terms as the series keeps;
//   rounding: 17 significant digits of an amplitude in a file, and the sum in extended precision,
//     at most 1e-16 of ABS.
template <class F>
long double TOLERANCE(F f, long double t, int N, long double NT, long double ABS)
{
    return TRUNCBOUND(f, t, N) + 1e-9L * t * NT + 1e-16L * ABS;
}
