// A term line's columns: where the writer puts each field, and so where the column reader finds it.
#pragma once
#include <cstdint>

// A term line is a blank, the amplitude, a blank, the six powers, a blank, the six multipliers, two
// blanks, the type letter and CR LF. The columns below hold when no field overflows its width (an
// amplitude of the usual range, no number in -128..-100): the lines the column reader takes.

// The characters of a power's or a multiplier's field.
inline constexpr int COLFIELD = 4;
// The amplitude's characters in the usual range (PUTAMP26): a blank, the sign position (blank or
// '-'), one digit, '.', sixteen digits, 'e', the exponent's sign and two digits.
inline constexpr int COLAMPCHARS = 24;
// The blanks before the amplitude, between it and the powers, between the two groups, and before the
// type letter.
inline constexpr int COLOPEN = 1, COLGAPAMP = 1, COLGAPGROUP = 1, COLGAPTYPE = 2;

// The first column of each part of the line.
inline constexpr int COLAMP = COLOPEN;
inline constexpr int COLPOWERS = COLAMP + COLAMPCHARS + COLGAPAMP;
inline constexpr int COLMULTS = COLPOWERS + 6 * COLFIELD + COLGAPGROUP;
inline constexpr int COLTYPE = COLMULTS + 6 * COLFIELD + COLGAPTYPE;
// The characters before the line end.
inline constexpr int COLCHARS = COLTYPE + 1;

// The amplitude's own columns: its sign position, its digit before the point, the point, the first of
// its sixteen digits after it, the 'e', the exponent's sign and the first of its two digits.
inline constexpr int COLSIGN = COLAMP + 1, COLLEAD = COLAMP + 2, COLPOINT = COLAMP + 3, COLFRACTION = COLAMP + 4;
inline constexpr int COLFRACDIGITS = 16;
inline constexpr int COLEXP = COLFRACTION + COLFRACDIGITS, COLEXPSIGN = COLEXP + 1, COLEXPDIGITS = COLEXP + 2;
static_assert(COLEXPDIGITS + 2 == COLAMP + COLAMPCHARS, "the exponent's two digits end the amplitude");

// A term line's bytes with an LF end, and with the writer's own CR LF.
inline constexpr int COLLINELF = COLCHARS + 1, COLLINECRLF = COLCHARS + 2;
