// Fuzz target of the series file reader: arbitrary bytes as the contents of a series file must either
// read as a series or stop with the reader's one-line diagnostic; a crash, a hang, an out-of-bounds
// access, a count outside 0..the capacity or a term that is not sane is a finding.
#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "store/unalltyp.h"
#include "runtime/unfaults.h"
#include "store/unrowini.h"
#include "text/unrowtxt.h"

namespace {

// What a fault carries out of the reader instead of ending the process.
struct TREADSTOP {
    std::string TEXT;
};

void THROWINGHANDLER(const TFAULT &F, bool)
{
    throw TREADSTOP{FAULTTEXT(F)};
}

// The traps of a run, as INSTALLFAULTS sets them.
constexpr int RUNTRAPS = FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID;

TROWPTR R;
// READER_FUZZ_SHOW set: every outcome on standard error, to see what the seeds reach.
bool SHOW = false;

// Marks an entry the reader must not touch: a tag no read term has.
constexpr uint8_t UNTOUCHED = 0xA5;

[[noreturn]] void VIOLATION(const char *what, long long k)
{
    std::fprintf(stderr, "reader_fuzz: %s (term %lld)\n", what, k);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    RECNULLO();
    SHOW = std::getenv("READER_FUZZ_SHOW") != nullptr;
    FAULTHANDLER = THROWINGHANDLER;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *DATA, size_t SIZE)
{
    // A term needs at least 13 one-character tokens, their separators and the type letter, so no input
    // fills more entries than this; only these are marked and checked.
    const long long reach = (long long)SIZE / 16 + 2;
    ROWROOM(R, reach);
    for (long long k = 1; k <= reach; ++k) {
        R[k] = TROWVAR{};
        R[k].NPA = UNTOUCHED;
    }
    int32_t M = 0;
    bool read = true;
    // Trapping is on only around the call, as in a run; the fuzzer's own code runs without it.
    std::feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(RUNTRAPS);
    try {
        REATXTTEXT((const char *)DATA, SIZE, "fuzz.txt", M, R);
    } catch (const TREADSTOP &s) {
        read = false;
        if (SHOW) std::fprintf(stderr, "%s\n", s.TEXT.c_str());
        if (s.TEXT.rfind("disturb: REATXTONE: fuzz.txt", 0) != 0) VIOLATION("a fault that is not the reader's", 0);
        if (s.TEXT.find('\n') != std::string::npos) VIOLATION("a diagnostic of more than one line", 0);
    }
    const int traps = fegetexcept();
    fedisableexcept(FE_ALL_EXCEPT);
    if (traps != RUNTRAPS) VIOLATION("floating-point traps not restored", traps);

    if (M < 0 || M > R.CAP) VIOLATION("count outside 0..the capacity", M);
    if (!read) {
        if (M != 0) VIOLATION("a stopped read changed the count", M);
        return 0;
    }
    if (SHOW) std::fprintf(stderr, "read %d terms\n", (int)M);
    if (M > reach) VIOLATION("more terms than the input can hold", M);
    for (long long k = 1; k <= M; ++k) {
        const TROWVAR &T = R[k];
        if (T.FCS != 'C' && T.FCS != 'S') VIOLATION("type neither C nor S", k);
        if (T.NPA != 0 || T.NPB != 0) VIOLATION("tags not zero", k);
        if (!std::isfinite(T.AMP)) VIOLATION("amplitude not finite", k);
    }
    for (long long k = M + 1; k <= reach; ++k)
        if (R[k].NPA != UNTOUCHED) VIOLATION("an entry above the count was written", k);
    return 0;
}
