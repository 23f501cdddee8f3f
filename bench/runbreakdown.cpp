// Time of the complete run by stage and by kind of work. Runs the three stages as the run sequence
// does, in a scratch folder and with standard output silenced, then times the resets, the file writes
// and the file reads alone, as many of each as the run makes; the products are the rest.
// Usage: runbreakdown [RUNS]   (default 5; the median of each figure is printed)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "elliptic/uneccfun.h"
#include "legendre/unlegfun.h"
#include "run/UnLegMul.h"
#include "store/unallvar.h"
#include "runtime/unfaults.h"
#include "store/ungetmem.h"
#include "store/unrowini.h"
#include "store/unrowpow.h"
#include "text/unrowtxt.h"

namespace {

// The run's own counts: ROWNULLO at the start of the eccentricity and Legendre stages; ROWTRENUL
// once in the first ratio series, 27 times in the eccentricity loop, six times for the direction
// cosines and once for cos H, once after P_0, and 28 times in the product stage; 84 files written,
// 28 "pol" and 28 "pec" read back.
constexpr int NROWNULLO = 2, NROWTRENUL = 1 + 27 + 6 + 1 + 1 + 28, NREADPREFIX = 2;
const char *const PREFIXES[3] = {"pec", "pol", "puf"};

double SECONDS(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

template <class F>
double TIMED(F f)
{
    auto a = std::chrono::steady_clock::now();
    f();
    return SECONDS(a, std::chrono::steady_clock::now());
}

double MEDIAN(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    const int RUNS = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    INSTALLFAULTS();
    std::string tmpl = (std::filesystem::temp_directory_path() / "disturb-bench-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) return 1;
    const std::string old = std::filesystem::current_path().string();
    std::filesystem::current_path(tmpl);
    std::fflush(stdout);
    const int keep = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);

    GETROWMEM();
    std::vector<double> ecc, leg, sum, total, resets, writes, reads;
    for (int run = 0; run < RUNS; ++run) {
        RECNULLO();
        AMPLIM = 1e-9L;
        MAXSUM = TOGETMAXSUM(0);
        ecc.push_back(TIMED([] { FORECCFUN(27); }));
        leg.push_back(TIMED([] { FORLEGFUN(27); }));
        sum.push_back(TIMED([] { SUMSINGLE(27); }));
        total.push_back(ecc.back() + leg.back() + sum.back());
        resets.push_back(TIMED([] {
            for (int k = 0; k < NROWNULLO; ++k) ROWNULLO();
            for (int k = 0; k < NROWTRENUL; ++k) ROWTRENUL();
        }));
        // Each file read back into ROWTRE, then written again: only the writes are timed.
        double w = 0;
        for (const char *p : PREFIXES)
            for (int n = 0; n <= 27; ++n) {
                REATXTONE((uint8_t)n, p, MECTRE, ROWTRE);
                w += TIMED([&] { WRTTXTONE((uint8_t)n, p, MECTRE, ROWTRE); });
            }
        writes.push_back(w);
        reads.push_back(TIMED([] {
            for (int k = 0; k < NREADPREFIX; ++k)
                for (int n = 0; n <= 27; ++n) REATXTONE((uint8_t)n, PREFIXES[k], MECONE, ROWONE);
        }));
    }
    FREEROWMEM();

    std::fflush(stdout);
    dup2(keep, 1);
    std::filesystem::current_path(old);
    std::filesystem::remove_all(tmpl);
    const double T = MEDIAN(total), R = MEDIAN(resets), W = MEDIAN(writes), D = MEDIAN(reads);
    std::printf("median of %d runs, seconds\n", RUNS);
    std::printf("  eccentricity stage  %8.4f\n", MEDIAN(ecc));
    std::printf("  Legendre stage      %8.4f\n", MEDIAN(leg));
    std::printf("  product stage       %8.4f\n", MEDIAN(sum));
    std::printf("  all three           %8.4f\n", T);
    std::printf("  resets   (%d ROWNULLO, %d ROWTRENUL)  %8.4f\n", NROWNULLO, NROWTRENUL, R);
    std::printf("  writing  (84 WRTTXTONE)              %8.4f\n", W);
    std::printf("  reading  (56 REATXTONE)              %8.4f\n", D);
    std::printf("  products and the rest                %8.4f\n", T - R - W - D);
    return 0;
}
