// The shape of a run's folder and files.
#include "check/unshape.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string_view>

#include "options/unoption.h"
#include "record/unfolder.h"
#include "text/ungetida.h"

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

bool READHEAD(TCHKFILE &F, std::string &WHY)
{
    std::ifstream in(F.PATH, std::ios::binary);
    std::string l1, l2;
    if (!in || !std::getline(in, l1) || !std::getline(in, l2)) {
        WHY = F.PATH + ": cannot read its head lines";
        return false;
    }
    if (!l1.empty() && l1.back() == '\r') l1.pop_back();
    F.STAMP = LINESTAMP(l1);
    if (F.STAMP < 0) {
        WHY = F.PATH + " line 1: " + SHOWVALUE(l1) + " is not the stamp DD.MM.YYYY  HHhMMmSSs and a formula";
        return false;
    }
    long long count = 0, order = 0;
    int used = 0;
    if (std::sscanf(l2.c_str(), "%lld %lld%n", &count, &order, &used) != 2 || order < 0 || order > 127) {
        WHY = F.PATH + " line 2: no order after the count";
        return false;
    }
    F.ORDER = (int)order;
    return true;
}

std::string KEYFAULT(const std::string &S, int n, int N, const TROWVAR *T, int32_t M)
{
    // The first term that repeats an earlier key, by sorting the keys with their places: a key equal
    // to the one before it in that order repeats an earlier term. The other faults are met
    // term by term; whichever comes first in the file is named. No text is made unless there is one.
    struct TKEYAT {
        uint64_t HI, LO;
        int32_t K;
    };
    std::vector<TKEYAT> keys((size_t)M);
    for (int32_t k = 0; k < M; ++k) {
        const TROWVAR &X = T[k];
        uint64_t hi = (uint8_t)X.FCS, lo = 0;
        for (int i = 0; i < NUMSEL; ++i) hi = hi << 8 | (uint8_t)X.MEC.V[i];
        for (int i = 0; i < MAXARG; ++i) lo = lo << 8 | (uint8_t)X.MAR.V[i];
        keys[(size_t)k] = {hi, lo, k};
    }
    std::sort(keys.begin(), keys.end(), [](const TKEYAT &a, const TKEYAT &b) {
        return a.HI != b.HI ? a.HI < b.HI : a.LO != b.LO ? a.LO < b.LO : a.K < b.K;
    });
    int32_t twice = M;
    for (size_t i = 1; i < keys.size(); ++i)
        if (keys[i].HI == keys[i - 1].HI && keys[i].LO == keys[i - 1].LO) twice = std::min(twice, keys[i].K);
    const int wanta = S == "pol" ? 0 : n, wantap = S == "pol" ? 0 : -(n + 1);
    for (int32_t k = 0; k < M; ++k) {
        const TROWVAR &X = T[k];
        const auto at = [&] { return "term " + std::to_string(k + 1) + " (line " + std::to_string(k + 4) + "): "; };
        if (X.FCS != 'C' && X.FCS != 'S') return at() + "type '" + std::string(1, X.FCS) + "', not C or S";
        int p = 0;
        for (int i = 1; i <= 4; ++i) {
            if (X.MEC[i] < 0) return at() + "a negative power of e, s, e' or s'";
            p += X.MEC[i];
        }
        if (p > N) return at() + "total power " + std::to_string(p) + " above the order " + std::to_string(N);
        if (X.MEC[5] != wanta || X.MEC[6] != wantap)
            return at() + "powers of a and a' " + std::to_string(X.MEC[5]) + " and " + std::to_string(X.MEC[6]) +
                   ", not " + std::to_string(wanta) + " and " + std::to_string(wantap);
        for (int j = 1; j <= 6; ++j) {
            if (X.MAR[j] > 0) break;
            if (X.MAR[j] < 0) return at() + "not in canonical form (its first non-zero multiplier is negative)";
        }
        if (k == twice) return at() + "its key occurs twice";
    }
    return "";
}

std::vector<std::string> MIXEDRUNS(const std::vector<TCHKFILE> &FILES)
{
    std::vector<TFOLDERFILE> files;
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
    for (int32_t k = 0; k < M; ++k)
        if (std::fabs(T[k].AMP) <= CUT) {
            if (first < 0) first = k;
            ++count;
        }
    if (count == 0) return "";
    char b[256];
    std::snprintf(b, sizeof b,
                  "%d amplitude%s at or below the cut %.3Lg (the first %.3Le, term %d), which the product that "
                  "made the file removes: the run used a smaller cut (give the run's cut with --cut)",
                  (int)count, count == 1 ? "" : "s", CUT, T[first].AMP, (int)first + 1);
    return b;
}
