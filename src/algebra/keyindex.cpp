// An index over the term keys of ROWTRE, alive only inside one series product.
#include "algebra/keyindex.h"

#include <cstring>
#include <vector>

#include "store/unallvar.h"
#include "store/unfaults.h"

namespace {

// Marks a slot in use: byte 7 of a key's B word, which no key byte uses.
constexpr uint64_t INUSE = 1ull << 56;

// While the index lives, the amplitude of an indexed term is summed here, in the slot that its key
// probes anyway, and written back to ROWTRE when the index is dropped: the same additions in the same
// order as on ROWTRE itself, with one memory access a term instead of two.
struct TSLOT {
    uint64_t A, B;
    long double AMP;
};

std::vector<TSLOT> SLOTS;
uint32_t MASK = 0;
int32_t USED = 0;
// The slot of each position of ROWTRE, -1 for a position whose key stands earlier too.
std::vector<int32_t> SLOTOF;
bool LIVE = false;

// The slot holding the key, or the free slot where it belongs (linear probing).
inline uint32_t FINDSLOT(uint64_t A, uint64_t B)
{
    uint64_t h = (A ^ (B * 0x9E3779B97F4A7C15ull)) * 0xD6E8FEB86659FD93ull;
    uint32_t i = (uint32_t)(h >> 32) & MASK;
    for (;;) {
        const TSLOT &s = SLOTS[i];
        if (s.B == 0 || (s.A == A && s.B == B)) return i;
        i = (i + 1) & MASK;
    }
}

void CLEARTABLE(uint32_t size)
{
    SLOTS.assign(size, TSLOT{0, 0, 0.0L});
    MASK = size - 1;
    USED = 0;
}

// Keeps the load at one half at most; rehashing moves keys and amplitudes, it adds nothing.
void GROWIFFULL()
{
    if ((uint64_t)USED * 2 <= (uint64_t)MASK + 1) return;
    std::vector<TSLOT> old;
    old.swap(SLOTS);
    CLEARTABLE((uint32_t)old.size() * 2);
    for (int32_t k = 1; k <= MECTRE; ++k) {
        if (SLOTOF[k] < 0) continue;
        const TSLOT &o = old[SLOTOF[k]];
        uint32_t i = FINDSLOT(o.A, o.B);
        SLOTS[i] = o;
        SLOTOF[k] = (int32_t)i;
        ++USED;
    }
}

} // namespace

void KEYINDEXBUILD()
{
    uint32_t size = 4096;
    while (size < 2u * (uint32_t)MECTRE + 2) size *= 2;
    CLEARTABLE(size);
    SLOTOF.resize(MAXARR + 1);
    for (int32_t k = 1; k <= MECTRE; ++k) {
        const TROWVAR &T = ROWTRE[k];
        TKEYWORDS key = KEYWORDS(T);
        key.B |= INUSE;
        uint32_t i = FINDSLOT(key.A, key.B);
        if (SLOTS[i].B != 0) {
            SLOTOF[k] = -1;
            continue;
        }
        SLOTS[i] = TSLOT{key.A, key.B, T.AMP};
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
    const uint64_t B = K.B | INUSE;
    uint32_t i = FINDSLOT(K.A, B);
    TSLOT &s = SLOTS[i];
    if (s.B != 0) {
        s.AMP = s.AMP + AMP;
    } else if (MECTRE < MAXARR) {
        MECTRE = MECTRE + 1;
        ROWTRE[MECTRE] = TERMOFKEY(K, AMP);
        s = TSLOT{K.A, B, AMP};
        SLOTOF[MECTRE] = (int32_t)i;
        ++USED;
        GROWIFFULL();
    }
}
