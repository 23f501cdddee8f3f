// The tests' own geometry of the secular forms: Milankovitch's vectors from elements, and the mean of
// the Legendre term of degree n over both mean anomalies by the trapezoid rule (no series, no forms).
#pragma once
#include <quadmath.h>

#include <cmath>
#include <vector>

// Elements (e, i, Omega, omega) of one orbit and its unit vectors towards pericentre (P), Q, normal (N).
struct TORBIT {
    long double e, i, Om, om;
};
struct TFRAME {
    long double P[3], Q[3], N[3];
};

inline TFRAME ORBITFRAME(const TORBIT &o)
{
    const long double cO = cosl(o.Om), sO = sinl(o.Om), cw = cosl(o.om), sw = sinl(o.om), ci = cosl(o.i), si = sinl(o.i);
    TFRAME f{{cO * cw - sO * sw * ci, sO * cw + cO * sw * ci, sw * si},
             {-cO * sw - sO * cw * ci, -sO * sw + cO * cw * ci, cw * si},
             {sO * si, -cO * si, ci}};
    return f;
}

// e = e P and j = sqrt(1 - e^2) N as doubles (V[0..2] = e, V[3..5] = j).
inline void MILANKOVITCH(const TORBIT &o, double *V)
{
    const TFRAME f = ORBITFRAME(o);
    const long double s = sqrtl(1 - o.e * o.e);
    for (int k = 0; k < 3; ++k) {
        V[k] = (double)(o.e * f.P[k]);
        V[3 + k] = (double)(s * f.N[k]);
    }
}

// The functions of the quadrature in the type it is done in.
inline long double QCOS(long double x) { return cosl(x); }
inline long double QSIN(long double x) { return sinl(x); }
inline long double QSQRT(long double x) { return sqrtl(x); }
inline __float128 QCOS(__float128 x) { return cosq(x); }
inline __float128 QSIN(__float128 x) { return sinq(x); }
inline __float128 QSQRT(__float128 x) { return sqrtq(x); }
inline long double QPI(long double) { return 3.141592653589793238462643383279502884L; }
inline __float128 QPI(__float128) { return strtoflt128("3.14159265358979323846264338327950288419716939937510", nullptr); }

// <<alpha^n r^n P_n(cos H) / r'^(n+1)>> (a' = 1) for n = 0 .. NMAX by the trapezoid rule on NE points
// in the inner eccentric anomaly and NF in the outer true anomaly (exact for a trigonometric polynomial
// of degree below them: NE >= n + 2, NF >= 2n suffice for degree n), in the type T (long double or
// __float128), the elements' long doubles taken as exact.
template <typename T>
std::vector<T> SECQUADRATURET(long double alphal, const TORBIT &in, const TORBIT &out, int NMAX, int NE, int NF)
{
    T fiP[3], fiQ[3], foP[3], foQ[3];
    // The frame in T, as ORBITFRAME.
    auto frame = [](const TORBIT &o, T *P, T *Q) {
        const T cO = QCOS((T)o.Om), sO = QSIN((T)o.Om), cw = QCOS((T)o.om), sw = QSIN((T)o.om), ci = QCOS((T)o.i),
                si = QSIN((T)o.i);
        P[0] = cO * cw - sO * sw * ci;
        P[1] = sO * cw + cO * sw * ci;
        P[2] = sw * si;
        Q[0] = -cO * sw - sO * cw * ci;
        Q[1] = -sO * sw + cO * cw * ci;
        Q[2] = cw * si;
    };
    frame(in, fiP, fiQ);
    frame(out, foP, foQ);
    const T alpha = alphal, e = in.e, eo = out.e, rte = QSQRT(1 - e * e), pl = 1 - eo * eo;
    const T pi = QPI(T());
    std::vector<T> sum(NMAX + 1, T(0));
    std::vector<T> x(3 * NE), r(NE), xo(3 * NF), ro(NF);
    for (int a = 0; a < NE; ++a) {
        const T E = 2 * pi * a / NE, c = QCOS(E), s = QSIN(E);
        r[a] = alpha * (1 - e * c);
        for (int k = 0; k < 3; ++k) x[3 * a + k] = alpha * ((c - e) * fiP[k] + rte * s * fiQ[k]);
    }
    for (int b = 0; b < NF; ++b) {
        const T f = 2 * pi * b / NF, c = QCOS(f), s = QSIN(f);
        ro[b] = pl / (1 + eo * c);
        for (int k = 0; k < 3; ++k) xo[3 * b + k] = ro[b] * (c * foP[k] + s * foQ[k]);
    }
    const T rtpl = QSQRT(pl);
    for (int a = 0; a < NE; ++a)
        for (int b = 0; b < NF; ++b) {
            const T rr = r[a] * ro[b];
            const T xx = x[3 * a] * xo[3 * b] + x[3 * a + 1] * xo[3 * b + 1] + x[3 * a + 2] * xo[3 * b + 2];
            // u_n = r^n r'^n P_n(cos H) by the homogeneous recurrence; weight (1 - e cos E) r'^2 / sqrt(1 - e'^2).
            const T w = (r[a] / alpha) * ro[b] * ro[b] / rtpl;
            T um = 0, u = 1, rp = 1 / ro[b];  // rp = r'^-(2n+1)
            for (int n = 0; n <= NMAX; ++n) {
                sum[n] += w * u * rp;
                const T un = ((2 * n + 1) * xx * u - n * rr * rr * um) / (n + 1);
                um = u;
                u = un;
                rp /= ro[b] * ro[b];
            }
        }
    for (T &v : sum) v /= (T)NE * NF;
    return sum;
}

// The quadrature in 80-bit arithmetic, as the route's notes did it.
inline std::vector<long double> SECQUADRATURE(long double alpha, const TORBIT &in, const TORBIT &out, int NMAX, int NE, int NF)
{
    return SECQUADRATURET<long double>(alpha, in, out, NMAX, NE, NF);
}
