// Console lines on standard output, every write checked.
#include "text/unconsol.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "store/unfaults.h"

[[noreturn]] static void CONFAULT(int err)
{
    FAULT("console", std::string("cannot write standard output: ") + std::strerror(err));
}

void CONLINE(const std::string &TEXT)
{
    errno = 0;
    if (std::fwrite(TEXT.data(), 1, TEXT.size(), stdout) != TEXT.size() || std::fputc('\n', stdout) == EOF ||
        std::ferror(stdout))
        CONFAULT(errno);
}

void CONCLOSE()
{
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) CONFAULT(errno);
}
