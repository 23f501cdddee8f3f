// A series file's bytes: read whole, in parts on the threads, into a buffer each thread keeps, and
// proven to be the bytes this run wrote under that name.
#include "text/untxtbyt.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/unfaults.h"
#include "text/unbehind.h"
#include "text/unchunks.h"
#include "text/undigest.h"
#include "text/unheld.h"

namespace {

// Bytes a thread reads at least of a large file.
constexpr size_t READPARTBYTES = (size_t)1 << 20;

[[noreturn]] void FILEFAULT(const char *routine, const std::string &name, const char *what, int err)
{
    FAULTFILE(routine, name, 0, what + (err != 0 ? std::string(": ") + std::strerror(err) : std::string()));
}

// Each thread's read buffer, kept from file to file so that its pages are not mapped and cleared
// anew.
struct TFREEBYTES {
    void operator()(char *P) const { std::free(P); }
};
thread_local std::unique_ptr<char[], TFREEBYTES> READDATA;
thread_local size_t READROOM = 0;

// The series file NAME opened for reading, its status in ST: without blocking (a FIFO in a file's
// place would wait for a writer for ever), never through a link (a series file is a file of its
// folder, and a link may lead anywhere), a regular file (a device, a FIFO or a folder has no size to
// hold the read to: a link to /dev/zero gives bytes without end), and the file this run wrote under
// that name when it wrote one. Any other is a fault.
int OPENSERIES(const std::string &NAME, struct stat &ST)
{
    int fd;
    do fd = open(NAME.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == ELOOP) FILEFAULT("REATXTONE", NAME, "a symbolic link, not a file of its folder (series files are read only as they stand in the folder)", 0);
    if (fd < 0) FILEFAULT("REATXTONE", NAME, "cannot open the file", errno);
    if (fstat(fd, &ST) != 0) {
        const int err = errno;
        close(fd);
        FILEFAULT("REATXTONE", NAME, "cannot examine the file", err);
    }
    if (!S_ISREG(ST.st_mode)) {
        close(fd);
        FILEFAULT("REATXTONE", NAME, "not a regular file", 0);
    }
    const std::string other = SAMEASWRITTEN(NAME, ST);
    if (!other.empty()) {
        close(fd);
        FAULT("REATXTONE", NAME + ": " + other);
    }
    return fd;
}

// The calling thread's read buffer with room for SIZE bytes and a NUL. It is kept from file to file,
// so that its pages are not mapped and cleared anew each time, and grows to the file's size and a
// quarter more, never beyond: the files of a run grow a little from degree to degree, and a buffer of
// the exact size was new memory for every file (two thirds of the page faults of a high-degree run on
// threads). When no room can be had, FD (open on NAME) is closed and the read stops.
char *ROOMFOR(size_t SIZE, int FD, const std::string &NAME)
{
    std::unique_ptr<char[], TFREEBYTES> &data = READDATA;
    size_t &room = READROOM;
    if (room < SIZE + 1) {
        data.reset();
        room = 0;
        // A file too large for the memory the process may have is bad input, told as such: a sparse
        // file of gigabytes is no series file. (By malloc, which returns null where new would end the
        // program through its allocation fault.)
        size_t want = SIZE + 1 + SIZE / 4;
        data.reset(static_cast<char *>(std::malloc(want)));
        if (!data) {
            want = SIZE + 1;
            data.reset(static_cast<char *>(std::malloc(want)));
        }
        if (!data) {
            close(FD);
            // Larger than the address space the process may have, or than the machine's memory: the
            // file's fault. A file of a plausible size on a machine short of memory: the run's.
            struct rlimit as {};
            const unsigned long long limit = getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY ? (unsigned long long)as.rlim_cur : ~0ull;
            const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
            const unsigned long long memory = pages > 0 && page > 0 ? (unsigned long long)pages * (unsigned long long)page : ~0ull;
            if (SIZE >= limit || SIZE >= memory)
                FAULTFILE("REATXTONE", NAME, 0, "too large to read (" + std::to_string((unsigned long long)SIZE) +
                                                    " bytes, more than the memory the process may have)");
            if (const std::new_handler h = std::get_new_handler()) h();
            throw std::bad_alloc();
        }
        room = want;
    }
    return data.get();
}

// The SIZE bytes of FD into INTO, a large file in parts on the threads (the copy out of the system's
// cache is most of the read); FD is closed. A failed read, or a file whose size is not SIZE (one byte
// more tells a file that grew while it was read), is a fault.
void READPARTS(int FD, char *INTO, size_t SIZE, const std::string &NAME)
{
    const int parts = TXTPARTS((int64_t)SIZE, (int64_t)READPARTBYTES);
    // Part i is bytes EDGE(i) .. EDGE(i + 1) - 1.
    const auto edge = [&](int i) { return i == parts ? SIZE : SIZE / (size_t)parts * (size_t)i; };
    std::vector<size_t> came((size_t)parts, 0);
    std::vector<int> why((size_t)parts, 0);
    TXTCHUNKS(parts, [&](int i) {
        size_t at = edge(i);
        while (at < edge(i + 1)) {
            const ssize_t r = pread(FD, INTO + at, edge(i + 1) - at, (off_t)at);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                why[(size_t)i] = r < 0 ? errno : 0;
                break;
            }
            at += (size_t)r;
        }
        came[(size_t)i] = at - edge(i);
    });
    int err = 0;
    bool whole = true;
    for (int i = 0; i < parts; ++i) {
        if (why[(size_t)i] != 0 && err == 0) err = why[(size_t)i];
        whole = whole && came[(size_t)i] == edge(i + 1) - edge(i);
    }
    char more;
    ssize_t extra;
    do extra = err == 0 && whole ? pread(FD, &more, 1, (off_t)SIZE) : 0;
    while (extra < 0 && errno == EINTR);
    if (extra < 0) err = errno;
    close(FD);
    if (err != 0) FILEFAULT("REATXTONE", NAME, "cannot read the file", err);
    if (!whole || extra > 0) FILEFAULT("REATXTONE", NAME, "the file changed its size while it was read", 0);
}

