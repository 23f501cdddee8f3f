// The structural checks of a series file's terms.
#include "text/unrowkey.h"

#include <set>

// Walks the terms in file order and returns the words of the first fault met, or an empty string
// when all M terms pass, M = 0 included.
std::string KEYFAULT(const std::string &S, int n, int N, const TROWVAR *T, int32_t M)
{
    const int wanta = S == "pol" ? 0 : n, wantap = S == "pol" ? 0 : -(n + 1);
    std::set<std::string> keys;
    for (int32_t k = 0; k < M; ++k) {
        const TROWVAR &X = T[k];
        const std::string at = "term " + std::to_string(k + 1) + " (line " + std::to_string(k + 4) + "): ";
        if (X.FCS != 'C' && X.FCS != 'S') return at + "type '" + std::string(1, X.FCS) + "', not C or S";
        int p = 0;
        for (int i = 1; i <= 4; ++i) {
            if (X.MEC[i] < 0) return at + "a negative power of e, s, e' or s'";
            p += X.MEC[i];
        }
        if (p > N) return at + "total power " + std::to_string(p) + " above the order " + std::to_string(N);
        if (X.MEC[5] != wanta || X.MEC[6] != wantap)
            return at + "powers of a and a' " + std::to_string(X.MEC[5]) + " and " + std::to_string(X.MEC[6]) +
                   ", not " + std::to_string(wanta) + " and " + std::to_string(wantap);
        // Zeros are skipped: 0, 1, -2 passes, 0, -1, 2 does not, all zeros pass. One argument and
        // its negation thus cannot stand as two different keys in the set below.
        for (int j = 1; j <= 6; ++j) {
            if (X.MAR[j] > 0) break;
            if (X.MAR[j] < 0) return at + "not in canonical form (its first non-zero multiplier is negative)";
        }
        std::string key(1, X.FCS);
        key.append((const char *)X.MEC.V, NUMSEL);
        key.append((const char *)X.MAR.V, MAXARG);
        if (!keys.insert(key).second) return at + "its key occurs twice";
    }
    return "";
}
