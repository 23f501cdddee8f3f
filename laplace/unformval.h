// The closed forms' values at alpha in 80-bit precision: the Laplace coefficients of one alpha in a
// table, the forms with their rationals rounded once, and every cosine's coefficient at one alpha or
// at each of an array of them (the same bits at each).
#pragma once
#include <gmpxx.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "collect/uncolrun.h"
#include "laplace/unclosed.h"
#include "runtime/unfaults.h"

// The rational Q rounded to long double (from an integer quotient of 66 significant bits with a
// sticky bit: one rounding).
long double QTOLD(const mpq_class &Q);

// The Laplace coefficients of one alpha, alpha^k D^k b_(i+1/2)^(nu) for i <= IMAX, |nu| <= NUMAX,
// k <= KMAX, computed once each (unlapval).
struct TLAPTABLE {
    long double ALPHA = 0;
    int IMAX = 0, NUMAX = 0, KMAX = 0;
    std::vector<long double> V;  // [(i (NUMAX + 1) + |nu|) (KMAX + 1) + k]
    // alpha^k D^k b_(i+1/2)^(nu), every index checked.
    long double AT(int i, int nu, int k) const
    {
        const int a = nu < 0 ? -nu : nu;
        return V[(size_t)((CHECKED(i, 0, IMAX) * (NUMAX + 1) + CHECKED(a, 0, NUMAX)) * (KMAX + 1) + CHECKED(k, 0, KMAX))];
    }
};
TLAPTABLE LAPTABLE(long double ALPHA, int IMAX, int NUMAX, int KMAX, int THREADS);
// The same into T, in the storage it holds: nothing allocated when it is large enough. USED, when
// given, names the (i, |nu|) the reader takes (USED[i (NUMAX + 1) + |nu|] != 0): only their series
// are summed (each sum on its own, so the others' bits are those of the whole table), the rest left 0.
void LAPTABLEINTO(TLAPTABLE &T, long double ALPHA, int IMAX, int NUMAX, int KMAX, int THREADS,
                  const std::vector<char> *USED = nullptr);

// F(j) at alpha (the table's), with the indirect terms of part P.
long double FORMVALUE(const TFORM &F, int J, const TLAPTABLE &B, TPART P);

// A form as its values read it: each coefficient rounded once (QTOLD), the indirect terms of one part;
// a tenth of the memory of the rationals, and no rounding again for every j.
struct TLDTERM {
    long double C;
    int16_t Q;
    int8_t I, K, P;
};
struct TLDINDTERM {
    long double C;
    int16_t J0;
    int8_t APOW;
};
struct TLDFORM {
    TSHAPE S;
    std::vector<TLDTERM> T;
    std::vector<TLDINDTERM> IND;
};
TLDFORM LDFORM(const TFORM &F, TPART P);
// F(j) at alpha from the rounded form: the same operations, so the same bits, as FORMVALUE.
long double LDFORMVALUE(const TLDFORM &F, int J, const TLAPTABLE &B);

// The rounded forms of the shapes SH (the empty ones left out), each made and rounded by one of
// THREADCOUNT threads; the rationals of a form are kept only while it is rounded.
std::vector<TLDFORM> LDFORMS(const TCLOSEDCTX &C, const std::vector<TSHAPE> &SH, TPART P);

// One cosine's coefficient: its family key (argument in canonical sign, powers in sigma) and value.
struct TLAPVALUE {
    TFAMKEY KEY;
    long double VALUE;
};

// The coefficient of every cosine of the forms at alpha, for j = -JMAX .. JMAX (ONLY: j = JMAX alone):
// F(j) for a shape other than 0; F(0) and 2 F(j), j > 0, for the shape 0 (j = |j| there). Form by
// form, j ascending; each argument in canonical sign.
std::vector<TLAPVALUE> FORMVALUES(const std::vector<TFORM> &FS, int JMAX, bool ONLY, long double ALPHA, TPART P);
// The same of rounded forms (the values of each form on one of THREADCOUNT threads).
std::vector<TLAPVALUE> LDFORMVALUES(const std::vector<TLDFORM> &FS, int JMAX, bool ONLY, long double ALPHA);
// The same on THREADS threads (the same bits on any number).
std::vector<TLAPVALUE> LDFORMVALUES(const std::vector<TLDFORM> &FS, int JMAX, bool ONLY, long double ALPHA, int THREADS);

// The keys of the cosines LDFORMVALUES(FS, JMAX, ONLY, alpha) gives, in its order (the same at every alpha).
std::vector<TFAMKEY> LDVALUEKEYS(const std::vector<TLDFORM> &FS, int JMAX, bool ONLY);
// How many they are, without making them.
size_t LDVALUECOUNT(const std::vector<TLDFORM> &FS, int JMAX, bool ONLY);
// The values of LDFORMVALUES(FS, JMAX, ONLY, ALPHAS[i]) for i < M (the same bits) written straight
// into OUT[c ROWSTEP + i STEP] for the cosine c of LDVALUEKEYS: blocks of alphas side by side on
// THREADS threads, each block with one table filled again for each of its alphas and the powers of
// alpha and j tabled once for all its forms; nothing allocated an alpha.
void LDVALUESAT(const std::vector<TLDFORM> &FS, int JMAX, bool ONLY, const long double *ALPHAS, size_t M, int THREADS,
                long double *OUT, ptrdiff_t ROWSTEP, ptrdiff_t STEP);

// FORMVALUES at each of ALPHAS (the same bits as one call a value), the rationals rounded once for
// all, the alphas side by side on THREADS threads (each alpha's table on its own thread).
std::vector<std::vector<TLAPVALUE>> FORMVALUESAT(const std::vector<TFORM> &FS, int JMAX, bool ONLY,
                                                 const std::vector<long double> &ALPHAS, TPART P, int THREADS);
