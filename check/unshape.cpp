// The shape of a run's folder and files.
#include "check/unshape.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>

#include "text/unrowtxt.h"

bool FINDFILES(const std::string &DIR, std::vector<TCHKFILE> &FILES, std::string &WHY)
{
    FILES.clear();
    std::error_code ec;
    std::filesystem::directory_iterator it(DIR, ec);
    if (ec) {
        WHY = "cannot read the folder '" + DIR + "': " + ec.message();
        return false;
    }
    for (const auto &d : it) {
        std::string name = d.path().filename().string();
        for (const char *p : {"pec", "pol", "puf"}) {
            if (name.size() < 9 || name.size() > 10 || name.compare(0, 3, p) != 0) continue;
            if (name.compare(name.size() - 4, 4, ".txt") != 0) continue;
            std::string digits = name.substr(3, name.size() - 7);
            if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
            int n = std::stoi(digits);
            // The writer's names: two digits below 100, three from 100 to 255.
            if ((digits.size() == 3) != (n >= 100) || n > 255) continue;
            TCHKFILE f;
            f.PREFIX = p;
            f.NAME = name;
            f.PATH = d.path().string();
            f.N = n;
            FILES.push_back(f);
        }
    }
    auto rank = [](const std::string &p) { return p == "pec" ? 0 : p == "pol" ? 1 : 2; };
    std::sort(FILES.begin(), FILES.end(), [&](const TCHKFILE &a, const TCHKFILE &b) {
        return rank(a.PREFIX) != rank(b.PREFIX) ? rank(a.PREFIX) < rank(b.PREFIX) : a.N < b.N;
    });
    return true;
}

long long STAMPKEY(const std::string &L)
{
    // "  DD.MM.YYYY  hhhMMmSSs": digits at fixed places.
    static const char PATTERN[] = "  99.99.9999  99h99m99s";
    if (L.size() < sizeof PATTERN - 1) return -1;
    for (size_t i = 0; i + 1 < sizeof PATTERN; ++i) {
        const char c = L[i], p = PATTERN[i];
        if (p == '9' ? !std::isdigit((unsigned char)c) : c != p) return -1;
    }
    auto num = [&](size_t at, size_t len) { return std::stoll(L.substr(at, len)); };
    return ((((num(8, 4) * 100 + num(5, 2)) * 100 + num(2, 2)) * 100 + num(14, 2)) * 100 + num(17, 2)) * 100 +
           num(20, 2);
}

bool READHEADTEXT(TCHKFILE &F, const char *DATA, size_t SIZE, std::string &WHY)
{
    const std::string_view text(DATA, SIZE);
    const size_t e1 = text.find('\n');
    const size_t e2 = e1 == std::string_view::npos ? e1 : text.find('\n', e1 + 1);
    if (e1 == std::string_view::npos || e1 + 1 >= text.size()) {
        WHY = F.PATH + ": cannot read its head lines";
        return false;
    }
    const std::string l1(text.substr(0, e1));
    const std::string l2(text.substr(e1 + 1, e2 == std::string_view::npos ? std::string_view::npos : e2 - e1 - 1));
    // Line 1 holds two blanks, then the stamp, which begins with two blanks itself.
    F.STAMP = l1.size() >= 2 ? STAMPKEY(l1.substr(2)) : -1;
    long long count = 0, order = 0;
    int used = 0;
    if (std::sscanf(l2.c_str(), "%lld %lld%n", &count, &order, &used) != 2 || order < 0 || order > 127) {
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
    std::vector<std::string> found;
    long long first = -1;
    for (const TCHKFILE &f : FILES)
        if (f.PREFIX == "pec" && f.N == 0) first = f.STAMP;
    if (first >= 0)
        for (const TCHKFILE &f : FILES)
            if (f.STAMP >= 0 && f.STAMP < first)
                found.push_back(f.NAME + " is stamped before pec00.txt: it is left from an earlier run");
    std::map<std::string, std::set<int>> degrees;
    for (const TCHKFILE &f : FILES) degrees[f.PREFIX].insert(f.N);
    for (const auto &[p, ns] : degrees) {
        const int top = *ns.rbegin();
        char last[16];
        std::snprintf(last, sizeof last, "%s%02d.txt", p.c_str(), top);
        for (int n = 0; n < top; ++n)
            if (!ns.count(n)) {
                char name[16];
                std::snprintf(name, sizeof name, "%s%02d.txt", p.c_str(), n);
                found.push_back(std::string(name) + " is missing below " + last + ": the degrees of " + p +
                                " have a gap");
            }
    }
    return found;
}
