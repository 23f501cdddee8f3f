// An index over the term keys of ROWTRE, alive only inside one series product.
#include "algebra/keyindex.h"

#include <cstring>
#include <vector>

#include "store/unallvar.h"
#include "store/unfaults.h"

namespace {

// Open addressing with linear probing; 2^17 slots keep the load below 0.58 even for a full series.
constexpr int SLOTBITS = 17;
constexpr uint32_t SLOTMASK = (1u << SLOTBITS) - 1;
static_assert((1 << SLOTBITS) > MAXARR);

// The 15 key bytes (powers, multipliers, type, tags) packed into two words.
struct TKEY {
    uint64_t A, B;
    bool operator==(const TKEY &o) const { return A == o.A && B == o.B; }
};

// A slot is in use for the current index when its generation is the current one, so a new index
// needs no clearing of the table.
struct TSLOT {
    TKEY KEY;
    int32_t POS;
    uint32_t GEN;
};

std::vector<TSLOT> SLOTS;
uint32_t GENERATION = 0;
bool LIVE = false;

inline TKEY KEYOF(const TROWVAR &X)
{
    TKEY k;
    uint32_t tail;
    std::memcpy(&k.A, X.MEC.V, 6);
    std::memcpy(reinterpret_cast<char *>(&k.A) + 6, X.MAR.V, 2);
    std::memcpy(&tail, X.MAR.V + 2, 4);
    k.B = tail | (uint64_t)(uint8_t)X.FCS << 32 | (uint64_t)X.NPA << 40 | (uint64_t)X.NPB << 48;
    return k;
}

inline uint32_t SLOTOF(const TKEY &k)
{
    uint64_t h = (k.A ^ (k.B * 0x9E3779B97F4A7C15ull)) * 0xD6E8FEB86659FD93ull;
    return (uint32_t)(h >> (64 - SLOTBITS));
}

// The slot holding K, or the empty slot where it belongs.
inline TSLOT &FINDSLOT(const TKEY &k)
{
    uint32_t i = SLOTOF(k);
    for (;;) {
        TSLOT &s = SLOTS[i];
        if (s.GEN != GENERATION || s.KEY == k) return s;
        i = (i + 1) & SLOTMASK;
    }
}

} // namespace

void KEYINDEXBUILD()
{
    if (SLOTS.empty()) SLOTS.assign((size_t)1 << SLOTBITS, TSLOT{{0, 0}, 0, 0});
    if (++GENERATION == 0) {
        for (TSLOT &s : SLOTS) s.GEN = 0;
        GENERATION = 1;
    }
    for (int32_t k = 1; k <= MECTRE; ++k) {
        TKEY key = KEYOF(ROWTRE[k]);
        TSLOT &s = FINDSLOT(key);
        if (s.GEN != GENERATION) s = TSLOT{key, k, GENERATION};
    }
    LIVE = true;
}

void KEYINDEXDROP()
{
    LIVE = false;
}

bool KEYINDEXLIVE()
{
    return LIVE;
}

void KEYINDEXACCUMULATE(const TROWVAR &X)
{
    TKEY key = KEYOF(X);
    TSLOT &s = FINDSLOT(key);
    if (s.GEN == GENERATION) {
        ROWTRE[s.POS].AMP = ROWTRE[s.POS].AMP + X.AMP;
    } else if (MECTRE < MAXARR) {
        MECTRE = MECTRE + 1;
        ROWTRE[MECTRE] = X;
        s = TSLOT{key, MECTRE, GENERATION};
    }
}
