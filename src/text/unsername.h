// A series file's name, path, head lines and count line: the writer's rules, the one place every
// reader takes them from.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// The file name: S, the degree in two digits at least, ".txt".
std::string TXTFILENAME(uint8_t N, const std::string &S);

// The folder that the series files are written and read in: "" for the current folder, else a path
// to which "/" and the file name are added.
extern std::string RUNFOLDER;
// The path of the file of prefix S and degree N in RUNFOLDER.
std::string TXTFILEPATH(uint8_t N, const std::string &S);

// The formula of a file: "pec" -> (1/r')*(r/r')^NN, "pol" -> P_(NN)(cos(H)),
// "puf" -> (1/r')*(r/r')^NN*P_(NN)(cos(H)), tested in that order; "" for any other prefix.
std::string STRFORMUL(uint8_t N, const std::string &S);
// What follows the stamp on line 1: "    expression " and the formula.
std::string TXTEXPRESSION(uint8_t N, const std::string &S);

// The three head lines, each CR LF ended, into HEAD: two blanks, STAMP and TXTEXPRESSION; the term
// count M right-aligned in 21 characters, the maximum power ORDER in 4 and their legend; the column
// titles. Returned: false, HEAD untouched, when M needs more than its field.
bool HEADLINES(uint8_t N, const std::string &S, const std::string &STAMP, int32_t M, int ORDER, std::string &HEAD);

// True when NAME is exactly a name the writer gives: "pec", "pol" or "puf", then TXTFILENAME's digits
// of a degree 0..255, ".txt"; KIND and DEGREE are set then. Any other name (pec005.txt, pec3.txt,
// pec256.txt) is no series file: every tool leaves it alone, so that no file a run cannot have
// written is taken for one, reported or removed.
bool BOOSERIESNAME(const std::string &NAME, std::string &KIND, int &DEGREE);

// The first two fields of line 2 (the term count's text and the maximum power's), read from the file's
// text from its first byte. Lines end at a line feed, a carriage return right before it dropped, as
// the series reader takes them: CR LF and LF files alike; a line 2 that ends the text counts. Fields
// are separated by blanks and tabs. Returned: false when the text has no line 2 (no line feed); a
// field missing is empty.
bool COUNTFIELDS(std::string_view TEXT, std::string_view &COUNT, std::string_view &ORDER);

// The two whole numbers ([+-]digits, at most 10^12) that open line 2, the term count and the maximum
// power, in COUNTFIELDS' fields. Returned: false when line 2 is missing or does not open with two
// whole numbers; the numbers are not range-checked (each caller has its own bounds).
bool COUNTLINE(std::string_view TEXT, long long &TERMS, long long &ORDER);
