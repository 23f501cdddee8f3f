// The records that the packed product's pair walks share: a packed factor term, a first-factor term
// as the pairs read it, the batch of pairs on their way into a key table, the lanes' constants.
// Plain data and constants only, no function: the AVX2 walk (packavx2.cpp), built for AVX2, includes
// it, and an inline function that it shared with the other files could be kept by the linker in its
// AVX2 copy for the whole program.
#pragma once
#include <cstdint>

#include "algebra/keybits.h"

// The six powers or multipliers of a key word, in its low 48 bits, one byte a lane; their top bits; and
// the lanes of 128, bytes reversed, which the sign test of a biased sum compares with (packlane.h).
inline constexpr uint64_t LANES = 0x0000FFFFFFFFFFFFull;
inline constexpr uint64_t SIGNS = 0x0000808080808080ull;
inline constexpr uint64_t SIGNSREVERSED = 0x8080808080800000ull;

// A factor term as the pair loop reads it: the amplitude (scaled by AM for the first factor), split,
// and its key words with the lanes biased (packlane.h).
struct TPACKED {
    TAMP AMP;
    uint64_t A;
    uint64_t B;
};

// The doubled biases of the multiplier lanes of the pairs of one list (below), 2 BIAS in each lane: a
// biased lane negated is its factor's word minus it. Both 128 a lane (SIGNS) for the narrow biases.
struct TLANEBIAS {
    uint64_t NEGONE, NEGTWO;
};
inline constexpr TLANEBIAS NARROWLANEBIASES = {SIGNS, SIGNS};

// The biases of the pairs of one list of the second factor (packmul.h): what the lanes of the first
// factor's terms that walk the list (word A, word B) and those of the list's own terms add, modulo 256
// a lane, to their packed lanes biased by 64; and the doubled biases. The narrow biases add nothing.
struct TLISTBIAS {
    uint64_t ONEA, ONEB, TWOA, TWOB;
    TLANEBIAS NEG;
};
inline constexpr TLISTBIAS NARROWLISTBIAS = {0, 0, 0, 0, NARROWLANEBIASES};

// What depends on the first factor's term alone, worked out once for all its pairs (FIRSTTERMOF,
// packwalk.h). The product-to-sum rule by the type of the second factor's term (TYPEBIT): the type
// word of both product terms, with KEYINUSE; the signs of their amplitudes (bit 0: the difference
// term negated, bit 1: the sum term); and the bits of those signs that turn again with negated
// multipliers. Sixty-four bytes, so that a slice's walk, which meets the terms it has pairs with here
// and there, reads each in one line; the amplitude is copied in for the same reason.
struct alignas(64) TFIRSTTERM {
    TAMP AMPV;
    const TAMP *AMP;          // the amplitude the pairs read: AMPV, or the packed term's own
    uint64_t A;               // biased powers, NPA and NPB: key word A as the pairs add to it
    uint64_t MULT;            // biased multipliers
    uint64_t TYPE[2];
    uint8_t NEG[2], FLIPS[2];
};
static_assert(sizeof(TFIRSTTERM) == 64, "a first-factor term fills one line");

// Pairs on their way into the table: up to a batch of them is formed first, keys only, with the
// slots of the product terms fetched while the next pairs are formed; then the batch is applied
// strictly in the order it was formed (BATCHAPPLY, packwalk.h).
struct TBATCH {
    static constexpr int SIZE = 64;
    // Each field of the pairs in an array of its own, so that four pairs formed side by side go in
    // with one store a field; room for four more than SIZE, as four go in before the count is tested.
    static constexpr int ROOM = SIZE + 4;
    alignas(32) uint64_t POWERS[ROOM];  // key word A of both product terms
    alignas(32) uint64_t D[ROOM];       // key words B, with KEYINUSE, of the difference and sum terms
    alignas(32) uint64_t S[ROOM];
    alignas(32) uint64_t HD[ROOM];      // their hashes
    alignas(32) uint64_t HS[ROOM];
    // The pair's place (the first factor's position in bits 32 up, the list index from bit 2) and,
    // in bits 0 and 1, whether the difference and the sum term's amplitudes are negated. The places of
    // the two terms, the word with bits 0 and 1 cleared and the same plus 1, keep the pair order,
    // difference before sum.
    alignas(32) uint64_t ATNEG[ROOM];
    alignas(32) const TAMP *AA[ROOM];   // the amplitudes of the two factor terms
    alignas(32) const TAMP *AB[ROOM];
};

// The slots of a key table as the walk fetches them ahead: valid until the next pair goes in (which
// may grow the table).
struct TSLOTVIEW {
    const char *SLOTS;
    uint32_t MASK;
};
