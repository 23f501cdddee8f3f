// The classical variables: the change of angles with its node shift, and s in powers of sigma.
#include "collect/uncolang.h"

#include <cmath>

#include "runtime/unfaults.h"

bool CLACANON(int16_t ARG[NUMCLA], long double &AMP, char FCS)
{
    for (int i = 0; i < NUMCLA; ++i) {
        if (ARG[i] > 0) return false;
        if (ARG[i] < 0) {
            for (int k = i; k < NUMCLA; ++k) ARG[k] = (int16_t)-ARG[k];
            if (FCS == 'S') AMP = -AMP;
            return true;
        }
    }
    return false;
}

bool TOCLASSIC(const TROWVAR &X, int N, TCLATERM &Y, bool &SHIFTED, std::string &WHY)
{
    // Body 1 in slots 1..3 (l, g, h), body 2 in 4..6; the classical order puts the outer body first.
    int m[7];
    for (int i = 1; i <= 6; ++i) m[i] = X.MAR[i];
    const int lam1 = m[4], lam = m[1], pi1 = m[5] - m[4], pi = m[2] - m[1], om1 = m[6] - m[5], om = m[3] - m[2];
    const int nodes = om1 + om;
    if (nodes % 2 != 0) {
        WHY = "the node multipliers sum to " + std::to_string(nodes) + ", an odd number";
        return false;
    }
    if (lam1 + lam + pi1 + pi + om1 + om != 0) {
        WHY = "the classical multipliers sum to " + std::to_string(lam1 + lam + pi1 + pi + om1 + om) +
              ", not 0 (d'Alembert)";
        return false;
    }
    Y.AMP = X.AMP;
    Y.POW[0] = X.MEC[1];
    Y.POW[1] = X.MEC[2];
    Y.POW[2] = X.MEC[3];
    Y.POW[3] = X.MEC[4];
    const int a[NUMCLA] = {lam1, lam, pi1, pi, om1, om};
    for (int i = 0; i < NUMCLA; ++i) Y.ARG[i] = (int16_t)a[i];
    Y.FCS = X.FCS;
    Y.N = N;
    // h = Omega - 90 deg: cos(x - 90 deg k) with k = 2p even is (-1)^p cos x, and the same for sin.
    SHIFTED = ((nodes / 2) % 2) != 0;
    if (SHIFTED) Y.AMP = -Y.AMP;
    CLACANON(Y.ARG, Y.AMP, Y.FCS);
    return true;
}

// gcd of two non-negative 128-bit integers (std::gcd does not take them in standard C++).
static __int128 GCD128(__int128 a, __int128 b)
{
    while (b != 0) {
        __int128 t = a % b;
        a = b;
        b = t;
    }
    return a;
}

long double SIGMACOEF(int k, int m)
{
    // 2^k C(k/2, m) (-1)^m = (-1)^m 2^(k-m) prod_{r<m} (k - 2r) / m!, kept reduced as it grows.
    __int128 num = 1, den = 1;
    for (int r = 0; r < m; ++r) {
        __int128 f = -(__int128)(k - 2 * r), d = r + 1;
        __int128 g = GCD128(f < 0 ? -f : f, d);
        if (g > 1) {
            f /= g;
            d /= g;
        }
        __int128 h = GCD128(num < 0 ? -num : num, d);
        if (h > 1) {
            num /= h;
            d /= h;
        }
        h = GCD128(f < 0 ? -f : f, den);
        if (h > 1) {
            f /= h;
            den /= h;
        }
        if (__builtin_mul_overflow(num, f, &num) || __builtin_mul_overflow(den, d, &den))
            FAULT("SIGMACOEF", "the coefficient of sigma^" + std::to_string(k + 2 * m) + " in s^" +
                                   std::to_string(k) + " overflows 128 bits");
        if (num == 0) return 0.0L;
    }
    return std::ldexp((long double)num / (long double)den, k - m);
}

void TOSIGMA(const TCLATERM &X, int ORDER, std::vector<TCLATERM> &OUT)
{
    const int j = X.POW[1], l = X.POW[3];
    const int rest = X.POW[0] + X.POW[2] + j + l;
    for (int m = 0; rest + 2 * m <= ORDER; ++m) {
        long double cj = SIGMACOEF(j, m);
        if (cj == 0) break;
        for (int q = 0; rest + 2 * m + 2 * q <= ORDER; ++q) {
            long double cl = SIGMACOEF(l, q);
            if (cl == 0) break;
            TCLATERM Y = X;
            Y.AMP = X.AMP * cj * cl;
            Y.POW[1] = TOI8(j + 2 * m);
            Y.POW[3] = TOI8(l + 2 * q);
            OUT.push_back(Y);
        }
    }
}
