// The run clock: the clock stamp of files and console lines, and the millisecond tick counter.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

// Local date and time of day, read once; replaceable so that tests can fix the clock.
extern void (*READLOCALTIME)(std::tm &T);
void SYSTEMLOCALTIME(std::tm &T);

// "  DD.MM.YYYY  HHhMMmSSs", 23 characters, date and time from one reading of the clock.
std::string STRCURTIDA();

// The clock stamp of line 1 of a series file as YYYYMMDDhhmmss, so that stamps compare in time: the
// line is four blanks, the stamp "DD.MM.YYYY  HHhMMmSSs" of a real day and time of day, then the end
// of the line or a blank (the formula follows). -1 for any other line: the checker and the collector
// refuse a file whose line 1 is not one.
long long LINESTAMP(std::string_view LINE1);

// A 32-bit millisecond tick counter, wrapping; replaceable so that tests can drive the progress rule.
extern uint32_t (*GETTICKCOUNT)();
uint32_t SYSTEMTICKCOUNT();

// Readings of the tick counter for a loop that reads it after every step (the series product, after
// every pair, each a few nanoseconds): the last reading of GETTICKCOUNT, renewed every TICKSTRIDE-th
// reading. The system counter itself moves in whole milliseconds, and 64 pairs take microseconds, so
// the readings stay as fine as the counter while the loop pays for a clock read only once in 64
// steps. With TICKSTRIDE 1 every reading is a reading of GETTICKCOUNT.
extern uint32_t TICKSTRIDE;
struct TTICKREADER {
    uint32_t LAST, LEFT, STRIDE;
    // The first reading is always fresh.
    TTICKREADER() : LAST(GETTICKCOUNT()), STRIDE(TICKSTRIDE ? TICKSTRIDE : 1) { LEFT = STRIDE; }
    // Counts a reading, which is LAST: true when it renewed LAST, false when it is LAST as before.
    bool RENEWS()
    {
        if (__builtin_expect(--LEFT != 0, 1)) return false;
        RENEW();
        return true;
    }
    [[gnu::noinline]] void RENEW()
    {
        LEFT = STRIDE;
        LAST = GETTICKCOUNT();
    }
};
