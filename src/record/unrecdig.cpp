// The digests of a run's series files: each file's entry in the record (its SHA-256 digests, count and
// order), read on threads, and the proof that the files on the disk are the bytes the run wrote.
#include "record/unrecdig.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "text/undigest.h"
#include "text/unsername.h"

namespace {

// EACH(i) for i in 0..COUNT-1 on up to THREADS threads, each taking the next i. What a helper meets (a
// failed allocation inside a host process, which throws there) is taken back to the calling thread:
// out of a std::thread it would end the process. A thread that cannot be started leaves its share to
// the calling one.
template <class F>
void SIDEBYSIDE(size_t COUNT, int THREADS, F &&EACH)
{
    std::atomic<size_t> next{0};
    std::mutex caughtlock;
    std::exception_ptr caught;
    auto work = [&] {
        try {
            for (size_t i; (i = next.fetch_add(1)) < COUNT;) EACH(i);
        } catch (...) {
            next.store(COUNT);
            std::lock_guard<std::mutex> l(caughtlock);
            if (!caught) caught = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < std::min<int>(THREADS, (int)std::min<size_t>(COUNT, INT_MAX)); ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error &) {
            break;
        }
    }
    work();
    for (std::thread &h : helpers) h.join();
    if (caught) std::rethrow_exception(caught);
}

} // namespace

bool RUNFILEOF(const std::string &FOLDER, const std::string &NAME, TRUNFILE &F, std::string &WHY)
{
    const std::string path = PATHIN(FOLDER, NAME);
    if (!BOOSERIESNAME(NAME, F.KIND, F.DEGREE)) {
        WHY = NAME + " is not the name of a series file";
        return false;
    }
    F.NAME = NAME;
    // Without blocking, and only a regular file of the folder: a FIFO or a device in its place is not
    // a series file, and a link may lead to a copy outside the folder.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        WHY = path + ": " + (errno == ELOOP ? std::string("a symbolic link, not a file of its folder") : std::strerror(errno));
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        WHY = path + ": not a regular file";
        return false;
    }
    TDIGESTER digests;
    std::string head;  // the first bytes, up to the end of line 2
    std::vector<char> buf(1 << 20);
    for (;;) {
        const ssize_t got = read(fd, buf.data(), buf.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            WHY = path + ": " + std::strerror(errno);
            close(fd);
            return false;
        }
        if (got == 0) break;
        const size_t n = (size_t)got;
        if (head.size() < 4096) head.append(buf.data(), std::min(n, 4096 - head.size()));
        if (!digests.ADD(buf.data(), n)) break;
    }
    close(fd);
    long long terms = -1, order = -1;
    if (!COUNTLINE(head, terms, order) || terms < 0 || order < 0 || order > INT_MAX) {
        WHY = path + ": no term count on line 2";
        return false;
    }
    F.TERMS = terms;
    F.ORDER = (int)order;
    TDIGESTS d;
    if (!digests.DONE(d)) {
        WHY = path + ": cannot take its SHA-256 digests";
        return false;
    }
    F.SHA256 = d.WHOLE;
    F.SHA256BODY = d.BODY;
    return true;
}

std::vector<char> RUNFILESOF(const std::string &FOLDER, const std::vector<std::string> &NAMES, int THREADS,
                             std::vector<TRUNFILE> &FILES, std::vector<std::string> &WHY)
{
    // On THREADS threads, each taking the next file: at 1.6 GB/s for one digest, a run of a gigabyte
    // would otherwise wait a second for its record.
    FILES.assign(NAMES.size(), TRUNFILE{});
    WHY.assign(NAMES.size(), std::string());
    std::vector<char> ok(NAMES.size(), 0);
    // The largest files first, so that no thread is left with a large one while the others are done:
    // the files of the high degrees are the largest, and in the order of the names they come last.
    std::vector<std::pair<off_t, size_t>> bysize(NAMES.size());
    for (size_t k = 0; k < NAMES.size(); ++k) {
        struct stat st;
        bysize[k] = {stat(PATHIN(FOLDER, NAMES[k]).c_str(), &st) == 0 ? st.st_size : 0, k};
    }
    std::stable_sort(bysize.begin(), bysize.end(), [](const auto &X, const auto &Y) { return X.first > Y.first; });
    SIDEBYSIDE(NAMES.size(), THREADS, [&](size_t i) {
        const size_t k = bysize[i].second;
        ok[k] = RUNFILEOF(FOLDER, NAMES[k], FILES[k], WHY[k]);
    });
    return ok;
}

std::string PROVEPARTS(const std::string &FOLDER, const std::vector<std::string> &NAMES,
                       const std::vector<TWRITTENFILE> &KEPT, int THREADS)
{
    struct TPART {
        size_t FILE, INDEX, FROM, TO;
    };
    std::vector<TPART> parts;
    for (size_t k = 0; k < NAMES.size(); ++k)
        for (size_t i = 0; i < KEPT[k].PARTEND.size(); ++i)
            parts.push_back({k, i, i == 0 ? 0 : KEPT[k].PARTEND[i - 1], KEPT[k].PARTEND[i]});
    std::stable_sort(parts.begin(), parts.end(), [](const TPART &A, const TPART &B) { return A.TO - A.FROM > B.TO - B.FROM; });
    std::unique_ptr<std::atomic<bool>[]> bad(new std::atomic<bool>[NAMES.size()]());
    SIDEBYSIDE(parts.size(), THREADS, [&](size_t p) {
        const TPART &t = parts[p];
        std::vector<char> buf(std::max<size_t>(1, std::min<size_t>(1 << 20, t.TO - t.FROM)));
        const std::string path = PATHIN(FOLDER, NAMES[t.FILE]);
        const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        struct stat st;
        bool same = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                    (size_t)st.st_size == KEPT[t.FILE].PARTEND.back();
        TPROOF proof;
        for (size_t at = t.FROM; same && at < t.TO;) {
            const ssize_t got = pread(fd, buf.data(), std::min(buf.size(), t.TO - at), (off_t)at);
            if (got < 0 && errno == EINTR) continue;
            same = got > 0;
            if (same) proof.ADD(buf.data(), (size_t)got);
            at += got > 0 ? (size_t)got : 0;
        }
        if (fd >= 0) close(fd);
        same = same && proof.DONE() == KEPT[t.FILE].PARTDIGEST[t.INDEX];
        if (!same) bad[t.FILE].store(true);
    });
    for (size_t k = 0; k < NAMES.size(); ++k)
        if (bad[k].load()) return PATHIN(FOLDER, NAMES[k]);
    return "";
}
