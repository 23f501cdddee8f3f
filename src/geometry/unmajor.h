// Majorants of one body's quantities on complex discs of e and s: |E - l|, r/a, a/r, the direction
// cosines and their change from e = s = 0, proven for every complex e and s of the disc and real angles.
// They rest on two classical facts: E - l = e sin E gives |E - l| <= |e| cosh |E - l|, so that |E - l|
// stays below the least root x1 of x = |e| cosh x (the argument of the Laplace limit); and the real
// rotations by g and h keep the Hermitian length of a vector.
#pragma once

// The largest |e| and |s| a majorant takes: x1(|e|) < 1 keeps 1 - e cos E away from 0 (below the
// Laplace limit 0.6627), |s| < 1 keeps sqrt(1 - s^2) analytic.
inline constexpr long double MAJRHO = 0.64L, MAJSIG = 0.99L;

// x1(RHO): an upper bound, within rounding, of the least root of x = RHO cosh x, which bounds |E - l|
// for every complex e with |e| <= RHO and real l; INFINITY when RHO > MAJRHO.
long double KEPLERX1(long double RHO);

// Bounds of one body's quantities for every complex e with |e| <= RHO and s with |s| <= SIG (l, g, h
// real): |r/a| <= ROVERA, |a/r| <= AOVERR, and the Hermitian length of the direction cosines
// (x/r, y/r, z/r) <= UNIT; all INFINITY outside MAJRHO, MAJSIG.
struct TBODYMAJ {
    long double ROVERA, AOVERR, UNIT;
};
TBODYMAJ BODYMAJORANT(long double RHO, long double SIG);

// For real l, g, h and complex e, s with |e| <= RHO, |s| <= SIG: a bound of the Hermitian length of
// the change of the direction cosines (x/r, y/r, z/r) from their values at e = s = 0.
long double DELTAMAJ(long double RHO, long double SIG);
