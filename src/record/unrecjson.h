// The run record as JSON: written as plain text, read with nlohmann-json where it is installed.
#pragma once
#include <string>

#include "record/unrectyp.h"

// True when this build reads records (nlohmann-json was found); without it READRUNREC reads none.
extern const bool RUNRECREADS;

// REC as JSON text, keys in the record's order, strings escaped (bytes that are not UTF-8 become U+FFFD).
std::string RUNRECTEXT(const TRUNREC &REC);

// Reads a record's text into REC. False, with WHY, for text that is not a record of this schema (or
// when this build reads no records).
bool PARSERUNREC(const std::string &TEXT, TRUNREC &REC, std::string &WHY);
