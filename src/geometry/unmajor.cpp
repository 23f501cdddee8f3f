// Majorants of one body's quantities on complex discs of e and s.
#include "geometry/unmajor.h"

#include <cmath>

long double KEPLERX1(long double RHO)
{
    if (!(RHO <= MAJRHO)) return INFINITY;
    // x -> RHO cosh x climbs from 0 to the least root; a trial x is above it once RHO cosh x <= x
    // (RHO cosh x - x is positive before the least root and negative between the two roots).
    long double x = 0;
    for (int k = 0; k < 200; ++k) {
        const long double y = RHO * std::cosh(x);
        if (y <= x) break;
        x = y;
    }
    for (long double up = x;; up = up * (1 + 0x1p-40L) + 0x1p-60L)
        if (RHO * std::cosh(up) <= up) return up;
}

TBODYMAJ BODYMAJORANT(long double RHO, long double SIG)
{
    const long double x1 = KEPLERX1(RHO);
    if (!(x1 < 1) || !(SIG <= MAJSIG)) return {INFINITY, INFINITY, INFINITY};
    // |e cos E| <= RHO cosh |Im E| <= RHO cosh x1 = x1; |cos E|, |sin E| <= cosh |Im E| <= cosh x1.
    const long double ch = std::cosh(x1);
    TBODYMAJ B;
    B.ROVERA = 1 + x1;
    B.AOVERR = 1 / (1 - x1);
    // cos v = (cos E - e) a/r, sin v = sqrt(1 - e^2) sin E a/r.
    const long double cv = (ch + RHO) * B.AOVERR, sv = std::sqrt(1 + RHO * RHO) * ch * B.AOVERR;
    // (cos u, sin u) is (cos v, sin v) turned by the real g, and (x/r, y/r) is (w cos u, sin u) turned
    // by the real h: both keep the Hermitian length, so |unit|^2 = |cos u|^2 (|w|^2 + |s|^2) + |sin u|^2
    // with |w|^2 = |1 - s^2| <= 1 + SIG^2.
    B.UNIT = std::sqrt(1 + 2 * SIG * SIG) * std::sqrt(cv * cv + sv * sv);
    return B;
}

long double DELTAMAJ(long double RHO, long double SIG)
{
    const long double x1 = KEPLERX1(RHO);
    if (!(x1 < 1) || !(SIG <= MAJSIG)) return INFINITY;
    const long double ch = std::cosh(x1), b = 1 / (1 - x1);
    // cos v - cos l = (cos E - cos l - e + e cos E cos l) a/r, |cos E - cos l| <= |E - l| cosh x1;
    // sin v - sin l = ((sqrt(1 - e^2) - 1) sin E + sin E - sin l + e cos E sin l) a/r, with
    // |sqrt(1 - e^2) - 1| <= |e|^2.
    const long double dc = (x1 * ch + RHO + RHO * ch) * b, ds = (RHO * RHO * ch + x1 * ch + x1) * b;
    const long double dv = std::sqrt(dc * dc + ds * ds);
    // (x/r, y/r) is (w cos u, sin u) turned by the real h, (cos u, sin u) is (cos v, sin v) turned by
    // the real g; w = sqrt(1 - s^2), |w - 1| <= |s|^2; z/r = -s cos u.
    return std::sqrt(1 + SIG * SIG) * dv + SIG * SIG + SIG * (1 + dv);
}
