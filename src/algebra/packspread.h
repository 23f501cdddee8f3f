// The packed product spread over parts of the first factor: for a product on several threads with
// few pairs a first-factor term (SPREADPAIRSPERTERM), where a slice's walk would visit most
// first-factor terms for a pair or two each, and every visit costs as much as a pair. The pairs are
// formed on the threads by consecutive parts of the first factor, each part's into one array a slice,
// in order; then each slice's arrays are applied part after part. So a slice meets its pairs in the
// order of the walk on one table, as the walk by slice does.
#pragma once

#include "algebra/packwalk.h"

// The spread product's walk on N threads: ROWTRE's terms by slice, the pairs formed in parts, the
// slices handed out most pairs first, each slice's new keys copied out for the merge.
void SPREADWALK(TWALK &W, int N);
