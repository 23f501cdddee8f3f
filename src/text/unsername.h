// A series file's name and count line: the writer's rules, the one place every reader takes them from.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The file name: S, the degree in two digits at least, ".txt".
std::string TXTFILENAME(uint8_t N, const std::string &S);

// True when NAME is exactly a name the writer gives: "pec", "pol" or "puf", then TXTFILENAME's digits
// of a degree 0..255, ".txt"; KIND and DEGREE are set then. Any other name (pec005.txt, pec3.txt,
// pec256.txt) is no series file: every tool leaves it alone, so that no file a run cannot have
// written is taken for one, reported or removed.
bool BOOSERIESNAME(const std::string &NAME, std::string &KIND, int &DEGREE);

// The two whole numbers that open line 2 (the term count and the maximum power), read from the
// file's text from its first byte. Lines end at a line feed, a carriage return before it dropped,
// as the series reader takes them: CR LF and LF files alike. A line 2 that ends the text counts.
// Returned: false when line 2 is missing or does not open with two whole numbers; the numbers are
//           not range-checked (each caller has its own bounds).
bool COUNTLINE(std::string_view TEXT, long long &TERMS, long long &ORDER);
