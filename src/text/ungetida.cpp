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

long long LINESTAMP(std::string_view L)
{
    static const char PATTERN[] = "    99.99.9999  99h99m99s";
    const size_t n = sizeof PATTERN - 1;
    if (L.size() < n || (L.size() > n && L[n] != ' ')) return -1;
    for (size_t i = 0; i < n; ++i)
        if (PATTERN[i] == '9' ? L[i] < '0' || L[i] > '9' : L[i] != PATTERN[i]) return -1;
    auto num = [&](size_t at, size_t len) {
        long long v = 0;
        for (size_t i = at; i < at + len; ++i) v = v * 10 + (L[i] - '0');
        return v;
    };
    const long long day = num(4, 2), month = num(7, 2), year = num(10, 4), hour = num(16, 2), minute = num(19, 2),
                    second = num(22, 2);
    if (day < 1 || day > 31 || month < 1 || month > 12 || hour > 23 || minute > 59 || second > 60) return -1;
    return ((((year * 100 + month) * 100 + day) * 100 + hour) * 100 + minute) * 100 + second;
}

uint32_t SYSTEMTICKCOUNT()
{
    // Milliseconds of the monotonic clock, cut to 32 bits: the counter wraps as the one it stands for.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return (uint32_t)(uint64_t)ms.count();
}
