// Progress on standard error: a thread of its own renews one line on the terminal.
#include "runtime/unshow.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

struct TSHOW {
    std::mutex M;
    std::condition_variable CV;
    std::thread T;
    std::string TOOL, WHAT;
    int FD = 2;
    bool ON = false, STOP = false, SHOWN = false;
    std::chrono::steady_clock::time_point START;
};

// Set by SHOWHALT: no line is written after it. SHOWNFD is the descriptor a line stands on, or -1.
std::atomic<bool> HALTED{false};
std::atomic<int> SHOWNFD{-1};

TSHOW &SHOW()
{
    static TSHOW s;
    return s;
}

// Writes the whole text or gives up: a terminal that refuses progress lines is no fault of the run.
void PUTALL(int FD, const std::string &T)
{
    size_t done = 0;
    while (done < T.size()) {
        const ssize_t put = write(FD, T.data() + done, T.size() - done);
        if (put <= 0) return;
        done += (size_t)put;
    }
}

void SHOWLOOP(int DELAYMS)
{
    TSHOW &s = SHOW();
    std::unique_lock<std::mutex> lock(s.M);
    if (s.CV.wait_for(lock, std::chrono::milliseconds(DELAYMS), [&] { return s.STOP; })) return;
    while (!s.STOP) {
        const double secs =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - s.START).count();
        char t[32];
        std::snprintf(t, sizeof t, "%.0f s", secs);
        // Carriage return, the line, and erase to its end: the line is rewritten in place.
        if (HALTED.load()) return;
        SHOWNFD.store(s.FD);
        PUTALL(s.FD, "\r" + s.TOOL + ": " + (s.WHAT.empty() ? "" : s.WHAT + ", ") + t + " elapsed\033[K");
        s.SHOWN = true;
        s.CV.wait_for(lock, std::chrono::milliseconds(250), [&] { return s.STOP; });
    }
}

} // namespace

void SHOWSTART(const std::string &TOOL, int DELAYMS, int FD)
{
    TSHOW &s = SHOW();
    if (s.ON || !isatty(FD)) return;
    struct stat out, err;
    if (isatty(1) && fstat(1, &out) == 0 && fstat(FD, &err) == 0 && out.st_rdev == err.st_rdev) return;
    s.TOOL = TOOL;
    s.FD = FD;
    s.STOP = false;
    s.SHOWN = false;
    HALTED.store(false);
    s.START = std::chrono::steady_clock::now();
    try {
        s.T = std::thread(SHOWLOOP, DELAYMS);
        s.ON = true;
    } catch (const std::system_error &) {
        // No thread, no progress line: the work itself goes on.
    }
}

void SHOWWHAT(const std::string &WHAT)
{
    TSHOW &s = SHOW();
    if (!s.ON) return;
    std::lock_guard<std::mutex> lock(s.M);
    s.WHAT = WHAT;
}

void SHOWSTOP()
{
    TSHOW &s = SHOW();
    if (!s.ON) return;
    {
        std::lock_guard<std::mutex> lock(s.M);
        s.STOP = true;
    }
    s.CV.notify_all();
    s.T.join();
    s.ON = false;
    if (s.SHOWN && SHOWNFD.exchange(-1) >= 0) PUTALL(s.FD, "\r\033[K");
}

void SHOWHALT()
{
    HALTED.store(true);
    const int fd = SHOWNFD.exchange(-1);
    if (fd < 0) return;
    static const char clear[] = "\r\033[K";
    ssize_t ignored = write(fd, clear, sizeof clear - 1);
    (void)ignored;
}

bool SHOWING()
{
    return SHOW().ON;
}
