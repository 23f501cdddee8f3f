// The structural checks of a series file's terms that the program's reader leaves to its users:
// one rule for the checker and the collector, applied before they compute anything.
#pragma once
#include <cstdint>
#include <string>

#include "store/unalltyp.h"

// The first fault in the keys of the terms T[0..M-1] of a file of prefix S, degree n and order N that
// the checker's coefficient test cannot see; "" when there is none: a type other than C or S, a negative power of
// e, s, e' or s', a total power above N, a power of a or a' other than n and -(n + 1) ("pec", "puf") or
// 0 and 0 ("pol"), a first non-zero multiplier below zero, a key that occurs twice.
std::string KEYFAULT(const std::string &S, int n, int N, const TROWVAR *T, int32_t M);
