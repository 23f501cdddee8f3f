// The packed product's driver: which walk a product takes (one table, by slice, or spread), then
// which write.
#include "algebra/packmul.h"

#include <algorithm>
#include <memory>

#include "algebra/packmerge.h"
#include "algebra/packslice.h"
#include "algebra/packspread.h"
#include "algebra/packwalk.h"
#include "runtime/unthreads.h"
#include "store/unallvar.h"

int PACKEDOWNERS(int64_t PAIRS, bool SPREAD)
{
    const int64_t each = std::max<int64_t>(SPREAD ? SPREADOWNERPAIRS : OWNERPAIRS, 1);
    return (int)std::clamp<int64_t>(PAIRS / each, 1, THREADSNOW());
}

void PACKEDMULTIPLY(const TPACKMUL &S, TPROGRESS &PROGRESS)
{
    const bool spread = MECONE > 0 && S.PAIRS / MECONE < SPREADPAIRSPERTERM;
    const int n = PACKEDOWNERS(S.PAIRS, spread);
    if (SLICETABLES.empty()) SLICETABLES.push_back(std::make_unique<TSLICE>());
    TWALK walk;
    walk.S = &S;
    walk.BASE = MECTRE;
    walk.PROGRESS = &PROGRESS;
    for (const auto &s : SLICETABLES) s->NEWKEYS.store(0, std::memory_order_relaxed);
    // PAIRS < K * MECONE as PAIRS / MECONE < K (the same for whole numbers), which cannot overflow when
    // a test sets K to its largest value.
    if (n == 1 && (S.PAIRS < SLICEDFROM || (MECONE > 0 && S.PAIRS / MECONE < SLICEDPAIRSPERTERM))) {
        LAYLISTS(WHOLELISTS, S, 1, nullptr);
        SERIALWALK(walk);
        WRITEONETABLE();
        return;
    }
    if (spread) {
        SPREADWALK(walk, n);
    } else {
        PREPARESLICES(S);
        RUNTASKS(n, WALKTASK, &walk);
    }
    MERGESLICES(n);
}
