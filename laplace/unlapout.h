// The closed forms written for a reader: a text that reads like the published tables, CSV and JSON
// with every rational exact; and the forms' values at one alpha for |j| <= J in 80-bit precision.
#pragma once
#include <gmpxx.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "collect/uncolrun.h"
#include "laplace/unclosed.h"
#include "runtime/unfaults.h"

// What is written: the part, the variables (sigma = sin(I/2), or s = sin I: SINI), the total power.
struct TLAPSELECT {
    TPART PART = TPART::DIRECT;
    bool SINI = false;
    int NMAX = 0;
};

// The name of a part: "direct", "inner", "outer".
const char *PARTNAME(TPART P);

// The family of a shape with j literal: "e' cos(j lambda' + (1 - j) lambda - varpi')".
std::string SHAPENAME(const TSHAPE &S, bool SINI);

// The direct part of a form as a formula: one line per Laplace coefficient,
// "[-j - 1/2 alpha D] b_{1/2}^(j)", joined by " + ".
std::string FORMTEXT(const TFORM &F);

// The text: a head (program, power, variables, part, conventions), then one block a form: its name,
// its formula and, for a part other than direct, its indirect terms.
std::string FORMSTEXT(const std::vector<TFORM> &FS, const TLAPSELECT &S);

// CSV: the title row of identifiers first (no '#' line), then one row per term: powers, j3 .. j6, k, the kind ("b" for a
// Laplace term, "inner" or "outer" for an indirect one), 2s, q, the power of alpha, of D, of j, the
// j of an indirect term, the rational.
std::string FORMSCSV(const std::vector<TFORM> &FS, const TLAPSELECT &S);

// JSON: one object, the head fields (program, version, variables, angles, part, max_power) and the
// array "forms".
std::string FORMSJSON(const std::vector<TFORM> &FS, const TLAPSELECT &S);

// The pieces of those outputs, FORMAT 't' (text), 'c' (CSV) or 'j' (JSON): the head of NFORMS forms,
// the block of one form (FIRST: the first of them) and the tail; the output is the head, the blocks
// in order, the tail.
std::string FORMSHEAD(size_t NFORMS, const TLAPSELECT &S, char FORMAT);
std::string FORMBLOCK(const TFORM &F, const TLAPSELECT &S, char FORMAT, bool FIRST);
std::string FORMSTAIL(char FORMAT);

// The forms of the shapes SH (canonical, of total power <= C.NMAX) written through PUT in the order of
// SH, the same text as FORMSTEXT (FORMSCSV, FORMSJSON) of them, while they are made: each form made and
// put in words by one of THREADCOUNT threads, a few hundred held at most, none kept once written. The
// head counts every shape, so a shape whose form is empty is a fault (none has one). PROGRESS, when
// set, gets the share of the work done after each write, on the writing thread.
void WRITEFORMS(const TCLOSEDCTX &C, const std::vector<TSHAPE> &SH, const TLAPSELECT &S, char FORMAT,
                void (*PUT)(const std::string &), void (*PROGRESS)(double SHARE));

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

// The values as a table ("family  value"), CSV or JSON, each with a head.
// FORMAT: 't' table, 'c' CSV, 'j' JSON; JMAX, ONLY as FORMVALUES took them.
std::string VALUESTEXT(const std::vector<TLAPVALUE> &V, const TLAPSELECT &S, int JMAX, bool ONLY, long double ALPHA,
                       char FORMAT);
