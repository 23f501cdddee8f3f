// The closed form of a'/Delta: every family of total power <= N in e, sigma, e', sigma' as a finite
// sum of rational x j^p x alpha^(i+k) D^k b_(i+1/2)^(j+q)(alpha), D = d/dalpha, literal in j; and
// the indirect parts of the inner and the outer body's disturbing functions.
//
// The route (a' = 1, rho = r/a, rho' = r'/a', beta = r/r' = alpha rho/rho'):
//  1. Delta^2 = r^2 + r'^2 - 2 r r' cos H, cos H = cos psi + Psi (unpsi), psi = theta - theta';
//  2. the binomial series in Psi: a'/Delta = sum_i c_i (a'/r') beta^i Psi^i (1 - 2 beta cos psi + beta^2)^-(i+1/2),
//     c_i = (2i - 1)!!/i!; Psi^i is of order 2i in sigma, sigma', so the sum stops at i = (power in sigma)/2;
//  3. (1 - 2 beta cos psi + beta^2)^-s = 1/2 sum_nu b_s^(nu)(beta) e^(i nu psi), the Laplace coefficients;
//  4. Taylor's theorem about beta = alpha: b(beta) = sum_k alpha^k (rho/rho' - 1)^k D^k b(alpha) / k!,
//     (rho/rho' - 1)^k = sum_m C(k, m) (-1)^(k-m) (rho/rho')^m; rho/rho' - 1 is of order 1 in e, e', so
//     the sum stops at k = pe + pe';
//  5. rho^p e^(i n theta) = e^(i n lambda) sum X^p_(q,l)(n) e^q e^(il(lambda - varpi)), the Hansen
//     polynomials in n (unhansen), with n = nu + a for the inner body and n' = b - nu for the outer,
//     a, b the powers of Y, Y' in the term of Psi^i.
// For the shape (j3, j4, j5, j6) and j = j1 the Hansen indices are fixed (l' = -j3, l = -j4) and
// nu = b - j - j3, so each of these finite sums is a polynomial in j with rational coefficients times
// alpha^(i+k) D^k b_(i+1/2)^(j + j3 - b): no alpha-series is cut anywhere, and the result is exact in
// alpha. Every step is exact rational arithmetic (GMP).
//
// A form F(j) is the summand of a'/Delta = sum_shapes sum_(j in Z) F(j) cos(j lambda' + (k - j) lambda
// + j3 varpi' + j4 varpi + j5 Omega' + j6 Omega), k = -(j3 + j4 + j5 + j6): the coefficient of that
// cosine for a shape other than 0, half of it for the shape 0 (there j and -j name the same cosine),
// as the published tables list them.
//
// References: Murray and Dermott, Solar System Dynamics, ch. 6 and appendix B.
#pragma once
#include <gmpxx.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "laplace/unhansen.h"
#include "laplace/unpsi.h"

// The shape of a family: powers of e, sigma, e', sigma' and the multipliers j3, j4, j5, j6 of varpi',
// varpi, Omega', Omega. Canonical when k = -(j3 + j4 + j5 + j6) > 0, or k = 0 and the first non-zero
// of j3 .. j6 is positive, or all are zero.
struct TSHAPE {
    int POW[4];
    int J[4];
};

// The multiplier k = j1 + j2 of the shape.
int SHAPEK(const TSHAPE &S);
// Whether j3 = j4 = j5 = j6 = 0.
bool SHAPEZERO(const TSHAPE &S);

// One term C j^P alpha^(I+K) D^K b_(I+1/2)^(j+Q).
struct TLAPTERM {
    int I, K, Q, P;
    mpq_class C;
};

// One term of an indirect part: C alpha^APOW, at j = J0 only.
struct TINDTERM {
    int J0, APOW;
    mpq_class C;
};

// The closed form of one shape: the direct part (terms sorted by I, Q, K, P) and the indirect parts
// of the inner body's R (alpha, from -(r . r')/r'^3) and of the outer body's R' (alpha^-2, from
// -(r . r')/r^3), each in the summand convention above.
struct TFORM {
    TSHAPE S;
    std::vector<TLAPTERM> T;
    std::vector<TINDTERM> INNER, OUTER;
};

// Which function: a'/Delta alone, or with the indirect part of the inner or the outer body.
enum class TPART { DIRECT, INNER, OUTER };

// One term kappa Y^A Y'^B of Psi^i, of given powers of sigma, sigma', W, W'.
struct TPSITERM {
    int A, B;
    mpq_class KAPPA;
};

// The exact tables of an expansion to order NMAX: Hansen polynomials, Psi^i and cos H; and the terms
// of each Psi^i by their powers of sigma, sigma', W, W' (a shape reads only its own).
struct TCLOSEDCTX {
    int NMAX = 0, PLO = 0;
    std::vector<THANSEN> H;  // p = PLO .. PLO + size - 1
    std::vector<TPSIPOLY> PSI;
    std::vector<std::map<std::array<int, 4>, std::vector<TPSITERM>>> PSIBY;  // [i][{sigma, sigma', W, W'}]
    TPSIPOLY COSH;
    const THANSEN &HP(int p) const;
};

// The tables for total power <= NMAX (0 <= NMAX <= 30).
TCLOSEDCTX CLOSEDCTX(int NMAX);

// The canonical shapes of total power <= NMAX in the order of the output: by total power, then the
// powers (e first, the higher first), then k, then j3, j4, j5, j6 (the higher first).
std::vector<TSHAPE> SHAPES(int NMAX);

// The closed form of shape S (total power <= C.NMAX, canonical).
TFORM CLOSEDFORM(const TCLOSEDCTX &C, const TSHAPE &S);

// Every non-zero form of total power <= NMAX, in the order of SHAPES, computed on THREADCOUNT threads
// (each form by one thread: the result does not depend on the threads).
std::vector<TFORM> ALLFORMS(int NMAX);

// The indirect parts alone (T empty) of shape S, and of every shape of total power <= NMAX as ALLFORMS
// orders and threads them: the same INNER and OUTER as the full forms, without their direct part.
TFORM INDIRECTFORM(const TCLOSEDCTX &C, const TSHAPE &S);
std::vector<TFORM> INDIRECTFORMS(int NMAX);

// The form's terms of the part asked for, as indirect terms that apply at J (empty for DIRECT).
const std::vector<TINDTERM> &INDIRECTOF(const TFORM &F, TPART P);

// The forms in s = sin I, s' = sin I' instead of sigma, sigma' (FS: every form of total power <= its
// largest, in sigma): sigma = sin(arcsin(s)/2) = s/2 + s^3/16 + ..., from sigma = (s/2)(1 - sigma^2)^(-1/2),
// so the family of s^b takes [s^b] sigma^b' times the family of sigma^b' for b' <= b. Each power of
// s is cut at the largest total power of FS; the order is that of SHAPES.
std::vector<TFORM> SINFORMS(const std::vector<TFORM> &FS);

// The coefficients of s^0 .. s^NMAX of sigma^P as a series in s = sin I.
TQPOLY SIGMAINS(int P, int NMAX);
