// Reading ahead in the product stage: the next degree's pol and pec files on a thread of their own.
#include "run/unahead.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "runtime/unfaults.h"
#include "runtime/unthreads.h"
#include "text/unrowtxt.h"

namespace {

struct TAHEAD {
    std::mutex M;
    std::condition_variable WORK, DONE;
    std::thread READER;
    bool ASKED = false, READY = false, STOP = false;
    uint8_t N = 0;
    TFPENV ENV{};  // the asking thread's, on which the values read depend
    int32_t MP = 0, ME = 0;
    TROWPTR RP, RE;
    bool FAULTED = false;
    TFAULT FAULT;
};

// Never destroyed: a fault ends the process while the reader may still be reading.
TAHEAD &AHEAD()
{
    static TAHEAD *a = new TAHEAD;
    return *a;
}

void READBOTH(void *CTX, int)
{
    TAHEAD &a = *static_cast<TAHEAD *>(CTX);
    REATXTONE(a.N, "pol", a.MP, a.RP);
    REATXTONE(a.N, "pec", a.ME, a.RE);
}

void READER()
{
    TAHEAD &a = AHEAD();
    TXTALONE = true;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(a.M);
            a.WORK.wait(lock, [&] { return a.ASKED || a.STOP; });
            if (a.STOP) return;
            a.ASKED = false;
        }
        // The buffers and N belong to this thread until READY is set.
        TFAULT f;
        const bool ok = RUNKEPT(READBOTH, &a, a.ENV, f);
        std::lock_guard<std::mutex> lock(a.M);
        a.FAULTED = !ok;
        if (!ok) a.FAULT = f;
        a.READY = true;
        a.DONE.notify_one();
    }
}

} // namespace

bool AHEADSTART()
{
    TAHEAD &a = AHEAD();
    if (a.READER.joinable()) return true;
    THREADLIMITS();
    try {
        a.READER = std::thread(READER);
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

void AHEADASK(uint8_t N)
{
    TAHEAD &a = AHEAD();
    std::lock_guard<std::mutex> lock(a.M);
    a.N = N;
    GETFPENV(a.ENV);
    a.READY = false;
    a.ASKED = true;
    a.WORK.notify_one();
}

void AHEADTAKE(int32_t &MP, TROWPTR &RP, int32_t &ME, TROWPTR &RE)
{
    TAHEAD &a = AHEAD();
    std::unique_lock<std::mutex> lock(a.M);
    a.DONE.wait(lock, [&] { return a.READY; });
    a.READY = false;
    if (a.FAULTED) {
        const TFAULT f = a.FAULT;
        a.FAULTED = false;
        lock.unlock();
        FAULTREPORT(f);
    }
    std::swap(RP, a.RP);
    std::swap(RE, a.RE);
    MP = a.MP;
    ME = a.ME;
}

void AHEADSTOP()
{
    TAHEAD &a = AHEAD();
    if (!a.READER.joinable()) return;
    {
        // A read under way (the run unwound past it) ends first; one not yet begun is dropped.
        std::lock_guard<std::mutex> lock(a.M);
        a.STOP = true;
        a.WORK.notify_one();
    }
    a.READER.join();
    a.STOP = false;
    a.ASKED = false;
    a.READY = false;
    a.FAULTED = false;
    std::free(a.RP.P);
    std::free(a.RE.P);
    a.RP = TROWPTR{};
    a.RE = TROWPTR{};
}
