// The run clock: the clock stamp of files and console lines, and the millisecond tick counter.
#include "text/ungetida.h"

#include <chrono>

#include "runtime/unfaults.h"
#include "text/unforstr.h"

void (*READLOCALTIME)(std::tm &T) = SYSTEMLOCALTIME;
uint32_t (*GETTICKCOUNT)() = SYSTEMTICKCOUNT;
uint32_t TICKSTRIDE = 64;

void SYSTEMLOCALTIME(std::tm &T)
{
    std::time_t now = std::time(nullptr);
    if (now == (std::time_t)-1 || localtime_r(&now, &T) == nullptr) FAULT("STRCURTIDA", "cannot read the clock");
}

std::string STRCURTIDA()
{
    // One reading for date and time, so that a stamp at midnight cannot pair the old date with the new
    // time.
    std::tm T{};
    READLOCALTIME(T);
    return "  " + WORDTOFIXSTR(TOU16(T.tm_mday), 2) + "." + WORDTOFIXSTR(TOU16(T.tm_mon + 1), 2) + "." +
           WORDTOFIXSTR(TOU16(T.tm_year + 1900), 4) + "  " + WORDTOFIXSTR(TOU16(T.tm_hour), 2) + "h" +
           WORDTOFIXSTR(TOU16(T.tm_min), 2) + "m" + WORDTOFIXSTR(TOU16(T.tm_sec), 2) + "s";
}

uint32_t SYSTEMTICKCOUNT()
{
    // Milliseconds of the monotonic clock, cut to 32 bits: the counter wraps as the one it stands for.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return (uint32_t)(uint64_t)ms.count();
}
