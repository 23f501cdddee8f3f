// One series product on two series files: multfiles A.txt B.txt ORDER [RUNS [THREADS]]
// Reads A into ROWONE and B into ROWTWO, sets MAXSUM = ORDER, and times ROWTRENUL + MULTFORROW(1.0)
// RUNS times (default 7) on exactly THREADS threads (default 1); prints the result's term count, the median
// time and the time per admissible pair (pairs whose total power of e, s, e', s' is at most ORDER,
// each counted once).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "algebra/UnRowMul.h"
#include "algebra/packmul.h"
#include "store/unallvar.h"
#include "runtime/unfaults.h"
#include "store/ungetmem.h"
#include "store/unrowini.h"
#include "runtime/unthreads.h"
#include "text/unrowtxt.h"

int main(int argc, char **argv)
{
    if (argc < 4 || argc > 6) {
        std::fprintf(stderr, "usage: multfiles A.txt B.txt ORDER [RUNS [THREADS]]\n");
        return 2;
    }
    const int ORDER = std::atoi(argv[3]);
    const int RUNS = argc > 4 ? std::max(1, std::atoi(argv[4])) : 7;
    THREADCOUNT = argc > 5 ? std::max(1, std::atoi(argv[5])) : 1;
    // Exactly THREADS threads, whatever the product's size, for the curve of the speed-up.
    OWNERPAIRS = 1;
    SPREADOWNERPAIRS = 1;
    INSTALLFAULTS();
    GETROWMEM();
    RECNULLO();
    AMPLIM = 1e-9L;
    ROWNULLO();
    REATXTFILE(argv[1], MECONE, ROWONE);
    REATXTFILE(argv[2], MECTWO, ROWTWO);
    MAXSUM = (int8_t)std::clamp(ORDER, -128, 127);

    // Pairs within the order, counted by the total power of each factor.
    long long byone[256] = {}, bytwo[256] = {};
    auto power = [](const TROWVAR &T) { return std::clamp(TOTALPOWER(T), 0, 255); };
    for (int32_t m = 1; m <= MECONE; ++m) byone[power(ROWONE[m])]++;
    for (int32_t m = 1; m <= MECTWO; ++m) bytwo[power(ROWTWO[m])]++;
    long long pairs = 0;
    for (int p = 0; p < 256; ++p)
        for (int q = 0; p + q <= ORDER && q < 256; ++q) pairs += byone[p] * bytwo[q];

    std::fflush(stdout);
    const int keep = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    std::vector<double> t;
    for (int r = 0; r < RUNS; ++r) {
        auto a = std::chrono::steady_clock::now();
        ROWTRENUL();
        MULTFORROW(1.0L);
        t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
    }
    std::fflush(stdout);
    dup2(keep, 1);
    std::sort(t.begin(), t.end());
    const double med = t[t.size() / 2];
    std::printf("%d x %d terms at order %d on %d threads: %d terms; median %.3f ms of %d runs; %lld admissible pairs, "
                "%.1f ns a pair\n",
                MECONE, MECTWO, ORDER, THREADCOUNT, MECTRE, med * 1e3, RUNS, pairs, pairs > 0 ? med * 1e9 / pairs : 0.0);
    THREADSSTOP();
    FREEROWMEM();
    return 0;
}
