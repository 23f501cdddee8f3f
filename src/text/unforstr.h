// Fixed-width texts: numbers with leading zeros and the amplitude in scientific notation.
#pragma once
#include <cstdint>
#include <string>

// W in decimal with leading zeros up to N digits; a longer number is written whole.
std::string BYTETOFIXSTR(uint8_t W, uint8_t N);
std::string WORDTOFIXSTR(uint16_t W, uint8_t N);

// E in scientific notation, N - 2 characters for N >= 10: blanks, the sign position (blank or '-'),
// one digit, '.', min(N, 25) - 9 digits, 'e', the exponent's sign and two digits. The mantissa is the
// exact binary value rounded to nearest, ties to even. An exponent beyond two digits is written whole
// (the text grows), never cut.
std::string FLOATWITHPOWER(long double E, uint8_t N);

// The term-line amplitude, FLOATWITHPOWER(E, 26), written at D and ended by a '\0'; returns its length
// (24 as a rule). The same characters as printf's "%.16Le", worked out in integers for the usual range
// of amplitudes (about 1e-22 to 1e17), through snprintf elsewhere.
int PUTAMP26(char *D, long double E);
