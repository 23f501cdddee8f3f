// The error figures of the collected families: what the degrees a run leaves out can add, to a'/Delta
// itself at given eccentricities, and to each family at alpha = X, as a proven bound and as an
// estimate from the family's own last degrees.
#pragma once
#include <string>
#include <vector>

#include "collect/uncolrun.h"

// What the degrees above M can add to a'/Delta at real elements of eccentricities e and e' (any s, s',
// any angles), where r/r' <= q = X (1 + e)/(1 - e') and a'/r' <= 1/(1 - e'): with |P_n| <= 1, at most
// q^(M + 1) / ((1 - q)(1 - e')). INFINITY when q >= 1: there the Legendre series need not converge.
long double SUMTAILBOUND(int M, long double X, long double E, long double EP);

// The ratio bound q of SUMTAILBOUND.
long double RATIOBOUND(long double X, long double E, long double EP);

// The last degree of R whose order reaches the total power P of a family: its alpha-series is
// complete up to there and lacks every degree above (-1 when no degree reaches P).
int FAMLASTDEGREE(const TCOLRUN &R, int P);

// A proven bound of what the degrees above M add to the family of powers POW (e, s or sigma, e',
// s' or sigma') at alpha = X: by Cauchy's estimate on a polydisc |e|, |e'| <= RHO, |s|, |s'| <= TAU
// (only for the variables the family has a power of) and the real angles, each degree's amplitude is at
// most 2 |a'/r'| max (|r/r'| |P_n(cos H)|)^n / (RHO^(i+k) TAU^(j+l)); cos H lies within DELTA of the
// real cos H of e = s = 0 (DELTAMAJ), so |P_n| <= (1 + DELTA + sqrt(2 DELTA + DELTA^2))^n (the ellipse
// with foci -1, 1 through 1 + DELTA holds it; Laplace's first integral). The least over a grid of
// RHO and TAU; INFINITY when none converges.
long double FAMBOUND(const int8_t POW[NUMPOW], bool SIGMA, int M, long double X);

// For real l, g, h and complex e, s with |e| <= RHO, |s| <= SIG: a bound of the Hermitian length of
// the change of the direction cosines (x/r, y/r, z/r) from their values at e = s = 0.
long double DELTAMAJ(long double RHO, long double SIG);

// An estimate of the same from the family F's own last degrees: the alpha-series of a family has the
// radius of convergence 1 (r = r' at alpha = 1), and its amplitudes A_k of the k-th degree present
// (every d-th, d the last gap; 2 for a family of one degree, the parity of its Fourier modes) grow
// like k^c, as the Laplace coefficients' do: A_(k+1) = A_k (1 + c/(k + 1)), c fitted to the last
// ratio (0 for one degree). The tail sum over the degrees above M of that model at X.
long double FAMESTIMATE(const TFAMILY &F, int M, long double X);
