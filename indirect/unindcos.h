// The indirect parts of the collector's families: each body's indirect term, cosine by cosine, from the
// closed form's exact terms, keyed as the collector keys its families.
#pragma once
#include <map>
#include <string>

#include "collect/uncolrun.h"

// One cosine's indirect part: the rational C of C alpha^POWER (1 for the inner body, -2 for the outer),
// its text "p/q" and its value rounded once.
struct TINDCOS {
    std::string EXACT;
    long double VALUE = 0;
};
using TINDCOSINES = std::map<TFAMKEY, TINDCOS, TFAMORDER>;

// The total power of the indirect terms that go with run R: the order of degree 1 for the inner body
// (its terms are those of degree 1 with the opposite sign, and cancel them), the largest order of the
// run for the outer body (its terms, of alpha^-2, are in no degree).
int INDIRECTPOWER(const TCOLRUN &R, bool INNER);

// The indirect part of the inner (INNER) or the outer body, cosine by cosine, to total power NMAX in
// sigma = sin(I/2) (SIGMA) or in s = sin I, keyed as the collector keys its families; the cosines whose
// part is zero are left out. NMAX above 30, beyond the closed form's tables, is a fault.
TINDCOSINES INDIRECTCOSINES(bool INNER, int NMAX, bool SIGMA);
