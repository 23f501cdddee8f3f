// The closed forms written for a reader: a text that reads like the published tables, CSV and JSON
// with every rational exact; and the values of the forms at one alpha in the same three outputs.
#pragma once
#include <gmpxx.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "collect/uncolrun.h"
#include "laplace/unclosed.h"
#include "laplace/unformval.h"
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

// The values as a table ("family  value"), CSV or JSON, each with a head.
// FORMAT: 't' table, 'c' CSV, 'j' JSON; JMAX, ONLY as FORMVALUES took them.
std::string VALUESTEXT(const std::vector<TLAPVALUE> &V, const TLAPSELECT &S, int JMAX, bool ONLY, long double ALPHA,
                       char FORMAT);
