// The classical closed forms of the low-order families: Laplace coefficients b_s^(j)(alpha) as
// alpha-series, and the comparison of a collected run with them.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include "collect/uncolrun.h"

// The coefficients of alpha^0 .. alpha^NMAX of b_s^(j)(alpha), s = TWOS/2 (TWOS odd, positive):
// b_s^(j) = 2 (s)_j / j! alpha^j sum_k (s)_k (s + j)_k / (k! (j + 1)_k) alpha^(2k), b_s^(-j) = b_s^(j).
std::vector<long double> LAPLACESERIES(int TWOS, int J, int NMAX);

// The key of the cosine family of powers POW (e, sigma, e', sigma') and argument ARG (the classical
// order), the argument in canonical sign.
TFAMKEY COSFAMKEY(std::initializer_list<int> POW, std::initializer_list<int> ARG);

// A family that the classical expansion gives through Laplace coefficients (in e, sigma, e', sigma'):
// its class, its name as a formula, its key and the coefficients of alpha^0 .. alpha^NMAX.
struct TCLASSICAL {
    std::string CLASS, NAME;
    TFAMKEY KEY;
    std::vector<long double> COEF;
};

// The classical families for |j| <= JMAX (D = d/dalpha, b = b_(1/2), c = b_(3/2)):
//   the constant 1/2 b^(0); cos j(lambda' - lambda), j >= 1: b^(j);
//   e cos(j lambda' + (1 - j) lambda - varpi): 1/2 (-2j - alpha D) b^(j);
//   e' cos(j lambda' + (1 - j) lambda - varpi'): 1/2 (-1 + 2j + alpha D) b^(j-1);
//   e^2, e'^2: 1/8 (2 alpha D + alpha^2 D^2) b^(0); e e' cos(varpi' - varpi): 1/4 (2 - 2 alpha D - alpha^2 D^2) b^(1);
//   sigma^2, sigma'^2: -1/2 alpha c^(1); sigma sigma' cos(Omega' - Omega): alpha c^(1);
//   sigma^2 cos(j lambda' + (2 - j) lambda - 2 Omega): 1/2 alpha c^(j-1).
// Arguments in canonical sign.
std::vector<TCLASSICAL> CLASSICALFAMILIES(int JMAX, int NMAX);

// The comparison of one class: its largest difference |collected - classical| over the families and
// the degrees whose order reaches the family's power, where it occurs, and whether every difference
// lies within TOLREL max(1, |classical|).
struct TCLASDIFF {
    std::string CLASS;
    int FAMILIES = 0, COEFS = 0;
    std::string WORST;  // the family of the largest difference, "" when all are 0
    int WORSTN = -1;    // its degree
    long double MAXDIFF = 0;
    bool PASS = true;
    std::vector<std::string> FAILED;  // "family, alpha^n: collected X, classical Y" for each failure
};

// The tolerance of the comparison, relative to max(1, |classical coefficient|): the rounding of the
// run's 17-digit amplitudes and of its sums, far below the amplitude cut.
inline constexpr long double TOLREL = 1e-15L;

// Compares the families of R (collected in sigma: SIGMARUN) with CLASSICALFAMILIES(R.DEGREE + 2,
// R.DEGREE), one result per class in the order of the list above.
std::vector<TCLASDIFF> VERIFYCLASSICAL(const TCOLRUN &R);
