// The secular forms in double at many points: value and gradient of sum_n W[n] term n.
//
// The value is extended off |e|^2 + |j|^2 = 1, e.j = 0 (and the same for e', j') as
//   term n = alpha^n |j'|^-(2n-1) <(1 + e'.d)^(n-1) H_n(e.e, e.d, j.d)>,
// the mean over d on the unit circle normal to j', H_n the exact inner mean of degree n (INNERDEGREE).
// On the orbits' manifold this is the secular term exactly (the circle is the outer orbit's plane,
// e'.d = e' cos f'); off it, it differs from the dot form of SECDOTFORMS by functions that vanish on the
// manifold, whose gradients the Milankovitch equations annihilate. The mean is taken by the trapezoid
// rule on 2N points, exact: the integrand is a trigonometric polynomial of degree <= 2n - 1 in the
// angle. Points d and -d share one evaluation of H_n (H_n(-X, -Y) = (-1)^n H_n(X, Y)), taken by
// Horner's scheme in (e.d)^2 and (j.d)^2. The result for a point does not depend on the others given
// with it. Accuracy: the coefficients are rounded to double, and near e = 1 the inner means'
// polynomials in e.e cancel some digits (about 1e-13 relative at degree 14, e = 0.99).
#pragma once
#include <vector>

// The inner means of degrees 0 .. N in double, grouped by the powers of e.d and j.d.
struct TSECEVAL {
    struct TGROUP {
        int A, B;               // (e.d)^A (j.d)^B
        std::vector<double> S;  // coefficients of (e.e)^0, (e.e)^1, ...
    };
    int N = 0;
    std::vector<std::vector<TGROUP>> H;  // H[n], n = 0 .. N (empty for n < 2: term 0 is 1, term 1 is 0)
};

// The prepared forms of degrees 0 .. N (0 <= N <= SECMAXDEGREE).
TSECEVAL SECPREPARE(int N);

// VALUE[p] = sum_(n=0..F.N) W[n] term n at point p (p < NP), and, when GRAD != nullptr, GRAD[12 p ..
// 12 p + 11] its gradient by e, j, e', j' (x, y, z each, in that order). E, J, EO, JO: 3 NP doubles each
// (the vectors e, j, e', j' of point p at 3 p .. 3 p + 2); ALPHA: NP doubles, one a point. Stops with a
// fault where j' = 0 or an input is not finite.
void SECVALGRAD(const TSECEVAL &F, const double *W, int NP, const double *ALPHA, const double *E,
                const double *J, const double *EO, const double *JO, double *VALUE, double *GRAD);
