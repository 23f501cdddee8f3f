// A series file's bytes: read whole, in parts on the threads, into a buffer each thread keeps, and
// proven to be the bytes this run wrote under that name.
#pragma once
#include <cstddef>
#include <string>

// The whole contents of the series file NAME, SIZE bytes (a NUL follows them), in a buffer of the
// calling thread kept until its next call. Stops the run, as the reader does, when NAME cannot be
// opened or read, is not a regular file, changes its size while it is read, or is not the file
// this run wrote under that name (see unheld.h); holds no more than the file's size.
const char *REATXTBYTES(const std::string &NAME, size_t &SIZE);

// Frees the calling thread's read buffer.
void TXTFREEBYTES();
