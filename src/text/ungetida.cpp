// The run clock: the clock stamp of files and console lines, and the millisecond tick counter.
#include "text/ungetida.h"

#include "store/unfaults.h"
#include "text/unforstr.h"

void (*READLOCALTIME)(std::tm &T) = SYSTEMLOCALTIME;
uint32_t (*GETTICKCOUNT)() = SYSTEMTICKCOUNT;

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
    // The coarse monotonic clock: a few nanoseconds a reading (the series product reads it after every
    // pair), with the millisecond-scale resolution of the tick counter it stands for.
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return (uint32_t)((uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u);
}
