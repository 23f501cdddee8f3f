// The run record disturb-run.json: made from the files a run wrote, written whole, read, and taken by
// the tools before they read a folder.
#include "record/unrunrec.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include "options/unoption.h"
#include "runtime/unexits.h"
#include "runtime/unfaults.h"
#include "text/unheld.h"

TRUNREC MAKERUNREC(const std::string &FOLDER, const std::string &VERSION, const std::vector<std::string> &ARGS,
                   int M, const std::vector<TORDERITEM> &ORDERS, const std::string &CUT, int THREADS,
                   std::time_t START)
{
    TRUNREC R;
    R.VERSION = VERSION;
    R.ARGUMENTS = ARGS;
    R.DEGREE = M;
    R.ORDERS = ORDERSTEXT(ORDERS);
    for (int n = 0; n <= M; ++n) R.ORDEROFDEGREE.push_back(ORDEROF(ORDERS, (uint8_t)n));
    R.CUT = CUT;
    R.THREADS = THREADS;
    R.START = ISOUTC(START);
    R.LDDIGITS = std::numeric_limits<long double>::digits;
    R.LDMAXEXP = std::numeric_limits<long double>::max_exponent;
    const std::vector<std::string> names = RUNFILENAMES(M);
    // The files this run wrote are recorded as it wrote them: read from the disk on THREADS threads
    // for their digests, each proven part by part against the digests taken while writing (a file
    // changed in place since, its time set back, is not vouched for: the run stops), and still the
    // file written under its name. A file the run did not keep (the record made for another's files,
    // as the tests do) is read as it stands.
    std::vector<std::string> unkept, why;
    std::vector<size_t> at;
    std::vector<std::string> keptnames;
    std::vector<TWRITTENFILE> keptfiles;
    std::vector<size_t> keptat;
    for (size_t k = 0; k < names.size(); ++k) {
        const std::string path = PATHIN(FOLDER, names[k]);
        TWRITTENFILE w;
        if (!WRITTENFILE(path, w)) {
            unkept.push_back(names[k]);
            at.push_back(k);
            continue;
        }
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            FAULT("MAKERUNREC", path + ": " + std::strerror(errno) + " (the run wrote it)");
        if (st.st_dev != w.ST.st_dev || st.st_ino != w.ST.st_ino || st.st_size != w.ST.st_size ||
            st.st_mtim.tv_sec != w.ST.st_mtim.tv_sec || st.st_mtim.tv_nsec != w.ST.st_mtim.tv_nsec)
            FAULT("MAKERUNREC", path + ": changed or replaced since this run wrote it");
        keptnames.push_back(names[k]);
        keptfiles.push_back(std::move(w));
        keptat.push_back(k);
    }
    R.FILES.resize(names.size());
    std::vector<TRUNFILE> read;
    std::vector<char> ok = RUNFILESOF(FOLDER, keptnames, THREADS, read, why);
    for (size_t k = 0; k < keptnames.size(); ++k) {
        if (!ok[k]) FAULT("MAKERUNREC", why[k]);
        R.FILES[keptat[k]] = read[k];
    }
    // Then the bytes proven part by part, every part of every file a task of its own, so that the
    // largest file is not one thread's: a change made since the writing and still there now is found,
    // and the digests just taken are of the bytes written.
    const std::string changed = PROVEPARTS(FOLDER, keptnames, keptfiles, THREADS);
    if (!changed.empty()) FAULT("MAKERUNREC", changed + ": " + NOTASWRITTEN);
    ok = RUNFILESOF(FOLDER, unkept, THREADS, read, why);
    for (size_t k = 0; k < unkept.size(); ++k) {
        if (!ok[k]) FAULT("MAKERUNREC", why[k]);
        R.FILES[at[k]] = read[k];
    }
    R.END = ISOUTC(std::time(nullptr));
    return R;
}

void WRITERUNREC(const std::string &FOLDER, const TRUNREC &REC)
{
    const std::string text = RUNRECTEXT(REC);
    const std::string path = PATHIN(FOLDER, RUNRECNAME), temp = path + ".tmp";
    // The temporary name created anew: a link left there is removed, never written through.
    if (unlink(temp.c_str()) != 0 && errno != ENOENT)
        FAULT("WRITERUNREC", "cannot remove " + temp + ": " + std::strerror(errno));
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) FAULT("WRITERUNREC", "cannot create " + temp + ": " + std::strerror(errno));
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            const int e = put < 0 ? errno : ENOSPC;
            close(fd);
            unlink(temp.c_str());
            FAULT("WRITERUNREC", "cannot write " + temp + ": " + std::strerror(e));
        }
        done += (size_t)put;
    }
    // On the disk before the name: a record that exists is a whole one.
    if (fsync(fd) != 0 || close(fd) != 0) {
        const int e = errno;
        unlink(temp.c_str());
        FAULT("WRITERUNREC", "cannot write " + temp + ": " + std::strerror(e));
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        const int e = errno;
        unlink(temp.c_str());
        FAULT("WRITERUNREC", "cannot rename " + temp + " to " + path + ": " + std::strerror(e));
    }
}

