// The fault helpers stop the process with exit status 1 and one line naming the fault; underflow and
// inexact results pass.
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <sys/resource.h>
#include <thread>

#include "store/unallcon.h"
#include "store/unalltyp.h"
#include "runtime/unfaults.h"
#include "store/ungetmem.h"

// Under AddressSanitizer a failed allocation should come back as a null pointer, as without it, so
// that GETROWMEM reports it; the sanitizer's own report would replace the program's.
extern "C" const char *__asan_default_options()
{
    return "allocator_may_return_null=1";
}

namespace {

// Operands the compiler cannot fold, so that the operation happens at run time, after INSTALLFAULTS.
volatile long double BIG = LDBL_MAX, ZERO = 0.0L, ONE = 1.0L, TINY = LDBL_MIN, THREE = 3.0L;
volatile long double SINK;
volatile long long WIDE;

// The virtual size of this process now, in bytes.
rlim_t VIRTUALSIZE()
{
    unsigned long long pages = 0;
    if (std::FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%llu", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    return (rlim_t)pages * 4096;
}

struct TFAULTCASE {
    const char *NAME;
    void (*RUN)();
    int STATUS;
    const char *MESSAGE;  // a pattern of the diagnostic on standard error
};

const TFAULTCASE FAULTCASES[] = {
    {"TOI8(128)", [] { WIDE = TOI8(128); }, 1, "^disturb: .*: integer 128 does not fit int8"},
    {"TOI8(-129)", [] { WIDE = TOI8(-129); }, 1, "^disturb: .*: integer -129 does not fit int8"},
    {"TOU8(-1)", [] { WIDE = TOU8(-1); }, 1, "^disturb: .*: integer -1 does not fit uint8"},
    {"TOU16(70000)", [] { WIDE = TOU16(70000); }, 1, "^disturb: .*: integer 70000 does not fit uint16"},
    {"TOI32(1<<40)", [] { WIDE = TOI32(1LL << 40); }, 1, "^disturb: .*: integer 1099511627776 does not fit int32"},
    {"ADD32(INT32_MAX, 1)", [] { WIDE = ADD32(INT32_MAX, 1); }, 1, "^disturb: .*: int32 overflow in 2147483647 \\+ 1"},
    {"MUL32(65536, 32768)", [] { WIDE = MUL32(65536, 32768); }, 1, "^disturb: .*: int32 overflow in 65536 \\* 32768"},
    {"series index 0", [] { TROWPTR R; ROWROOM(R, 5); WIDE = R[0].NPA; }, 1, "^disturb: .*: series index 0 outside 1\\.\\.5"},
    {"series index past the capacity", [] { TROWPTR R; ROWROOM(R, 5); WIDE = R[6].NPA; }, 1,
     "^disturb: .*: series index 6 outside 1\\.\\.5"},
    {"series index of an empty buffer", [] { TROWPTR R; WIDE = R[1].NPA; }, 1, "^disturb: .*: series index 1 outside 1\\.\\.0"},
    {"floating-point overflow", [] { INSTALLFAULTS(); SINK = BIG * BIG; }, 1, "^disturb: .*: floating-point overflow"},
    {"division by zero", [] { INSTALLFAULTS(); SINK = ONE / ZERO; }, 1, "^disturb: .*: floating-point division by zero"},
    {"invalid operation", [] { INSTALLFAULTS(); SINK = ZERO / ZERO; }, 1, "^disturb: .*: floating-point invalid operation"},
    // Underflow to zero and an inexact quotient pass silently; the exit is the statement's own.
    {"underflow and inexact pass", [] { INSTALLFAULTS(); SINK = TINY * TINY; SINK = ONE / THREE; std::_Exit(0); }, 0, ""},
    {"failed allocation of a growing series buffer",
     [] {
         // Room for a few megabytes more, not for ten million terms.
         const rlim_t lim = VIRTUALSIZE() + ((rlim_t)8 << 20);
         rlimit rl{lim, lim};
         if (setrlimit(RLIMIT_AS, &rl) != 0) std::_Exit(3);
         TROWPTR R;
         ROWROOM(R, 10000000);
     },
     1, "^disturb: .*: memory allocation of a series buffer of 10000000 terms failed"},
    {"a series longer than its count can say",
     [] { TROWPTR R; ROWROOM(R, (long long)INT32_MAX + 1); }, 1,
     "^disturb: .*: a series of 2147483648 terms exceeds the count's range"},
};

TEST(FAULT, EachHelperStopsTheRunNamingTheFault)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const TFAULTCASE &c : FAULTCASES)
        EXPECT_EXIT(c.RUN(), testing::ExitedWithCode(c.STATUS), c.MESSAGE) << c.NAME;
}

TEST(FAULT, DiagnosticIsOneLine)
{
    EXPECT_EXIT(FAULT("ROUTINE", "what went wrong"), testing::ExitedWithCode(FAULTSTATUS),
                "^disturb: ROUTINE: what went wrong\n$");
}

// A fault's kind follows the place it was raised in: bad input inside INPUTFAULTS on its own thread,
// the work's own elsewhere, an interrupt and a trap whatever the place; each kind gives its status.
// The handler ends the process with 10 FAULTEXIT + KIND, so that both are seen.
TEST(FAULTKIND, EachFaultTakesTheKindOfItsPlace)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int work = 10 * EXITFAULT + (int)TFAULTKIND::WORK, input = 10 * EXITBADARGS + (int)TFAULTKIND::INPUT,
              stop = 10 * EXITFAULT + (int)TFAULTKIND::INTERRUPT;
    const struct {
        const char *NAME;
        void (*RUN)();
        int STATUS;
    } cases[] = {
        {"a fault of the work", [] { FAULT("ROUTINE", "what"); }, work},
        {"a reader's fault while reading input", [] { const INPUTFAULTS in; FAULTFILE("REATXTONE", "f", 4, "bad"); }, input},
        {"a checked narrowing while reading input", [] { const INPUTFAULTS in; WIDE = TOI8(300); }, input},
        {"a fault after the input was read", [] { { const INPUTFAULTS in; } FAULT("ROUTINE", "what"); }, work},
        {"a fault after an inner scope ended", [] { const INPUTFAULTS a; { const INPUTFAULTS b; } FAULT("R", "w"); }, input},
        {"an interrupt while reading input", [] { const INPUTFAULTS in; STOPASKED = true; POLLSTOP(); }, stop},
        {"a trap while reading input", [] { INSTALLFAULTS(); const INPUTFAULTS in; SINK = ONE / ZERO; }, work},
        {"another thread's fault while this one reads input",
         [] {
             const INPUTFAULTS in;
             std::thread([] { FAULT("ROUTINE", "what"); }).join();
         },
         work},
    };
    for (const auto &c : cases)
        EXPECT_EXIT(
            {
                FAULTHANDLER = [](const TFAULT &F, bool) { std::_Exit(10 * FAULTEXIT(F) + (int)F.KIND); };
                c.RUN();
            },
            testing::ExitedWithCode(c.STATUS), "")
            << c.NAME;
}

TEST(FAULTKINDNAME, TheNamesThePythonModuleGives)
{
    // disturb.Fault.kind: the module's callers compare these words.
    const struct { TFAULTKIND KIND; const char *NAME; } cases[] = {
        {TFAULTKIND::WORK, "work"}, {TFAULTKIND::INPUT, "input"}, {TFAULTKIND::INTERRUPT, "interrupt"}};
    for (const auto &c : cases) EXPECT_STREQ(FAULTKINDNAME(c.KIND), c.NAME);
}

} // namespace
