// The classical variables: a term's angles l, g, h, l', g', h' changed to the mean longitudes, the
// longitudes of pericentre and the nodes, and the inclination sine s changed to sigma = sin(I/2).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "store/unalltyp.h"

// The powers of e, s, e', s' (or e, sigma, e', sigma') of a classical term.
inline constexpr int NUMPOW = 4;
// The multipliers of lambda', lambda, varpi', varpi, Omega', Omega, in that order.
inline constexpr int NUMCLA = 6;

// A term of a'/Delta in the classical variables: AMP e^POW[0] s^POW[1] e'^POW[2] s'^POW[3] alpha^N
// times cos or sin of ARG[0] lambda' + ARG[1] lambda + ARG[2] varpi' + ARG[3] varpi + ARG[4] Omega'
// + ARG[5] Omega. The multipliers are wider than a term's: m_g - m_l may leave the signed byte.
struct TCLATERM {
    long double AMP;
    int8_t POW[NUMPOW];
    int16_t ARG[NUMCLA];
    char FCS;
    int N;
};

// Brings ARG to canonical sign in the classical order: the first non-zero multiplier positive; a sine
// changes the sign of AMP with it. Returns true when the argument was negated.
bool CLACANON(int16_t ARG[NUMCLA], long double &AMP, char FCS);

// Changes the angles of X (a term of a puf file of degree N, AMP already the amplitude of alpha^N) to
// the classical ones: lambda = l + g + h, varpi = g + h, Omega = h + 90 deg for both bodies, so
// (m_l, m_g, m_h) -> (m_l, m_g - m_l, m_h - m_g) and the argument shifts by -90 deg (j5 + j6), a
// sign (-1)^((j5 + j6)/2); then CLACANON. False, with the reason in WHY, when j5 + j6 is odd or the
// six new multipliers do not sum to zero (no term of the expansion is either).
// Returned: Y; SHIFTED, whether the node shift changed the sign.
bool TOCLASSIC(const TROWVAR &X, int N, TCLATERM &Y, bool &SHIFTED, std::string &WHY);

// 2^k C(k/2, m) (-1)^m, the coefficient of sigma^(k + 2m) in s^k = 2^k sigma^k (1 - sigma^2)^(k/2),
// as an exact rational rounded once to extended precision (exact while its numerator has 64 bits).
long double SIGMACOEF(int k, int m);

// Appends to OUT the terms of X with s^j s'^l replaced by their sigma series, every term whose total
// power of e, sigma, e', sigma' does not exceed ORDER, in the order m = 0, 1, ... of sigma, then of
// sigma'. X itself must lie within ORDER.
void TOSIGMA(const TCLATERM &X, int ORDER, std::vector<TCLATERM> &OUT);
