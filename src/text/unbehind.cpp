// Writing behind: series files and console lines written in their order by a thread of their own.
#include "text/unbehind.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

#include "runtime/unfaults.h"
#include "runtime/unthreads.h"
#include "text/undigest.h"
#include "text/unheld.h"

namespace {

// What is handed over: a series file (its name, head and term lines) or a console line.
struct THANDOVER {
    bool FILE = false;
    std::string NAME, TEXT;
    std::vector<std::string> CHUNKS, DIGESTS;
};

// The files that may wait to be written, the one being written among them: the run fills the next
// while the writer writes the one before.
constexpr int FILESWAITING = 2;

struct TBEHIND {
    std::mutex M;
    std::condition_variable WORK, DONE;
    std::deque<THANDOVER> QUEUE;
    std::string WRITING;  // the file being written, "" for none
    bool BUSY = false;
    int FILES = 0;        // files handed over and not yet written
    bool FAILED = false;  // a write failed: FAULT says which, FAILEDTEXT as the run's diagnostic
    TFAULT FAULT;
    std::string FAILEDTEXT;
    std::vector<std::vector<std::string>> EMPTIED;
    std::thread::id WRITER;
    bool ON = false;
};

// Never destroyed: the writer may still wait for work when the program ends.
TBEHIND &BEHIND()
{
    static TBEHIND *b = new TBEHIND;
    return *b;
}

// Set while this thread holds the lock: a fault raised then (a failed allocation) is reported
// without waiting, which would wait for the lock it holds.
thread_local bool HOLDING = false;

struct TLOCK {
    std::unique_lock<std::mutex> LOCK;
    explicit TLOCK(TBEHIND &B) : LOCK(B.M) { HOLDING = true; }
    ~TLOCK() { HOLDING = false; }
};

// Stops the run with the failed write's diagnostic, if there is one.
void STOPIFFAILED(TBEHIND &B, TLOCK &L)
{
    if (!B.FAILED) return;
    const TFAULT f = B.FAULT;
    L.LOCK.unlock();
    HOLDING = false;
    FAULTREPORT(f);
}

bool PENDING(const TBEHIND &B, const std::string &NAME)
{
    if (NAME.empty()) return B.BUSY || !B.QUEUE.empty();
    if (B.BUSY && B.WRITING == NAME) return true;
    for (const THANDOVER &w : B.QUEUE)
        if (w.FILE && w.NAME == NAME) return true;
    return false;
}

void WRITER()
{
    TBEHIND &b = BEHIND();
    for (;;) {
        THANDOVER w;
        {
            std::unique_lock<std::mutex> lock(b.M);
            b.WORK.wait(lock, [&] { return !b.QUEUE.empty(); });
            w = std::move(b.QUEUE.front());
            b.QUEUE.pop_front();
            b.BUSY = true;
            if (w.FILE) b.WRITING = w.NAME;
        }
        std::string why;
        {
            THELPERATWORK atwork;
            why = w.FILE ? WRITESERIESFILE(w.NAME, w.TEXT, w.CHUNKS, w.DIGESTS) : WRITECONSOLE(w.TEXT);
        }
        for (std::string &c : w.CHUNKS) c.clear();
        std::lock_guard<std::mutex> lock(b.M);
        b.BUSY = false;
        b.WRITING.clear();
        if (w.FILE) {
            --b.FILES;
            b.EMPTIED.push_back(std::move(w.CHUNKS));
        }
        if (!why.empty()) {
            // Nothing after a failed write is written.
            b.FAILED = true;
            b.FAULT = TFAULT{};
            b.FAULT.PROGRAM = FAULTPROGRAM;
            b.FAULT.ROUTINE = w.FILE ? "WRTTXTONE" : "console";
            if (w.FILE) b.FAULT.FILE = w.NAME;
            b.FAULT.WHAT = why;
            b.FAILEDTEXT = FAULTTEXT(b.FAULT);
            b.QUEUE.clear();
            b.FILES = 0;
        }
        b.DONE.notify_all();
        if (!why.empty()) return;
    }
}

// Before a fault is reported: everything handed over before it written, or the failed write's
// fault in place of F.
void WAITBEFOREFAULT(TFAULT &F)
{
    TBEHIND &b = BEHIND();
    if (!b.ON || HOLDING || std::this_thread::get_id() == b.WRITER) return;
    std::unique_lock<std::mutex> lock(b.M);
    b.DONE.wait(lock, [&] { return b.FAILED || !PENDING(b, ""); });
    if (b.FAILED) F = b.FAULT;
}

// The same before an allocation fault, allocating nothing: the failed write's diagnostic, or nullptr.
const char *WAITBEFORENOMEMORY()
{
    TBEHIND &b = BEHIND();
    if (!b.ON || HOLDING || std::this_thread::get_id() == b.WRITER) return nullptr;
    std::unique_lock<std::mutex> lock(b.M);
    // The writer itself may fail to allocate; it then never ends its write, and the wait must not
    // outlast it.
    while (!b.FAILED && PENDING(b, "") && !NOMEMORYSECOND())
        b.DONE.wait_for(lock, std::chrono::milliseconds(20));
    return b.FAILED ? b.FAILEDTEXT.c_str() : nullptr;
}

} // namespace

