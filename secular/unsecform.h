// The secular part of a'/Delta, degree by degree, exact in e, e' and the inclinations: the mean of the
// Legendre term of degree n over both mean anomalies as a polynomial with exact rational coefficients.
//
// The route (a' = 1; x, x' the radius vectors; e = e P, j = sqrt(1 - e^2) n for each orbit):
//  1. r^n r'^n P_n(cos H) = sum_k c_(n,k) (x . x')^(n-2k) (r r')^(2k), P_n(t) = sum_k c_(n,k) t^(n-2k);
//     with x' = r' d, d = cos f' u' + sin f' v' (u' towards the outer pericentre), the term of degree n is
//     sum_k c_(n,k) (x . d)^(n-2k) r^(2k) r'^-(n+1): no square roots.
//  2. Inner mean in the eccentric anomaly: x . d = (cos E - e) p + sin E s, p = P . d, s^2 =
//     (1 - e^2)(1 - p^2) - (j . d)^2; the mean over M is (1/2 pi) int ... (1 - e cos E) dE; odd powers of
//     sin E drop. The coefficient of p^a comes out divisible by e^a, so the inner mean is a polynomial
//     in e^2, X = e . d and Y = j . d (INNERMEAN).
//  3. Outer mean in the true anomaly: r'^-(n+1) r'^2 / sqrt(1 - e'^2) = (1 + e' cos f')^(n-1)
//     (1 - e'^2)^-(2n-1)/2 for n >= 1, and (1 + e' cos f')^(n-1) = sum_r C(n-1, r) e'^r (d.u')^r. The
//     mean of a product of 2m factors d.v over the outer plane is 1/(2^m m!) times the sum over the
//     pairings of the factors of the products of the pairs' dot products in the plane: e.e -> e^2 -
//     (e.n')^2, j.j -> 1 - e^2 - (j.n')^2 (|e|^2 + |j|^2 = 1), e.j -> -(e.n')(j.n') (e.j = 0), and e.u',
//     j.u', u'.u' = 1 as they are (OUTERMEAN).
//  4. So term n = alpha^n (1 - e'^2)^-(2n-1)/2 Q_n, Q_n a polynomial in e^2, e', e . u', e . n', j . u',
//     j . n'. Each u' is paired with one of the r factors d.u' that come with e'^r, so the power of
//     e' covers those of u' with an even excess; with 1 - e'^2 = |j'|^2, Q_n is also a polynomial in
//     the scalar products of e, j, e', j' over a power of |j'| (SECDOTFORMS). (The six variables are
//     not independent on the orbits, (e.v')^2 (j.v')^2 = ((e.v')(j.v'))^2, so another route may give
//     another polynomial of the same values; this one keeps the powers of u' to those of e'.)
// Degree 0 is <<a'/r'>> = 1 (no prefactor: (1 + e' cos f')^-1 is no polynomial); degree 1 vanishes.
//
// References: Milankovitch's vectors as in Tremaine, Touma and Kazandjian (2009, MNRAS 394, 1085);
// the quadrupole and octupole of hierarchical triples (e.g. Naoz 2016, ARA&A 54, 441, eq. 18-20);
// the means in E and f' as in Murray and Dermott, Solar System Dynamics, sec. 2.5.
#pragma once
#include <gmpxx.h>

#include <vector>

// Degrees up to this are accepted (the forms of degree 60 fill some GB).
inline constexpr int SECMAXDEGREE = 80;

// One monomial of Q_n: C (e^2)^P0 e'^P1 (e.u')^P2 (e.n')^P3 (j.u')^P4 (j.n')^P5.
struct TSECTERM {
    mpq_class C;
    int P[6];
};

// Q_0 .. Q_N (0 <= N <= SECMAXDEGREE), each sorted by P0 .. P5 ascending; Q_0 = {1}, Q_1 empty.
// Term n = alpha^n (1 - e'^2)^(-SECJPOWER(n)/2) Q_n.
std::vector<std::vector<TSECTERM>> SECFORMS(int N);

// The power of 1/|j'| = (1 - e'^2)^-1/2 in front of Q_n: 2n - 1 for n >= 1, 0 for n = 0.
int SECJPOWER(int n);

// One monomial of the dot form: C (e.e)^P0 (e.e')^P1 (e.j')^P2 (j.e')^P3 (j.j')^P4 (e'.e')^P5 |j'|^(-P6).
struct TSECDOT {
    mpq_class C;
    int P[7];
};

// The same forms in the scalar products of e, j, e', j': term n = alpha^n * sum of the monomials (the
// power of |j'| includes the prefactor). Sorted by P0 .. P6 ascending.
std::vector<std::vector<TSECDOT>> SECDOTFORMS(int N);

// Q_n in the dot form (F the monomials of Q_n, n its degree); stops with a fault where a power of e'
// does not cover the powers of u' with an even excess (it always does: a check of the route).
std::vector<TSECDOT> SECTODOT(const std::vector<TSECTERM> &F, int n);

// The binomial coefficient C(n, k), 0 <= k <= n.
mpz_class BINOM(int n, int k);
// <cos^A x sin^B x> over a period: !! (B-1)!! / (A+B)!! for A, B even, else 0.
mpq_class MOMENT(int A, int B);

// The steps, for the tests.
// The coefficients c_(n,k) of t^(n-2k) in P_n(t), k = 0 .. n/2.
std::vector<mpq_class> LEGENDRECOEFS(int n);

// One monomial of the inner mean: C (e^2)^S X^A Y^B, X = e . d, Y = j . d.
struct TINNERTERM {
    mpq_class C;
    int S, A, B;
};

// The inner mean of (x . d)^m r^(2k) over the mean anomaly (|d| = 1), sorted by S, A, B.
std::vector<TINNERTERM> INNERMEAN(int m, int k);

// The inner mean of the whole degree n: sum_k c_(n,k) INNERMEAN(n - 2k, k).
std::vector<TINNERTERM> INNERDEGREE(int n);

// Q_n from the inner mean of degree n (n >= 2) by the outer mean of step 3 (the pairings).
std::vector<TSECTERM> OUTERMEAN(const std::vector<TINNERTERM> &H, int n);
