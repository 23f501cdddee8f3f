// One series product on two series files: multfiles A.txt B.txt ORDER [RUNS [THREADS]]
// Reads A into ROWONE and B into ROWTWO, sets MAXSUM = ORDER, and times ROWTRENUL + MULTFORROW(1.0)
// RUNS times (default 7) on exactly THREADS threads (default 1); prints the result's term count and, per
// admissible pair (pairs whose total power of e, s, e', s' is at most ORDER, each counted once), the
// time of the first run (cold: the process's first touch of its tables) and the median of the others
// (warm), each beside the machine's limit (limitkernel.h) at the product's table size and the ratio.
// A table larger than its keys need (the one table is opened sparse) is compared at the lines its
// keys lie in too, the stricter limit: the kernel meets every slot of its table, a product only the
// slots of its keys.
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
#include "algebra/packslice.h"
#include "limitkernel.h"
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
    const double cold = t[0];
    std::vector<double> warm(t.begin() + (t.size() > 1 ? 1 : 0), t.end());
    std::sort(warm.begin(), warm.end());
    const double med = warm[warm.size() / 2];
    // The product's table: the one table, or the largest slice's, whose slots a walk meets at random.
    size_t slots = 0;
    for (const auto &s : SLICETABLES) slots = std::max(slots, (size_t)s->TABLE.MASK + 1);
    // The keys the product forms, before the cut: the same product once more, nothing cut.
    const long double cut = AMPLIM;
    AMPLIM = -1;
    dup2(null, 1);
    ROWTRENUL();
    MULTFORROW(1.0L);
    const size_t keys = (size_t)MECTRE;
    AMPLIM = cut;
    ROWTRENUL();
    MULTFORROW(1.0L);
    std::fflush(stdout);
    dup2(keep, 1);
    const double perpair = pairs > 0 ? 1e9 / (double)pairs : 0.0;
    std::printf("%d x %d terms at order %d on %d threads: %d terms; %lld admissible pairs; median %.3f ms of %d warm runs, "
                "%.1f ns a pair\n",
                MECONE, MECTWO, ORDER, THREADCOUNT, MECTRE, pairs, med * 1e3, (int)warm.size(), med * perpair);
    const auto compare = [&](const char *what, size_t n) {
        const double limit = LIMITNSPERPAIR(n);
        std::printf("  %s %zu kB: limit %.2f ns a pair; warm %.1f ns (%.2f x the limit), cold %.1f ns (%.2f x, first run "
                    "%.3f ms)\n",
                    what, n * sizeof(TLIMITSLOT) / 1024, limit, med * perpair, med * perpair / limit, cold * perpair,
                    cold * perpair / limit, cold * 1e3);
    };
    if (slots == 0 || PACKEDREFUSED > 0) {
        std::printf("  not the packed product: no limit to compare with\n");
    } else {
        compare("table", slots);
        // A line (two slots) a key.
        const size_t lines = LIMITSLOTSFOR(2 * keys * sizeof(TLIMITSLOT));
        if (lines < slots) compare("its keys' lines", lines);
    }
    THREADSSTOP();
    FREEROWMEM();
    return 0;
}
