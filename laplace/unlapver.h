// The proof that the closed form and a Legendre run are the same expansion: the Taylor series in alpha
// of every form, computed exactly, against the alpha-polynomial of every family that disturb-collect
// gathers from the run, coefficient by coefficient, at every degree the run holds.
//
// The Taylor coefficients are exact: alpha^k D^k b_s^(nu) = 2 sum_n (s)_n (s)_(n+nu) / (n! (n+nu)!)
// (2n+nu)!/(2n+nu-k)! alpha^(2n+nu), so the coefficient of alpha^d of a form at j is a finite sum of
// rationals. A coefficient agrees when |run - exact| <= VERTOL(p) max(1, the family's largest |exact|
// coefficient): the run's error is the rounding of its 17-digit amplitudes and of its 80-bit sums, and
// those sums cancel terms larger than the family's coefficients, more so the higher the power p (the
// largest differences found: 1e-15 at power 3, 6e-15 at 4, 2e-14 at 5, 2e-13 at 6, degrees 16 and 60).
// A wrong rational anywhere in a form shows as a difference of the order of its term, far above.
// The run must be made with --cut 0: a cut removes real terms, which would show as missing.
#pragma once
#include <gmpxx.h>

#include <string>
#include <vector>

#include "collect/uncolrun.h"
#include "laplace/unclosed.h"

// The tolerance of a family of total power P, relative to its scale: 1e-15 up to power 2, ten times
// more for each power above.
long double VERTOL(int P);

// The coefficient of alpha^d, d = 0 .. DMAX, of b_(i+1/2)^(nu), exactly: [i][nu][d], nu = 0 .. NUMAX.
std::vector<std::vector<std::vector<mpq_class>>> LAPLACETAYLOR(int IMAX, int NUMAX, int DMAX);

// The coefficients of alpha^0 .. alpha^DMAX of F(j) (direct part) from the table T of LAPLACETAYLOR.
std::vector<mpq_class> FORMTAYLOR(const TFORM &F, int J, const std::vector<std::vector<std::vector<mpq_class>>> &T,
                                  int DMAX);

// The comparison of one total power.
struct TVERPOWER {
    int POWER = 0;
    long long FAMILIES = 0, COEFS = 0, FAILED = 0;
    long double MAXREL = 0;  // the largest |run - exact| / max(1, the family's largest |exact|)
    std::string WORST;       // where, "family, alpha^n"
};

// Compares the run R (collected in sigma) with the closed forms, one result per total power;
// the first 20 failures in name order in FAILS (the same for every number of threads).
std::vector<TVERPOWER> VERIFYRUN(const TCOLRUN &R, std::vector<std::string> &FAILS);

// Reads the run in DIR (disturb-collect's reader and checks), collects it in sigma, compares it with
// the closed forms and writes the report into TEXT. True when every coefficient agrees.
bool VERIFYAGAINST(const std::string &DIR, std::string &TEXT);
