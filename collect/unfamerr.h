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
// RHO and TAU; INFINITY when none converges. For a family of first order in e or e' alone, the lesser of
// that and FIRSTORDERBOUND.
long double FAMBOUND(const int8_t POW[NUMPOW], bool SIGMA, int M, long double X);

// A bound of the amplitude at degree N of any family of first order in e or e' alone, 2 sqrt(5) (N + 1):
// at s = s' = 0 and the other eccentricity 0 the degree-N term is alpha^N (r/a)^N T(v - lambda') or
// alpha^N (a'/r')^(N + 1) T(lambda - v'), T(t) = P_N(cos t), whose derivative in e (e') at 0 is
// -N cos l T + 2 sin l T' (or (N + 1) cos l' T - 2 sin l' T'), from r/a = 1 - e cos l + O(e^2) and
// v = lambda + 2 e sin l + O(e^2); |T| <= 1, and |T'| <= N by Bernstein's inequality (T is a cosine
// polynomial of degree N), so the derivative is at most sqrt((N + 1)^2 + 4 N^2) <= sqrt(5) (N + 1), and
// a Fourier coefficient of a non-zero argument at most twice that.
long double FIRSTORDERAMP(int N);

// The sum of FIRSTORDERAMP(n) X^n over the degrees n above M: 2 sqrt(5) X^(M+1) (M + 2 - (M + 1) X)/(1 - X)^2.
long double FIRSTORDERBOUND(int M, long double X);

// For real l, g, h and complex e, s with |e| <= RHO, |s| <= SIG: a bound of the Hermitian length of
// the change of the direction cosines (x/r, y/r, z/r) from their values at e = s = 0.
long double DELTAMAJ(long double RHO, long double SIG);

// An estimate of the same from the family F of key K, from its own last degrees and X (not a bound). In
// the classical expansion the amplitude of alpha^n is, on one parity of n, a polynomial in n times the
// coefficient of alpha^n in a Laplace coefficient b_s^(j), (s)_u (s)_v / (u! v!) with u = (n - j)/2,
// v = (n + j)/2: s = 1/2 plus one for each pair in the power of s and s' (sigma, sigma'), j the
// family's lowest degree. The polynomial (of the family's total power, at least 1 and at most 4, below
// the number of its degrees) goes through the amplitudes over that shape at the last degrees up to M;
// the model's sum over the degrees above M at X. INFINITY where that sum does not settle within a
// million degrees (X too near 1).
long double FAMESTIMATE(const TFAMKEY &K, const TFAMILY &F, int M, long double X);
