// A folder holds one run: stale files removed before a run, the rule of one run for the tools.
#include "record/unfolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "record/unrectyp.h"
#include "runtime/unfaults.h"
#include "text/ungetida.h"
#include "text/unheld.h"
#include "text/unsername.h"

namespace {

// Looks after the rule that a folder holds the series files of one run. The names of a folder are
// read whole and sorted, and both the listing of series files with their stamps and the removal of
// stale ones work from that list. The listing is then judged without touching the disk again: once
// for stamps and degrees that do not fit together, once for missing puf files. The clearing
// belongs before a run writes, since it goes by names and degrees and not by stamps.
std::vector<std::string> NAMESIN(const std::string &FOLDER)
{
    std::vector<std::string> names;
    // A folder that cannot be opened gives the same empty list as an empty one.
    if (::DIR *d = opendir(FOLDER.empty() ? "." : FOLDER.c_str())) {
        while (const dirent *e = readdir(d)) names.push_back(e->d_name);
        closedir(d);
    }
    // readdir promises no order; sorting keeps the lists and messages built from these names the
    // same from call to call.
    std::sort(names.begin(), names.end());
    return names;
}

// Line 1 of a file, read without blocking and from a regular file of the folder only (no link);
// "" when there is none.
std::string FIRSTLINE(const std::string &PATH)
{
    const int fd = open(PATH.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return "";
    struct stat st;
    std::string t;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char b[256];
        // One read of at most 256 bytes: a first line whose end lies beyond them counts as no
        // line.
        const ssize_t got = read(fd, b, sizeof b);
        if (got > 0) t.assign(b, (size_t)got);
    }
    close(fd);
    const size_t end = t.find_first_of("\r\n");
    return end == std::string::npos ? "" : t.substr(0, end);
}

} // namespace

std::vector<TFOLDERFILE> FOLDERFILES(const std::string &DIR)
{
    std::vector<TFOLDERFILE> files;
    for (const std::string &n : NAMESIN(DIR)) {
        TFOLDERFILE f;
        if (!BOOSERIESNAME(n, f.KIND, f.DEGREE)) continue;
        f.NAME = n;
        // An unreadable file gives an empty line here and stays in the list, so its degree still
        // counts in the checks for gaps.
        f.STAMP = LINESTAMP(FIRSTLINE(PATHIN(DIR, n)));
        files.push_back(f);
    }
    return files;
}

std::vector<std::string> MIXEDSTAMPS(const std::vector<TFOLDERFILE> &FILES)
{
    std::vector<std::string> found;
    // Stays -1 when pec00.txt is absent or unstamped, and the comparison of stamps is then
    // skipped. With pec00 at 100, a file at 90 is reported; one at 100 or without a stamp is not.
    long long first = -1;
    for (const TFOLDERFILE &f : FILES)
        if (f.KIND == "pec" && f.DEGREE == 0) first = f.STAMP;
    if (first >= 0)
        for (const TFOLDERFILE &f : FILES)
            if (f.STAMP >= 0 && f.STAMP < first)
                found.push_back(f.NAME + " is stamped before pec00.txt: it is left from an earlier run");
    std::map<std::string, std::set<int>> degrees;
    for (const TFOLDERFILE &f : FILES) degrees[f.KIND].insert(f.DEGREE);
    for (const auto &[kind, ns] : degrees) {
        // Degrees 0, 1 and 3 of a kind give top 3, and degree 2 is reported. Files missing above
        // the highest degree cannot be noticed here.
        const int top = *ns.rbegin();
        char last[16];
        std::snprintf(last, sizeof last, "%s%02d.txt", kind.c_str(), top);
        for (int n = 0; n < top; ++n)
            if (!ns.count(n)) {
                char name[16];
                std::snprintf(name, sizeof name, "%s%02d.txt", kind.c_str(), n);
                found.push_back(std::string(name) + " is missing below " + last + ": the degrees of " + kind +
                                " have a gap");
            }
    }
    return found;
}

std::string STOPPEDRUN(const std::vector<TFOLDERFILE> &FILES)
{
    int pec = -1, pol = -1;
    std::set<int> puf;
    for (const TFOLDERFILE &f : FILES) {
        if (f.KIND == "pec") pec = std::max(pec, f.DEGREE);
        if (f.KIND == "pol") pol = std::max(pol, f.DEGREE);
        if (f.KIND == "puf") puf.insert(f.DEGREE);
    }
    // A run of degree 0 writes cos H as pol01 and no puf01.
    if (pol == 1 && pec <= 0) pol = pec;
    // Files of one kind alone (a hand-made pec file to check) are no run's stopped output.
    if (puf.empty() && (pec < 0 || pol < 0)) return "";
    // The larger of the two, so a run stopped between the pec and the pol file of a degree still
    // misses that degree's puf file.
    const int top = std::max(pec, pol);
    std::string missing;
    int count = 0;
    for (int n = 0; n <= top; ++n)
        if (!puf.count(n)) {
            char name[32];
            std::snprintf(name, sizeof name, "puf%02d.txt", n);
            // Counts every missing file but names the first three: with pec up to 5 and puf00
            // alone, puf01 to puf03 are named and ", ..." stands for the other two.
            if (count++ < 3) missing += (missing.empty() ? "" : ", ") + std::string(name);
        }
    if (count == 0) return "";
    char tail[64];
    std::snprintf(tail, sizeof tail, "%s missing below degree %d of its pec and pol files", count > 3 ? ", ..." : "", top);
    return missing + tail;
}

bool HOLDTOREAD(const std::string &DIR)
{
    std::string why;
    // Only the result 1 refuses the folder; the reason in why is dropped.
    return LOCKFOLDER(DIR, why, true) != 1;
}

std::vector<std::string> CLEARSTALE(const std::string &DIR, int M)
{
    std::vector<std::string> removed;
    for (const std::string &n : NAMESIN(DIR)) {
        std::string kind;
        int degree = 0;
        // A series file's temporary name is left only by a run stopped while it wrote that file.
        const bool temp = n.size() > 4 && n.compare(n.size() - 4, 4, ".tmp") == 0 &&
                          BOOSERIESNAME(n.substr(0, n.size() - 4), kind, degree);
        // With M = 3, pec04.txt goes and pec03.txt stays to be overwritten, while pec03.txt.tmp
        // goes whatever its degree.
        const bool stale = n == RUNRECNAME || n == std::string(RUNRECNAME) + ".tmp" || temp ||
                           (BOOSERIESNAME(n, kind, degree) && degree > M && !(M == 0 && kind == "pol" && degree == 1));
        if (!stale) continue;
        // A file that has vanished since the listing is no fault, and its name is still returned.
        if (unlink(PATHIN(DIR, n).c_str()) != 0 && errno != ENOENT)
            FAULT("CLEARSTALE", "cannot remove " + PATHIN(DIR, n) + " of an earlier run: " + std::strerror(errno));
        removed.push_back(n);
    }
    return removed;
}
