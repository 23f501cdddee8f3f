// Allocation, growth and release of the work series buffers.
#include "store/ungetmem.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "store/unallvar.h"
#include "runtime/unfaults.h"

void GETROWMEM()
{
    for (TROWPTR *r : ALLROWS) ROWROOM(*r, ROWFIRSTCAP);
}

void FREEROWMEM()
{
    for (int i = ROWCOUNT - 1; i >= 0; --i) {
        std::free(ALLROWS[i]->P);
        ALLROWS[i]->P = nullptr;
        ALLROWS[i]->CAP = 0;
    }
}

void ROWGROW(TROWPTR &R, long long N, TSRCLOC l)
{
    constexpr long long most = std::numeric_limits<int32_t>::max();
    if (N > most) FAULTAT(l, "a series of " + std::to_string(N) + " terms exceeds the count's range");
    const long long cap = std::min(most, std::max(N, 2LL * R.CAP));
    // Terms are plain bytes, so the buffer moves by realloc, not term by term.
    void *p = std::realloc(static_cast<void *>(R.P), (size_t)cap * sizeof(TROWVAR));
    if (p == nullptr) FAULTAT(l, "memory allocation of a series buffer of " + std::to_string(cap) + " terms failed");
    R.P = static_cast<TROWVAR *>(p);
    std::fill(R.P + R.CAP, R.P + cap, RECNUL);
    R.CAP = (int32_t)cap;
}
