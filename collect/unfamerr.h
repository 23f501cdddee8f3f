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

// A bound C[0] + C[1] N + C[2] N^2 of the amplitude at degree N of a family of total power 1 or 2 (in
// e, e' or s, s', sigma, sigma' when SIGMA); false for other families. A Fourier coefficient is at most
// twice the largest value of the Taylor coefficient it comes from, over the real angles.
// - In e, e' alone, at s = s' = 0 the degree-N term is alpha^N (r/a)^N (a'/r')^(N + 1) T(psi + phi -
//   phi'), T(t) = P_N(cos t), psi = lambda - lambda', with r/a = 1 - e cos l + e^2 sin^2 l,
//   a'/r' = 1 + e' cos l' + e'^2 cos 2l' and the equations of the centre phi = 2 e sin l + 5/4 e^2 sin 2l
//   (phi' alike) up to the second order; its Taylor coefficients are sums of products of these with T,
//   T', T'', and |T| <= 1, |T'| <= N, |T''| <= N^2 by Bernstein's inequality (T is a cosine polynomial
//   of degree N):
//     e, e': 2 sqrt((N + 1)^2 + 4 N^2) <= 2 sqrt(5) (N + 1), from -N cos l T + 2 sin l T' (and
//       (N + 1) cos l' T - 2 sin l' T');
//     e^2: 2 (N + N (N - 1)/2 + N^2 + 5/4 N + 2 N^2) = 7 N^2 + 3.5 N;
//     e'^2: the same with N + 1 for the power of a'/r', 7 N^2 + 7.5 N + 2;
//     e e': 2 (N (N + 1) + 2 N^2 + 2 N (N + 1) + 4 N^2) = 18 N^2 + 6 N.
// - In sigma, sigma' alone, at e = e' = 0 the degree-N term is alpha^N P_N(cos H) with cos H = cos psi
//   + 2 sigma^2 sin u sin(Omega - lambda') + 2 sigma'^2 sin u' sin(Omega' - lambda) + 4 sigma sigma'
//   sin u sin u' up to the second order (u, u' the arguments of latitude), so the coefficients are
//   P_N'(cos psi) times those, and |P_N'| <= P_N'(1) = N (N + 1)/2 on [-1, 1]: sigma^2, sigma'^2:
//   2 N (N + 1); sigma sigma': 4 N (N + 1). In s = sin I, 1 - cos I = s^2/2 + O(s^4) and z/r = s sin u:
//   a quarter of these.
bool LOWORDERAMP(const int8_t POW[NUMPOW], bool SIGMA, long double C[3]);

// The sum of the bounds of LOWORDERAMP times X^n over the degrees n above M, in closed form; INFINITY
// for a family that LOWORDERAMP does not bound.
long double LOWORDERBOUND(const int8_t POW[NUMPOW], bool SIGMA, int M, long double X);

// A bound of the amplitude at degree N of a family of power 0, 2 a_N with a_k = (2k)!/(2^k k!)^2: at
// e = s = e' = s' = 0 the degree-N term is alpha^N P_N(cos psi) = alpha^N sum_k a_k a_(N-k) cos((N - 2k) psi),
// so the amplitude of cos j psi is 2 a_u a_v (u + v = N) or a_(N/2)^2, and as a_(k+1)/a_k = (2k + 1)/(2k + 2)
// grows, a_u a_v is largest at u = 0 (reached at j = N: with 1e-15 of room for the rounding).
long double ZEROORDERAMP(int N);

// What the degrees above M add at most to a family of power 0 at X: 2 a_(M+1) X^(M+1)/(1 - X), the a_n
// falling.
long double ZEROORDERBOUND(int M, long double X);

// An estimate of the same from the family F of key K, from its own last degrees and X (not a bound). In
// the classical expansion the amplitude of alpha^n is, on one parity of n, a polynomial in n times the
// coefficient of alpha^n in a Laplace coefficient b_s^(j), (s)_u (s)_v / (u! v!) with u = (n - j)/2,
// v = (n + j)/2: s = 1/2 plus one for each pair in the power of s and s' (sigma, sigma'), j the
// family's lowest degree. The polynomial (of the family's total power, at least 1 and at most 4, below
// the number of its degrees) goes through the amplitudes over that shape at the last degrees up to M;
// the model's sum over the degrees above M at X. INFINITY where that sum does not settle within a
// million degrees (X too near 1).
long double FAMESTIMATE(const TFAMKEY &K, const TFAMILY &F, int M, long double X);
