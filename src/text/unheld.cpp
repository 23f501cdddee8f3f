// The run's output folder held by this run alone, and its files proven when read back.
#include "text/unheld.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/file.h>
#include <unistd.h>

namespace {
// The descriptor of the folder held, -1 for none.
int HELDFD = -1;
} // namespace

int LOCKFOLDER(const std::string &DIR, std::string &WHY, bool SHARED)
{
    const std::string dir = DIR.empty() ? "." : DIR;
    // The descriptor stays open, and the lock with it, until the process ends.
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        WHY = "cannot open the folder '" + dir + "': " + std::strerror(errno);
        return -1;
    }
    int rc;
    do rc = flock(fd, (SHARED ? LOCK_SH : LOCK_EX) | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        if (HELDFD >= 0) close(HELDFD);
        HELDFD = fd;
        return 0;
    }
    const int err = errno;
    close(fd);
    if (err == EWOULDBLOCK) return 1;
    WHY = "cannot lock the folder '" + dir + "': " + std::strerror(err);
    return -1;
}

bool PROVEREADS = false;

namespace {


// The writer behind keeps on its own thread while the run reads on another.
std::mutex &WRITTENLOCK()
{
    static std::mutex *m = new std::mutex;
    return *m;
}

std::map<std::string, TWRITTENFILE> &WRITTEN()
{
    static std::map<std::string, TWRITTENFILE> *w = new std::map<std::string, TWRITTENFILE>;
    return *w;
}

} // namespace

void KEEPWRITTEN(const std::string &NAME, const TWRITTENFILE &W)
{
    if (!PROVEREADS) return;
    std::lock_guard<std::mutex> lock(WRITTENLOCK());
    WRITTEN()[NAME] = W;
}

bool WRITTENFILE(const std::string &NAME, TWRITTENFILE &W)
{
    std::lock_guard<std::mutex> lock(WRITTENLOCK());
    const auto it = WRITTEN().find(NAME);
    if (it == WRITTEN().end()) return false;
    W = it->second;
    return true;
}

std::string SAMEASWRITTEN(const std::string &NAME, const struct stat &ST)
{
    if (!PROVEREADS) return "";
    std::lock_guard<std::mutex> lock(WRITTENLOCK());
    const auto it = WRITTEN().find(NAME);
    if (it == WRITTEN().end()) return "not a file this run has written";
    const struct stat &w = it->second.ST;
    if (w.st_dev != ST.st_dev || w.st_ino != ST.st_ino) return "replaced since this run wrote it (another file in its place)";
    if (w.st_size != ST.st_size)
        return "changed since this run wrote it (" + std::to_string((long long)ST.st_size) + " bytes, not " +
               std::to_string((long long)w.st_size) + ")";
    if (w.st_mtim.tv_sec != ST.st_mtim.tv_sec || w.st_mtim.tv_nsec != ST.st_mtim.tv_nsec)
        return "changed since this run wrote it (modified after)";
    return "";
}

void RELEASEFOLDER()
{
    if (HELDFD >= 0) close(HELDFD);
    HELDFD = -1;
    std::lock_guard<std::mutex> lock(WRITTENLOCK());
    WRITTEN().clear();
    PROVEREADS = false;
}
