// The packed product spread over parts of the first factor: for a product on several threads with
// few pairs a first-factor term (SPREADPAIRSPERTERM), where a slice's walk would visit most
// first-factor terms for a pair or two each, and every visit costs as much as a pair. The pairs are
// formed on the threads by consecutive parts of the first factor, each part's into one array a slice,
// in order; then each slice's arrays are applied part after part. So a slice meets its pairs in the
// order of the walk on one table, as the walk by slice does. A product of many pairs goes so in
// rounds of consecutive first-factor terms, each slice's table kept from round to round: the same
// order again, and the pairs held at once are a round's, not the product's (32 bytes a pair: the +6
// run's largest product held 205 MB of them, which one thread never needs).
#pragma once
#include <cstdint>

#include "algebra/packwalk.h"

// The admissible pairs of a round of the spread product: a term more than a round's pairs ends it.
// Half a million (16 MB of pairs): the +6 run on 15 threads is as fast as with a million, in 16 MB
// less address space; a quarter million is 5 % slower.
inline constexpr int64_t SPREADROUNDPAIRS = (int64_t)1 << 19;
// The pairs of a round in use: SPREADROUNDPAIRS; tests lower it, so that small products go in rounds.
extern int64_t SPREADROUND;

// The spread product's walk on N threads: ROWTRE's terms by slice, the pairs formed in parts, the
// slices handed out most pairs first, each slice's new keys copied out for the merge.
void SPREADWALK(TWALK &W, int N);
