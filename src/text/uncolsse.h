// The column reader: a term line in the writer's layout read by its columns, its fields parsed four at
// a time by SSE2, without a branch on a field's form.
#pragma once
#include <cstddef>

#include "store/unalltyp.h"

// A term line in the writer's layout, read by its columns: true when the SIZE bytes at LINE begin with
// one (78 characters, a blank or minus in column 2 and the fields as the writer fills them, each
// within -128..127, an exponent the exact conversion reaches, then LF or CR LF), with its term in X
// and its bytes in LEN. Any other line is the general reader's (REATXTTEXT), which gives the same
// term where this one does.
bool COLUMNTERM(const char *LINE, size_t SIZE, TROWVAR &X, size_t &LEN);