// A file the run wrote is read back as the bytes it wrote: the SIZE bytes at DATA proven part by part
// by the proofs taken while writing (TPROOF), the parts side by side. Any other bytes are a fault.
void PROVEASWRITTEN(const std::string &NAME, const char *DATA, size_t SIZE)
{
    TWRITTENFILE w;
    if (!PROVEREADS || !WRITTENFILE(NAME, w)) return;
    const size_t n = w.PARTEND.size();
    std::vector<char> same(n, 0);
    if (n > 0 && w.PARTEND.back() == SIZE) {
        const int tasks = TXTALONE ? 1 : (int)std::min<size_t>(n, (size_t)std::max(1, TXTTHREADS));
        TXTCHUNKS(tasks, [&](int t) {
            for (size_t i = (size_t)t; i < n; i += (size_t)tasks) {
                const size_t from = i == 0 ? 0 : w.PARTEND[i - 1];
                same[i] = PROOFOF(DATA + from, w.PARTEND[i] - from) == w.PARTDIGEST[i];
            }
        });
    }
    for (size_t i = 0; i < n || n == 0; ++i)
        if (n == 0 || !same[i]) FAULT("REATXTONE", NAME + ": " + NOTASWRITTEN);
}

} // namespace

void TXTFREEBYTES()
{
    READDATA.reset();
    READROOM = 0;
}

const char *REATXTBYTES(const std::string &NAME, size_t &SIZE)
{
    POLLSTOP();
    // A file the run wrote is read once it is written.
    BEHINDWAIT(NAME);
    struct stat st;
    const int fd = OPENSERIES(NAME, st);
    // Read in place, exactly as many bytes as fstat gave.
    const size_t size = (size_t)st.st_size;
    char *data = ROOMFOR(size, fd, NAME);
    READPARTS(fd, data, size, NAME);
    data[size] = 0;
    PROVEASWRITTEN(NAME, data, size);
    SIZE = size;
    return data;
}
