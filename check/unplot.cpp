// The plot of disturb-check: the curves as data and script, gnuplot run on them, its picture proven whole.
#include "check/unplot.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/unexits.h"

extern char **environ;

namespace {

// The first executable named NAME in the folders of PATH, "" when there is none.
std::string FINDONPATH(const std::string &name)
{
    const char *path = std::getenv("PATH");
    if (path == nullptr) return "";
    std::string p = path;
    size_t b = 0;
    while (b <= p.size()) {
        size_t e = p.find(':', b);
        if (e == std::string::npos) e = p.size();
        std::string d = p.substr(b, e - b);
        std::string f = (d.empty() ? std::string(".") : d) + "/" + name;
        if (access(f.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(f)) return f;
        b = e + 1;
    }
    return "";
}

// A new file under the temporary folder holding TEXT; "" on failure.
std::string TEMPFILE(const std::string &text)
{
    std::string t = (std::filesystem::temp_directory_path() / "disturb-check-XXXXXX").string();
    int fd = mkstemp(t.data());
    if (fd < 0) return "";
    bool ok = write(fd, text.data(), text.size()) == (ssize_t)text.size();
    ok = close(fd) == 0 && ok;
    if (!ok) {
        unlink(t.c_str());
        return "";
    }
    return t;
}

// Copies the picture gnuplot left in the file PNG into FD, once it is proven whole (the PNG signature
// first, the IEND chunk last); false, with WHY, when it is not, or a write fails.
bool COPYPICTURE(const std::string &PNG, int FD, std::string &WHY)
{
    std::string bytes;
    const int in = open(PNG.c_str(), O_RDONLY);
    if (in < 0) {
        WHY = std::string("cannot read gnuplot's picture: ") + std::strerror(errno);
        return false;
    }
    char chunk[65536];
    ssize_t got;
    while ((got = read(in, chunk, sizeof chunk)) > 0) bytes.append(chunk, (size_t)got);
    const int err = errno;
    close(in);
    if (got < 0) {
        WHY = std::string("cannot read gnuplot's picture: ") + std::strerror(err);
        return false;
    }
    static const char SIGNATURE[] = "\x89PNG\r\n\x1a\n", IEND[] = "\0\0\0\0IEND\xae\x42\x60\x82";
    if (bytes.size() < 8 + 12 || bytes.compare(0, 8, SIGNATURE, 8) != 0 ||
        bytes.compare(bytes.size() - 12, 12, IEND, 12) != 0) {
        WHY = "gnuplot's picture is incomplete (" + std::to_string(bytes.size()) + " bytes)";
        return false;
    }
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t w = write(FD, bytes.data() + at, bytes.size() - at);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            WHY = std::string("cannot write the picture: ") + std::strerror(w < 0 ? errno : EIO);
            return false;
        }
        at += (size_t)w;
    }
    return true;
}

