// The shape of a run's folder and files.
#include "check/unshape.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>

#include "options/unoption.h"
#include "record/unfolder.h"
#include "text/ungetida.h"
#include "text/untxtbyt.h"
#include "text/unsername.h"

bool FINDFILES(const std::string &DIR, std::vector<TCHKFILE> &FILES, std::string &WHY)
{
    // Cleared before the folder is opened, so a failed call leaves an empty list and not the files
    // of an earlier one.
    FILES.clear();
    std::error_code ec;
    std::filesystem::directory_iterator it(DIR, ec);
    if (ec) {
        WHY = "cannot read the folder '" + DIR + "': " + ec.message();
        return false;
    }
    for (const auto &d : it) {
        const std::string name = d.path().filename().string();
        TCHKFILE f;
        // The name test also fills PREFIX and N; an entry that fails it is skipped without a word.
        if (!BOOSERIESNAME(name, f.PREFIX, f.N)) continue;
        f.NAME = name;
        f.PATH = d.path().string();
        FILES.push_back(f);
    }
    auto rank = [](const std::string &p) { return p == "pec" ? 0 : p == "pol" ? 1 : 2; };
    // A directory is listed in no fixed order; sorting turns puf00, pec01, pec00 into pec00,
    // pec01, puf00.
    std::sort(FILES.begin(), FILES.end(), [&](const TCHKFILE &a, const TCHKFILE &b) {
        return rank(a.PREFIX) != rank(b.PREFIX) ? rank(a.PREFIX) < rank(b.PREFIX) : a.N < b.N;
    });
    return true;
}

bool READHEADTEXT(TCHKFILE &F, const char *DATA, size_t SIZE, std::string &WHY)
{
    const std::string_view text(DATA, SIZE);
    const size_t e1 = text.find('\n');
    if (e1 == std::string_view::npos || e1 + 1 >= text.size()) {
        WHY = F.PATH + ": cannot read its head lines";
        return false;
    }
    std::string l1(text.substr(0, e1));
    if (!l1.empty() && l1.back() == '\r') l1.pop_back();
    F.STAMP = LINESTAMP(l1);
    if (F.STAMP < 0) {
        WHY = F.PATH + " line 1: " + SHOWVALUE(l1) + " is not the stamp DD.MM.YYYY  HHhMMmSSs and a formula";
        return false;
    }
    long long count = 0, order = 0;
    // The range is tested while the order is still a long long, so the narrowing to int below
    // cannot change it.
    if (!COUNTLINE(text, count, order) || order < 0 || order > 127) {
        WHY = F.PATH + " line 2: no order after the count";
        return false;
    }
    F.ORDER = (int)order;
    return true;
}

bool READHEAD(TCHKFILE &F, std::string &WHY)
{
    size_t size = 0;
    const char *data = REATXTBYTES(F.PATH, size);
    return READHEADTEXT(F, data, size, WHY);
}

std::vector<std::string> MIXEDRUNS(const std::vector<TCHKFILE> &FILES)
{
    std::vector<TFOLDERFILE> files;
    // Uses the STAMP of each file, which stays -1 until its head lines are read.
    for (const TCHKFILE &f : FILES) files.push_back({f.NAME, f.PREFIX, f.N, f.STAMP});
    return MIXEDSTAMPS(files);
}

bool BOOCUTPRODUCT(const std::string &S, int n)
{
    return n > 0 || S == "puf";
}

std::string CUTFAULT(const std::string &S, int n, const TROWVAR *T, int32_t M, long double CUT)
{
    if (!BOOCUTPRODUCT(S, n)) return "";
    int32_t count = 0, first = -1;
    // The size counts, not the sign, and equality is a fault too: with 0.5, -1e-10, 2e-10 and a
    // cut of 1e-9, count is 2 and first is 1, reported as term 2.
    for (int32_t k = 0; k < M; ++k)
        if (std::fabs(T[k].AMP) <= CUT) {
            if (first < 0) first = k;
            ++count;
        }
    // Must come before the message, which reads T[first]: first is still -1 here, also when M is
    // 0.
    if (count == 0) return "";
    char b[256];
    std::snprintf(b, sizeof b,
                  "%d amplitude%s at or below the cut %.3Lg (the first %.3Le, term %d), which the product that "
                  "made the file removes: the run used a smaller cut (give the run's cut with --cut)",
                  (int)count, count == 1 ? "" : "s", CUT, T[first].AMP, (int)first + 1);
    return b;
}
