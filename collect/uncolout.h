// The collected families selected and written: a fixed-width table, CSV or JSON, each with a head
// that records the run (degree, orders, the files' stamps).
#pragma once
#include <string>

#include "collect/uncolrun.h"

// What is shown: families without lambda, lambda' (SECULAR), of one argument (HASARG), up to a total
// power (MAXPOWER, -1 for any), and with their value at alpha = ALPHA (HASALPHA).
struct TCOLSELECT {
    bool SECULAR = false;
    bool HASARG = false;
    int16_t ARG[NUMCLA] = {0, 0, 0, 0, 0, 0};
    int MAXPOWER = -1;
    bool HASALPHA = false;
    long double ALPHA = 0;
};

// Reads an argument "j1 j2 j3 j4 j5 j6" (six whole numbers, blank-separated, classical order) and
// brings it to canonical sign. False, with the reason in WHY, for anything else.
bool PARSEARGUMENT(const std::string &TEXT, int16_t ARG[NUMCLA], std::string &WHY);

// Reads alpha: a decimal number with 0 < X < 1. False, with the reason in WHY, otherwise.
bool PARSEALPHA(const std::string &TEXT, long double &X, std::string &WHY);

// Reads a whole number 0..LIMIT. False, with the reason in WHY, otherwise.
bool PARSEWHOLE(const std::string &TEXT, int LIMIT, int &V, std::string &WHY);

// Whether the family of key K is shown under S.
bool SELECTED(const TFAMKEY &K, const TCOLSELECT &S);

// sum_n A_n X^n, summed from the highest degree down (Horner over the degrees present).
long double FAMVALUE(const TFAMILY &F, long double X);

// What the degrees above M can add to a'/Delta at e = e' = 0, where r/r' = alpha: with |P_n| <= 1,
// at most sum_{n > M} X^n = X^(M + 1) / (1 - X).
long double TAILBOUND(int M, long double X);

// The family as a formula: "e^2 e' cos(2 lambda' - lambda - varpi)", sigma in place of s for a run
// collected in sigma.
std::string FAMNAME(const TFAMKEY &K, bool SIGMA);

// The table: head lines, then one family a line (powers, multipliers, type, number of degrees,
// the value at alpha when asked, then "n: A_n" for each degree).
std::string TABLETEXT(const TCOLRUN &R, const TCOLSELECT &S);

// CSV: the first line names the columns by identifiers (no comment line, so that any CSV reader takes
// the file as it is), then one row per family and degree: powers (pow_e, pow_sigma|pow_s, pow_e_out,
// pow_sigma_out|pow_s_out), multipliers j1..j6 (of lambda_out, lambda, varpi_out, varpi, Omega_out,
// Omega), type, n, amplitude (17 digits), and the family's value and error figures when alpha is asked.
std::string CSVTEXT(const TCOLRUN &R, const TCOLSELECT &S);

// What the CSV cannot hold (it has no comment lines), for standard error: where a family's estimate at
// alpha exceeds 1e-6, the sentence that names disturb-laplace for its exact value; empty otherwise.
std::string CSVNOTE(const TCOLRUN &R, const TCOLSELECT &S);

// JSON: one object with the run's head fields ("program", "version", "part", "variables" and
// "angles") and the array "families" ("powers", "multipliers", "type", "amplitudes").
std::string JSONTEXT(const TCOLRUN &R, const TCOLSELECT &S);
