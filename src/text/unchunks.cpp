// The threads and the chunks of whole lines that the series writer and reader cut a file into.
#include "text/unchunks.h"

#include <algorithm>

int TXTTHREADS = 1;
thread_local bool TXTALONE = false;

int TXTPARTS(int64_t COUNT, int64_t PER)
{
    return TXTALONE ? 1 : (int)std::max<int64_t>(1, std::min<int64_t>(TXTTHREADS, COUNT / PER));
}

int TXTCHUNKCOUNT(int64_t TERMS)
{
    return TXTPARTS(TERMS, TXTCHUNKTERMS);
}