// gnuplot run on the script SCR with its standard output into a temporary file, the picture proven
// whole and copied into OUT by checked writes (gnuplot itself exits 0 on a full disk and leaves a
// truncated picture); a partial picture removed. EXITDONE when it was drawn.
int DRAWPICTURE(const std::string &gnuplot, const std::string &scr, const std::string &out)
{
    int status = 2;
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const std::string png = fd < 0 ? "" : TEMPFILE("");
    const int pngfd = png.empty() ? -1 : open(png.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) {
        std::fprintf(stderr, "disturb-check: --plot: cannot create '%s': %s\n", out.c_str(), std::strerror(errno));
    } else if (pngfd < 0) {
        std::fprintf(stderr, "disturb-check: --plot: cannot write a temporary file: %s\n", std::strerror(errno));
        close(fd);
    } else {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, pngfd, 1);
        std::string arg0 = "gnuplot", arg1 = scr;
        char *argv[] = {arg0.data(), arg1.data(), nullptr};
        pid_t pid;
        int rc = posix_spawn(&pid, gnuplot.c_str(), &fa, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&fa);
        close(pngfd);
        int ws = 0;
        std::string why;
        if (rc != 0) {
            std::fprintf(stderr, "disturb-check: --plot: cannot run %s: %s\n", gnuplot.c_str(), std::strerror(rc));
        } else if (waitpid(pid, &ws, 0) != pid || !WIFEXITED(ws) || WEXITSTATUS(ws) != 0) {
            std::fprintf(stderr, "disturb-check: --plot: gnuplot failed; '%s' is not a picture\n", out.c_str());
        } else if (!COPYPICTURE(png, fd, why)) {
            std::fprintf(stderr, "disturb-check: --plot: %s; '%s' is not a picture\n", why.c_str(), out.c_str());
        } else {
            status = 0;
        }
        // A partial picture is removed; a device or a pipe given as OUT is left as it is.
        struct stat st;
        const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
        if (close(fd) != 0 && status == 0) {
            std::fprintf(stderr, "disturb-check: --plot: cannot write '%s': %s\n", out.c_str(), std::strerror(errno));
            status = 2;
        }
        if (status != 0 && regular) unlink(out.c_str());
        if (status == 0) std::printf("plot: %s\n", out.c_str());
    }
    if (!png.empty()) unlink(png.c_str());
    return status;
}

} // namespace

std::string PLOTDATA(const TPLOTCURVES &P)
{
    std::string data;
    char line[64];
    for (size_t j = 0; j < P.EPS.size(); ++j) {
        std::snprintf(line, sizeof line, "%.6Le", P.EPS[j]);
        data += line;
        for (const auto &c : P.CURVES) {
            // Log axes: an exact zero is drawn at the rounding level instead of vanishing.
            std::snprintf(line, sizeof line, " %.6Le", std::max(c.second[j], 1e-22L));
            data += line;
        }
        data += "\n";
    }
    return data;
}

std::string PLOTSCRIPT(const TPLOTCURVES &P, const std::string &DAT)
{
    std::string script = "set terminal pngcairo size 900,650\nset logscale xy\nset format y '10^{%L}'\n"
                         "set xlabel \"eps (e, s, e', s' drawn in [eps/2, eps])\"\nset ylabel 'max |series - exact|'\n"
                         "set key left top\nset grid\nplot ";
    for (size_t c = 0; c < P.CURVES.size(); ++c)
        script += std::string(c ? ", " : "") + "'" + DAT + "' using 1:" + std::to_string(c + 2) +
                  " with linespoints title '" + P.CURVES[c].first + "'";
    script += "\n";
    return script;
}

// gnuplot gets the data and its script as files of ours and writes the picture to its standard output,
// which is the output file opened here: nothing the user typed reaches gnuplot or a shell.
int PLOTMODE(const std::vector<TCHKFILE> &FILES, const TCHKOPTIONS &O)
{
    std::fflush(stdout);
    const std::string gnuplot = FINDONPATH("gnuplot");
    if (gnuplot.empty()) {
        std::fprintf(stderr, "disturb-check: --plot needs gnuplot, which is not on PATH; the check above "
                             "stands, no picture drawn\n");
        return EXITBADARGS;
    }
    const TPLOTCURVES P = PLOTCURVES(FILES, O);
    if (P.CURVES.empty()) {
        std::fprintf(stderr, "disturb-check: --plot: no puf files to draw\n");
        return EXITBADARGS;
    }
    const std::string dat = TEMPFILE(PLOTDATA(P));
    const std::string scr = dat.empty() ? "" : TEMPFILE(PLOTSCRIPT(P, dat));
    if (scr.empty()) {
        if (!dat.empty()) unlink(dat.c_str());
        std::fprintf(stderr, "disturb-check: --plot: cannot write a temporary file: %s\n", std::strerror(errno));
        return EXITBADARGS;
    }
    const int status = DRAWPICTURE(gnuplot, scr, O.PLOT);
    unlink(dat.c_str());
    unlink(scr.c_str());
    return status;
}
