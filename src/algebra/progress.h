// The progress line of the series product: a line whenever more than PROGRESSMS milliseconds have
// passed since the product began or since the line before.
#pragma once
#include <cstdint>

#include "text/ungetida.h"

// The time between progress lines, in milliseconds (strictly more must have passed).
inline constexpr uint32_t PROGRESSMS = 30000;

// Prints "  MA * MB = COUNT   term by term"; out of line, so that the test after every pair stays
// small.
[[gnu::noinline]] void PROGRESSLINE(int32_t MA, int32_t MB, int32_t COUNT);

// The clock of one product, started when it is made.
struct TPROGRESS {
    TTICKREADER TICKS;
    uint32_t LA = TICKS.LAST;
    // Reads the tick counter after a pair: true when more than PROGRESSMS have passed since the start
    // or the last line, which the caller then prints.
    bool DUE()
    {
        // A reading that is not renewed equals the one before it, which gave no line or set LA.
        if (!TICKS.RENEWS()) return false;
        const uint32_t LB = TICKS.LAST;
        // Unsigned difference: the 32-bit counter may wrap between two readings.
        if (__builtin_expect((uint32_t)(LB - LA) > PROGRESSMS, 0)) {
            LA = LB;
            return true;
        }
        return false;
    }
    // The readings from now on that are sure to give no line, as the counter is not read before the
    // stride is up: a loop may take that many steps at once and count them with SKIP, as DUE would.
    uint32_t QUIET() const { return TICKS.LEFT - 1; }
    void SKIP(uint32_t STEPS) { TICKS.LEFT -= STEPS; }
};
