// The functions the series files expand, computed directly, in real or complex extended precision.
#include "geometry/unexact.h"

#include <cfloat>
#include <cmath>
#include <numbers>

#include "runtime/unfaults.h"

static constexpr long double PI = std::numbers::pi_v<long double>;

static long double MAGNITUDE(long double x)
{
    return std::fabs(x);
}

static long double MAGNITUDE(const TCPLX &x)
{
    return std::abs(x);
}

template <class T>
T KEPLERE(T e, long double l)
{
    using std::cos, std::sin;
    // Reduced to (-pi, pi], where E and l have the same sign and Newton from l (or from pi for a large
    // real e) converges without overshooting past a root of another branch.
    const long double m = std::remainder(l, 2 * PI);
    T E = MAGNITUDE(e) < 0.8L ? T(m) : T(m < 0 ? -PI : PI);
    long double last = INFINITY;
    int it = 0;
    for (; it < 100; ++it) {
        const T d = (E - e * sin(E) - T(m)) / (T(1) - e * cos(E));
        E = E - d;
        // Stop once a step no longer shrinks: the iterate sits at the rounding level.
        const long double ad = MAGNITUDE(d);
        if (ad == 0 || ad >= last) break;
        last = ad;
    }
    // A step that stops shrinking far from a root is a wandering iterate, not a converged one: the
    // residual tells them apart.
    const T se = e * sin(E);
    const long double res = MAGNITUDE(E - se - T(m)), scale = 1 + MAGNITUDE(E) + MAGNITUDE(se) + std::fabs(m);
    if (it == 100 || !(res <= 64 * LDBL_EPSILON * scale)) FAULT("KEPLERE", "Newton's method does not settle");
    return E + T(l - m);
}

template <class T>
TBODY<T> BODYAT(T e, T s, long double l, long double g, long double h)
{
    using std::cos, std::sin, std::sqrt;
    const T E = KEPLERE<T>(e, l);
    const T cE = cos(E), sE = sin(E);
    TBODY<T> B;
    B.ROVERA = T(1) - e * cE;
    B.AOVERR = T(1) / B.ROVERA;
    // cos v = (cos E - e)/(1 - e cos E), sin v = sqrt(1 - e^2) sin E/(1 - e cos E): both analytic in e
    // near 0, unlike the half-angle form with its arctangent.
    B.COSV = (cE - e) * B.AOVERR;
    B.SINV = sqrt(T(1) - e * e) * sE * B.AOVERR;
    const long double cg = std::cos(g), sg = std::sin(g), ch = std::cos(h), sh = std::sin(h);
    const T cu = B.COSV * cg - B.SINV * sg, su = B.SINV * cg + B.COSV * sg;
    const T w = sqrt(T(1) - s * s);
    B.UNIT[0] = w * cu * ch - su * sh;
    B.UNIT[1] = su * ch + w * cu * sh;
    B.UNIT[2] = -s * cu;
    return B;
}

template <class T>
TGEOM<T> GEOMOF(const T SEL[4], long double a, long double ap, const long double ANG[6])
{
    const TBODY<T> A = BODYAT<T>(SEL[0], SEL[1], ANG[0], ANG[1], ANG[2]);
    const TBODY<T> B = BODYAT<T>(SEL[2], SEL[3], ANG[3], ANG[4], ANG[5]);
    TGEOM<T> G;
    G.R1 = a * A.ROVERA;
    G.R2 = ap * B.ROVERA;
    G.COSH = A.UNIT[0] * B.UNIT[0] + A.UNIT[1] * B.UNIT[1] + A.UNIT[2] * B.UNIT[2];
    return G;
}

template <class T>
T LEGENDREP(int n, T x)
{
    if (n == 0) return T(1);
    T p0 = T(1), p1 = x;
    for (int k = 2; k <= n; ++k) {
        const T p2 = (T(2 * k - 1) * x * p1 - T(k - 1) * p0) / T(k);
        p0 = p1;
        p1 = p2;
    }
    return p1;
}

template <class T>
T EXACTOF(const std::string &S, int n, const TGEOM<T> &G)
{
    // (r/r')^n by repeated products: a complex power through the logarithm would cost a branch cut.
    const T q = G.R1 / G.R2;
    T pec = T(1) / G.R2;
    for (int k = 0; k < n; ++k) pec *= q;
    if (S == "pec") return pec;
    const T pol = LEGENDREP<T>(n, G.COSH);
    if (S == "pol") return pol;
    return pec * pol;
}

template <class T>
T RECDISTANCE(const TGEOM<T> &G)
{
    return T(1) / std::sqrt(G.R1 * G.R1 + G.R2 * G.R2 - T(2) * G.R1 * G.R2 * G.COSH);
}

long double LEGENDRETAIL(int m, const TGEOM<long double> &G)
{
    const long double q = G.R1 / G.R2;
    return std::pow(q, (long double)(m + 1)) / (1 - q) / G.R2;
}

template long double KEPLERE<long double>(long double, long double);
template TCPLX KEPLERE<TCPLX>(TCPLX, long double);
template TBODY<long double> BODYAT<long double>(long double, long double, long double, long double, long double);
template TBODY<TCPLX> BODYAT<TCPLX>(TCPLX, TCPLX, long double, long double, long double);
template TGEOM<long double> GEOMOF<long double>(const long double[4], long double, long double, const long double[6]);
template TGEOM<TCPLX> GEOMOF<TCPLX>(const TCPLX[4], long double, long double, const long double[6]);
template long double LEGENDREP<long double>(int, long double);
template TCPLX LEGENDREP<TCPLX>(int, TCPLX);
template long double EXACTOF<long double>(const std::string &, int, const TGEOM<long double> &);
template TCPLX EXACTOF<TCPLX>(const std::string &, int, const TGEOM<TCPLX> &);
template long double RECDISTANCE<long double>(const TGEOM<long double> &);
template TCPLX RECDISTANCE<TCPLX>(const TGEOM<TCPLX> &);