int LOADRUNREC(const std::string &FOLDER, TRUNREC &REC, std::string &WHY)
{
    if (!RUNRECREADS) return 0;
    const std::string path = PATHIN(FOLDER, RUNRECNAME);
    // Without blocking (a FIFO in its place), never through a link (a copy outside the folder).
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    std::string why;
    if (fd < 0 && errno == ENOENT) return 0;
    if (fd < 0) {
        why = errno == ELOOP ? "a symbolic link, not the folder's own record" : std::strerror(errno);
    } else {
        struct stat st;
        // A record is a few kilobytes per degree; anything far larger is not one.
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            why = "not a regular file";
        } else if (st.st_size > (64 << 20)) {
            why = "larger than any record (" + std::to_string((long long)st.st_size) + " bytes)";
        } else {
            std::string text((size_t)st.st_size, '\0');
            size_t done = 0;
            int err = 0;
            while (done < text.size()) {
                const ssize_t got = read(fd, text.data() + done, text.size() - done);
                if (got < 0 && errno == EINTR) continue;
                if (got < 0) err = errno;
                if (got <= 0) break;
                done += (size_t)got;
            }
            // One byte more tells a record that grew while it was read.
            char more;
            if (err == 0 && done == text.size() && read(fd, &more, 1) > 0) done = text.size() + 1;
            if (err != 0)
                why = std::string("cannot read it: ") + std::strerror(err);
            else if (done != text.size())
                why = "it changed its size while it was read";
            else if (!PARSERUNREC(text, REC, why))
                why = "not a run record: " + why;
        }
        close(fd);
    }
    if (why.empty()) return 1;
    WHY = path + ": " + why;
    return -1;
}

bool READRUNREC(const std::string &FOLDER, TRUNREC &REC)
{
    std::string why;
    const int got = LOADRUNREC(FOLDER, REC, why);
    if (got >= 0) return got == 1;
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, why.c_str());
    std::_Exit(EXITBADARGS);
}

// With only the orders given, the line reads "no run record: assuming the orders given and the
// default cut".
std::string NORUNRECTEXT(bool ORDERSGIVEN, bool CUTGIVEN)
{
    std::string t = RUNRECREADS ? "no run record" : "this build reads no run record (built without nlohmann-json)";
    if (!ORDERSGIVEN && !CUTGIVEN) return t + ": assuming the default orders and cut";
    return t + ": assuming the " + (ORDERSGIVEN ? "orders given" : "default orders") + " and the " +
           (CUTGIVEN ? "cut given" : "default cut");
}

// Goes from cheap to costly: read the record, compare the options, then digest the files. ORDERS,
// CUT and CUTTEXT change only after all of it has passed; without a record they stay as the caller
// set them.
bool TOOLRUNREC(const std::string &FOLDER, bool ORDERSGIVEN, std::vector<TORDERITEM> &ORDERS, bool CUTGIVEN,
                long double &CUT, std::string &CUTTEXT, int THREADS)
{
    const char *tool = program_invocation_short_name;
    const std::string path = PATHIN(FOLDER, RUNRECNAME);
    TRUNREC R;
    if (!READRUNREC(FOLDER, R)) {
        std::fprintf(stderr, "%s: %s\n", tool, NORUNRECTEXT(ORDERSGIVEN, CUTGIVEN).c_str());
        return false;
    }
    std::vector<TORDERITEM> orders;
    long double cut = 0;
    std::string why;
    // The results are not tested because FROMJSON has already refused a record whose orders or cut
    // do not parse.
    PARSEORDERS(R.ORDERS, orders, why);
    PARSECUT(R.CUT, cut, why);
    std::vector<std::string> bad;
    // Two tables agree when they give every degree of the run the same order.
    bool same = true;
    // Compares the effect, not the text, so tables that differ only above the record's degree
    // agree.
    for (int n = 0; n <= R.DEGREE; ++n) same = same && ORDEROF(ORDERS, (uint8_t)n) == ORDEROF(orders, (uint8_t)n);
    if (ORDERSGIVEN && !same)
        bad.push_back("--orders " + ORDERSTEXT(ORDERS) + " disagrees with the orders " + R.ORDERS + " of " + path);
    // An exact comparison of the numbers, not of their spelling. Without CUTGIVEN the default in
    // CUT is not compared, and the record's cut simply replaces it.
    if (CUTGIVEN && CUT != cut)
        bad.push_back("--cut " + CUTTEXT + " disagrees with the cut " + R.CUT + " of " + path);
    // The files are read in full only when the options agree, since a disagreement already ends
    // the tool.
    if (bad.empty()) {
        bad = VERIFYRUNREC(FOLDER, R, THREADS);
        if (!bad.empty()) bad.push_back(SHOWVALUE(FOLDER) + " does not hold the run of its record " + RUNRECNAME);
    }
    if (!bad.empty()) {
        std::fflush(stdout);
        for (const std::string &b : bad) std::fprintf(stderr, "%s: %s\n", tool, b.c_str());
        std::_Exit(EXITBADARGS);
    }
    ORDERS = orders;
    CUT = cut;
    CUTTEXT = R.CUT;
    return true;
}
