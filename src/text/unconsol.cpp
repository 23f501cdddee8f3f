// Console lines on standard output, every write checked.
#include "text/unconsol.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/unfaults.h"
#include "text/unbehind.h"

[[noreturn]] static void CONFAULT(int err)
{
    FAULT("console", std::string("cannot write standard output: ") + std::strerror(err));
}

bool CONSILENT = false;

void CONLINE(const std::string &TEXT)
{
    // Polled before the silence check, so a silent run can still be stopped here.
    POLLSTOP();
    if (CONSILENT) return;
    if (BEHINDON()) {
        BEHINDLINE(TEXT);
        return;
    }
    const std::string why = WRITECONSOLE(TEXT);
    if (!why.empty()) FAULT("console", why);
}

void CONCLOSE()
{
    // Lines still queued must be written first, or the flush would miss them.
    BEHINDWAIT();
    // ferror leaves errno alone, so a stale value could otherwise be named as the cause.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) CONFAULT(errno);
}
