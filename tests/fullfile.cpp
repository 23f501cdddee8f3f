// A full disk for one file, without a small file system to fill: loaded into the program under test
// (LD_PRELOAD), it makes every write and flush of a stream whose file's name ends with
// $DISTURB_FULL_FILE fail as on a full disk (ENOSPC). The program writes a series file under a
// temporary name and renames it, so a link to /dev/full in the file's place is replaced, not written
// through.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

static bool ISFULL(FILE *F)
{
    const char *want = getenv("DISTURB_FULL_FILE");
    if (want == nullptr || F == nullptr || F == stdout || F == stderr) return false;
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fileno(F));
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return false;
    path[n] = 0;
    // The file itself or its temporary name.
    const size_t w = strlen(want), m = (size_t)n;
    if (m >= w && strcmp(path + m - w, want) == 0) return true;
    return m >= w + 4 && strncmp(path + m - w - 4, want, w) == 0 && strcmp(path + m - 4, ".tmp") == 0;
}

extern "C" size_t fwrite(const void *P, size_t S, size_t N, FILE *F)
{
    static size_t (*real)(const void *, size_t, size_t, FILE *);
    if (real == nullptr) real = (size_t (*)(const void *, size_t, size_t, FILE *))dlsym(RTLD_NEXT, "fwrite");
    if (ISFULL(F)) {
        errno = ENOSPC;
        return 0;
    }
    return real(P, S, N, F);
}

extern "C" int fflush(FILE *F)
{
    static int (*real)(FILE *);
    if (real == nullptr) real = (int (*)(FILE *))dlsym(RTLD_NEXT, "fflush");
    if (ISFULL(F)) {
        errno = ENOSPC;
        return EOF;
    }
    return real(F);
}