void BEHINDSTART()
{
    TBEHIND &b = BEHIND();
    if (b.ON) return;
    // A writer that cannot be started leaves every write to be made at once.
    THREADLIMITS();
    try {
        std::thread t(WRITER);
        b.WRITER = t.get_id();
        t.detach();
    } catch (const std::system_error &) {
        return;
    }
    FAULTWAIT = WAITBEFOREFAULT;
    NOMEMORYWAIT = WAITBEFORENOMEMORY;
    b.ON = true;
}

bool BEHINDON()
{
    return BEHIND().ON;
}

void BEHINDFILE(const std::string &NAME, std::string HEAD, std::vector<std::string> &CHUNKS,
                std::vector<std::string> DIGESTS)
{
    TBEHIND &b = BEHIND();
    THANDOVER w;
    w.FILE = true;
    w.NAME = NAME;
    w.TEXT = std::move(HEAD);
    w.DIGESTS = std::move(DIGESTS);
    w.CHUNKS.swap(CHUNKS);
    TLOCK l(b);
    STOPIFFAILED(b, l);
    b.DONE.wait(l.LOCK, [&] { return b.FAILED || b.FILES < FILESWAITING; });
    STOPIFFAILED(b, l);
    if (!b.EMPTIED.empty()) {
        CHUNKS.swap(b.EMPTIED.back());
        b.EMPTIED.pop_back();
    }
    b.QUEUE.push_back(std::move(w));
    ++b.FILES;
    b.WORK.notify_one();
}

void BEHINDLINE(std::string TEXT)
{
    TBEHIND &b = BEHIND();
    THANDOVER w;
    w.TEXT = std::move(TEXT);
    TLOCK l(b);
    STOPIFFAILED(b, l);
    b.QUEUE.push_back(std::move(w));
    b.WORK.notify_one();
}

void BEHINDWAIT(const std::string &NAME)
{
    TBEHIND &b = BEHIND();
    if (!b.ON) return;
    TLOCK l(b);
    b.DONE.wait(l.LOCK, [&] { return b.FAILED || !PENDING(b, NAME); });
    STOPIFFAILED(b, l);
}

std::string WRITESERIESFILE(const std::string &NAME, const std::string &HEAD, const std::vector<std::string> &CHUNKS,
                            const std::vector<std::string> &DIGESTS)
{
    const auto failed = [&](const std::string &what, int err) {
        return what + (err != 0 ? std::string(": ") + std::strerror(err) : std::string());
    };
    // Written under a name of its own and renamed over NAME once whole: a link in NAME's place is
    // replaced, never written through (it may lead out of the folder), and NAME is never half a file.
    // The temporary name is created anew, so that a link there is not followed either.
    const std::string temp = NAME + ".tmp";
    // A folder in NAME's place refuses the file before a byte is written.
    struct stat there;
    if (lstat(NAME.c_str(), &there) == 0 && S_ISDIR(there.st_mode)) return failed("cannot create the file", EISDIR);
    if (unlink(temp.c_str()) != 0 && errno != ENOENT) return failed("cannot remove the temporary file " + temp, errno);
    errno = 0;
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    std::FILE *f = fd < 0 ? nullptr : fdopen(fd, "wb");
    if (f == nullptr) {
        const int err = errno;
        if (fd >= 0) close(fd);
        unlink(temp.c_str());
        return failed("cannot create the file", err);
    }
    const auto drop = [&](const std::string &why) {
        unlink(temp.c_str());
        return why;
    };
    errno = 0;
    bool written = std::fwrite(HEAD.data(), 1, HEAD.size(), f) == HEAD.size();
    for (size_t i = 0; i < CHUNKS.size() && written; ++i)
        written = std::fwrite(CHUNKS[i].data(), 1, CHUNKS[i].size(), f) == CHUNKS[i].size();
    if (!written || std::fflush(f) != 0) {
        const int err = errno;
        std::fclose(f);
        return drop(failed("cannot write the file", err));
    }
    // What the file is once its last byte is written, and the digests of the bytes written (not of
    // what a disk holds later), for the proof when the run reads it back and for its record.
    TWRITTENFILE kept;
    if (PROVEREADS) {
        if (fstat(fileno(f), &kept.ST) != 0) {
            const int err = errno;
            std::fclose(f);
            return drop(failed("cannot examine the file written", err));
        }
        kept.HEAD = HEAD;
        kept.PARTEND.push_back(HEAD.size());
        kept.PARTDIGEST.push_back(PROOFOF(HEAD.data(), HEAD.size()));
        for (size_t i = 0; i < CHUNKS.size(); ++i) {
            kept.PARTEND.push_back(kept.PARTEND.back() + CHUNKS[i].size());
            kept.PARTDIGEST.push_back(DIGESTS.size() == CHUNKS.size() ? DIGESTS[i] : PROOFOF(CHUNKS[i].data(), CHUNKS[i].size()));
        }
    }
    errno = 0;
    if (std::fclose(f) != 0) return drop(failed("cannot close the file", errno));
    if (rename(temp.c_str(), NAME.c_str()) != 0) return drop(failed("cannot rename the file written to its name", errno));
    if (PROVEREADS) KEEPWRITTEN(NAME, kept);
    return "";
}

std::string WRITECONSOLE(const std::string &TEXT)
{
    errno = 0;
    if (std::fwrite(TEXT.data(), 1, TEXT.size(), stdout) != TEXT.size() || std::fputc('\n', stdout) == EOF ||
        std::ferror(stdout))
        return std::string("cannot write standard output: ") + std::strerror(errno);
    return "";
}
