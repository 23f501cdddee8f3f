// Reading ahead in the product stage: the next degrees' pol and pec files on threads of their own.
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
#include "text/unchunks.h"
#include "text/untxtrea.h"

namespace {

// One reader: a thread, the degree it was asked for and the buffers it reads into.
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

// Never destroyed: a fault ends the process while a reader may still be reading.
TAHEAD *AHEADS()
{
    static TAHEAD *a = new TAHEAD[AHEADREADERS];
    return a;
}

// Degree N's reader.
TAHEAD &AHEADOF(uint8_t N)
{
    return AHEADS()[N % AHEADREADERS];
}

void READBOTH(void *CTX, int)
{
    TAHEAD &a = *static_cast<TAHEAD *>(CTX);
    REATXTONE(a.N, "pol", a.MP, a.RP);
    REATXTONE(a.N, "pec", a.ME, a.RE);
}

void READER(TAHEAD *A)
{
    TAHEAD &a = *A;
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
        bool ok;
        {
            THELPERATWORK atwork;
            ok = RUNKEPT(READBOTH, &a, a.ENV, f);
        }
        std::lock_guard<std::mutex> lock(a.M);
        a.FAULTED = !ok;
        if (!ok) a.FAULT = f;
        a.READY = true;
        a.DONE.notify_one();
    }
}

void STOPONE(TAHEAD &a)
{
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

} // namespace

bool AHEADSTART()
{
    TAHEAD *a = AHEADS();
    THREADLIMITS();
    for (int i = 0; i < AHEADREADERS; ++i) {
        if (a[i].READER.joinable()) continue;
        try {
            a[i].READER = std::thread(READER, &a[i]);
        } catch (const std::system_error &) {
            // Not all of them: the caller reads the files itself.
            AHEADSTOP();
            return false;
        }
    }
    return true;
}

void AHEADASK(uint8_t N)
{
    TAHEAD &a = AHEADOF(N);
    std::lock_guard<std::mutex> lock(a.M);
    a.N = N;
    GETFPENV(a.ENV);
    a.READY = false;
    a.ASKED = true;
    a.WORK.notify_one();
}

void AHEADTAKE(uint8_t N, int32_t &MP, TROWPTR &RP, int32_t &ME, TROWPTR &RE)
{
    TAHEAD &a = AHEADOF(N);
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
    TAHEAD *a = AHEADS();
    for (int i = 0; i < AHEADREADERS; ++i) STOPONE(a[i]);
}
