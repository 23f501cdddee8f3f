// The structural checks of a series file's terms.
#include "check/unkeys.h"

#include <algorithm>
#include <vector>

#include "store/unallcon.h"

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
