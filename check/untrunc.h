// The truncation bound of the value test: what the total powers above a file's order add to its
// function at a real point, bounded from the function itself along the complex ray through the point.
//
// Along the ray t -> (t e, t s, t e', t s') through the point P (t = 1), the function of a file is
// g(t) = sum over p of g_p t^p, g_p the part of total power p at P, and a file of order N leaves out
// sum over p > N of g_p. With K samples of g on |t| = 1, c_p = (1/K) sum over k of g(w^k) w^(-kp)
// (w = exp(2 pi i / K)) is g_p plus the aliased g_(p+K), g_(p+2K), ..., so that
//   |sum over p > N of g_p| <= sum over p = N+1..K-1 of |c_p| + 2 M2 R2^-K / ((1 - 1/R2)(1 - R2^-K)),
// where M2 bounds |g| on the whole closed disc |t| <= R2, R2 > 1 (Cauchy: |g_q| <= M2 R2^-q). M2 is a
// majorant (BODYMAJORANT, geometry/unmajor), so every piece is proven; only the rounding of the samples is an estimate
// (FUNCROUNDING), and it enters through sqrt(K) of it by Parseval.
//
// The majorant rests on two classical facts: E - l = e sin E gives |E - l| <= |e| cosh |E - l|, so that
// |E - l| stays below the least root x1 of x = |e| cosh x (the argument of the Laplace limit); and
// Laplace's first integral P_n(z) = (1/pi) int_0^pi (z + sqrt(z^2 - 1) cos phi)^n dphi.
#pragma once
#include <vector>

#include "check/uncheck.h"
#include "check/uncoeff.h"
#include "geometry/unmajor.h"

// A bound of |F| on the closed disc |t| <= R2 of the ray through P, F the function of prefix S and
// degree n: |1/r'| |r/r'|^n for "pec", |P_n(cos H)| <= (Z + sqrt(Z^2 + 1))^n with |cos H| <= Z for
// "pol", their product for "puf".
long double FUNCMAJORANT(const std::string &S, int n, const TCHKPOINT &P, long double R2);

// The truncation bound at P of every function of FUNCS (prefix, degree, order): what its total powers
// above the order add there, as in the head of this file, for the least number K of samples (a power
// of two, 64 to 4096) and a radius R2 at which the majorant's share sinks below a thousandth of the
// rounding; INFINITY where no R2 > 1 exists.
std::vector<long double> TAILBOUNDS(const TCHKPOINT &P, const std::vector<TCHKFUNC> &FUNCS);

// The same from K samples G[0..K-1] of one function on |t| = 1 (K a power of two): sum over
// p = N+1..K-1 of |c_p|, the rounding sqrt(K) (ROUNDREL + 8 log2(K) eps) max |G|, and the majorant
// M2 on |t| <= R2.
long double TAILFROMSAMPLES(const std::vector<TCPLX> &G, int N, long double ROUNDREL, long double M2, long double R2);
