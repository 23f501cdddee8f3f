// The packed product's pairs formed four at a time, in the lanes of AVX2 words: the kernel of the
// walks of packwalk.cpp, which call it where the processor has AVX2 (WIDEWALK).
//
// Its file is the only one built for AVX2 (-mavx2), and it defines and includes no inline function
// that another file uses too: the linker keeps one copy of such a function for the whole program,
// and if it kept the AVX2 one, the program would stop on an illegal instruction wherever AVX2 is
// missing. So it includes nothing but this header, packpair.h and keybits.h (plain data and
// constants) and the compiler's own <immintrin.h>; it fetches the table's slots through TSLOTVIEW, and
// leaves applying the batch and the progress line to its caller.
#pragma once
#include <cstdint>

#include "algebra/packpair.h"

// Forms the pairs of first-factor term UA (at MA) with terms FROM.. of a list, four at a time, as
// FORMPAIR forms each (the same keys, hashes, signs and places), appending those of equal tags to
// BATCH from N on, in the order of the pairs, and fetching their slots in SLOTS ahead.
// Given:    UA, MA; NEG, the doubled biases of the list; TERMS, the list's terms, PLACES their positions in the second factor (nullptr:
//           places left out, zero); FROM, TO, with TO - FROM a multiple of 4; BATCH, N; SLOTS.
// Returned: the position after the last term walked: TO, or earlier once N has reached
//           TBATCH::SIZE (the caller applies the batch then); BATCH and N with the pairs formed.
int32_t WIDEPAIRS(const TFIRSTTERM &UA, int32_t MA, TLANEBIAS NEG, const TPACKED *TERMS, const int32_t *PLACES, int32_t FROM,
                  int32_t TO, TBATCH &BATCH, int &N, TSLOTVIEW SLOTS);
