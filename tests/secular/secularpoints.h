// The tests' own geometry of the secular forms: Milankovitch's vectors from elements, and the mean of
// the Legendre term of degree n over both mean anomalies by the trapezoid rule (no series, no forms).
#pragma once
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

// <<alpha^n r^n P_n(cos H) / r'^(n+1)>> (a' = 1) for n = 0 .. NMAX by the trapezoid rule on NE points
// in the inner eccentric anomaly and NF in the outer true anomaly (exact for a trigonometric polynomial
// of degree below them: NE >= n + 2, NF >= 2n suffice for degree n), in long double.
inline std::vector<long double> SECQUADRATURE(long double alpha, const TORBIT &in, const TORBIT &out, int NMAX, int NE, int NF)
{
    const TFRAME fi = ORBITFRAME(in), fo = ORBITFRAME(out);
    const long double e = in.e, eo = out.e, rte = sqrtl(1 - e * e), pl = 1 - eo * eo;
    const long double pi = 3.141592653589793238462643383279502884L;
    std::vector<long double> sum(NMAX + 1, 0.0L);
    std::vector<long double> x(3 * NE), r(NE), xo(3 * NF), ro(NF);
    for (int a = 0; a < NE; ++a) {
        const long double E = 2 * pi * a / NE, c = cosl(E), s = sinl(E);
        r[a] = alpha * (1 - e * c);
        for (int k = 0; k < 3; ++k) x[3 * a + k] = alpha * ((c - e) * fi.P[k] + rte * s * fi.Q[k]);
    }
    for (int b = 0; b < NF; ++b) {
        const long double f = 2 * pi * b / NF, c = cosl(f), s = sinl(f);
        ro[b] = pl / (1 + eo * c);
        for (int k = 0; k < 3; ++k) xo[3 * b + k] = ro[b] * (c * fo.P[k] + s * fo.Q[k]);
    }
    for (int a = 0; a < NE; ++a)
        for (int b = 0; b < NF; ++b) {
            const long double rr = r[a] * ro[b];
            const long double xx = x[3 * a] * xo[3 * b] + x[3 * a + 1] * xo[3 * b + 1] + x[3 * a + 2] * xo[3 * b + 2];
            // u_n = r^n r'^n P_n(cos H) by the homogeneous recurrence; weight (1 - e cos E) r'^2 / sqrt(1 - e'^2).
            const long double w = (r[a] / alpha) * ro[b] * ro[b] / sqrtl(pl);
            long double um = 0, u = 1, rp = 1 / ro[b];  // rp = r'^-(2n+1)
            for (int n = 0; n <= NMAX; ++n) {
                sum[n] += w * u * rp;
                const long double un = ((2 * n + 1) * xx * u - n * rr * rr * um) / (n + 1);
                um = u;
                u = un;
                rp /= ro[b] * ro[b];
            }
        }
    for (long double &s : sum) s /= (long double)NE * NF;
    return sum;
}
