// An index over the term keys of ROWTRE, alive only inside one series product.
#include "algebra/keyindex.h"

#include <vector>

#include "store/unallvar.h"
#include "store/unfaults.h"

TKEYSLOT *KEYSLOTS = nullptr;
uint32_t KEYMASK = 0;

namespace {

std::vector<TKEYSLOT> SLOTS;
int32_t USED = 0;
// The slot of each position of ROWTRE, -1 for a position whose key stands earlier too.
std::vector<int32_t> SLOTOF;
bool LIVE = false;

void CLEARTABLE(uint32_t size)
{
    SLOTS.assign(size, TKEYSLOT{0, 0, 0.0L});
    KEYSLOTS = SLOTS.data();
    KEYMASK = size - 1;
    USED = 0;
}

// Keeps the load at one half at most; rehashing moves keys and amplitudes, it adds nothing.
void GROWIFFULL()
{
    if ((uint64_t)USED * 2 <= (uint64_t)KEYMASK + 1) return;
    std::vector<TKEYSLOT> old;
    old.swap(SLOTS);
    CLEARTABLE((uint32_t)old.size() * 2);
    for (int32_t k = 1; k <= MECTRE; ++k) {
        if (SLOTOF[k] < 0) continue;
        const TKEYSLOT &o = old[SLOTOF[k]];
        uint32_t i = KEYFINDSLOT(o.A, o.B);
        SLOTS[i] = o;
        SLOTOF[k] = (int32_t)i;
        ++USED;
    }
}

} // namespace

void KEYINDEXAPPEND(uint32_t I, uint64_t A, uint64_t B, long double AMP)
{
    if (MECTRE >= MAXARR) return;
    MECTRE = MECTRE + 1;
    ROWTRE[MECTRE] = TERMOFKEY(TKEYWORDS{A, B & ~KEYINUSE}, AMP);
    SLOTS[I] = TKEYSLOT{A, B, AMP};
    SLOTOF[MECTRE] = (int32_t)I;
    ++USED;
    GROWIFFULL();
}

void KEYINDEXBUILD()
{
    uint32_t size = 4096;
    while (size < 2u * (uint32_t)MECTRE + 2) size *= 2;
    CLEARTABLE(size);
    SLOTOF.resize(MAXARR + 1);
    for (int32_t k = 1; k <= MECTRE; ++k) {
        const TROWVAR &T = ROWTRE[k];
        TKEYWORDS key = KEYWORDS(T);
        key.B |= KEYINUSE;
        uint32_t i = KEYFINDSLOT(key.A, key.B);
        if (SLOTS[i].B != 0) {
            SLOTOF[k] = -1;
            continue;
        }
        SLOTS[i] = TKEYSLOT{key.A, key.B, T.AMP};
        SLOTOF[k] = (int32_t)i;
        ++USED;
    }
    GROWIFFULL();
    LIVE = true;
}

void KEYINDEXDROP()
{
    if (!LIVE) return;
    for (int32_t k = 1; k <= MECTRE; ++k)
        if (SLOTOF[k] >= 0) ROWTRE[k].AMP = SLOTS[SLOTOF[k]].AMP;
    LIVE = false;
}

bool KEYINDEXLIVE()
{
    return LIVE;
}

void KEYINDEXACCUMULATE(const TKEYWORDS &K, long double AMP)
{
    const uint64_t B = K.B | KEYINUSE;
    KEYINDEXAPPLY(K.A, B, KEYHASH(K.A, B), AMP);
}
