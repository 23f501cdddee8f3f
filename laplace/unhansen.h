// Hansen coefficients as exact polynomials in their longitude multiplier: rho^p e^(i n (f - M)) =
// sum_(q, l) X^p_(q,l)(n) e^q z^l, z = e^(iM), rho = r/a, every coefficient a rational polynomial in n.
//
// Why it is exact: every step is a finite operation on power series in e cut at e^NMAX, whose
// coefficients are Laurent polynomials in z with rational coefficients, and the cut loses nothing
// below it (each factor of e raises the order by one and no step divides by e):
//   Kepler's equation E - M = e sin E, as u = i(E - M) = (e/2)(z e^u - z^-1 e^-u), iterated NMAX times
//     (each pass fixes one more order of e);
//   rho = 1 - e cos E = 1 - (e/2)(z e^u + z^-1 e^-u);
//   the equation of the centre f - E = 2 sum_k beta^k sin(kE)/k, beta = e/(1 + sqrt(1 - e^2))
//     (from tan(f/2) = sqrt((1 + e)/(1 - e)) tan(E/2)), so i(f - M) = u + sum_k (beta^k/k)(z^k e^(ku) - z^-k e^(-ku));
//   e^(i n (f - M)) = sum_k n^k (i(f - M))^k / k!, cut at k = NMAX since i(f - M) = O(e);
//   rho^p = sum_k C(p, k) (rho - 1)^k, which holds for every integer p, negative ones too.
// i(E - M) and i(f - M) are odd sine series times i, so all coefficients in z are real rationals.
// References: Brouwer and Clemence, Methods of Celestial Mechanics, ch. 2 (elliptic expansions).
#pragma once
#include <gmpxx.h>

#include <vector>

// A polynomial in one variable, coefficient k of x^k at place k.
using TQPOLY = std::vector<mpq_class>;

// The Hansen polynomials of one power p to order NMAX in e: X^p_(q,l)(n) for 0 <= q <= NMAX,
// |l| <= q, l = q mod 2 (zero elsewhere), each of degree <= q in n.
struct THANSEN {
    int P = 0, NMAX = 0;
    std::vector<TQPOLY> X;  // [q (2 NMAX + 1) + l + NMAX]
    // X^p_(q,l); an empty polynomial (zero) outside the ranges above.
    const TQPOLY &AT(int q, int l) const;
};

// The Hansen polynomials of rho^P e^(i n (f - M)) to order NMAX (0 <= NMAX <= 30).
THANSEN HANSENPOLYS(int P, int NMAX);

// Every table for P = PLO .. PHI, from one expansion of Kepler's equation and of e^(i n (f - M)).
std::vector<THANSEN> HANSENRANGE(int PLO, int PHI, int NMAX);

// The polynomial X(c + sg x) in x, sg = +1 or -1 (the substitution n = c + sg j).
TQPOLY POLYSHIFT(const TQPOLY &X, int c, int sg);

// A B as polynomials.
TQPOLY POLYMUL(const TQPOLY &A, const TQPOLY &B);

// A += F B as polynomials (A grown to B's length).
void POLYADDMUL(TQPOLY &A, const TQPOLY &B, const mpq_class &F);

// X at x, exactly.
mpq_class POLYAT(const TQPOLY &X, const mpq_class &x);
