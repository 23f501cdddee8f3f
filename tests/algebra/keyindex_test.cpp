// The key index over ROWTRE: it must give exactly what the scan from the first term gives.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <stdexcept>
#include <vector>

#include "algebra/UnRowMul.h"
#include "algebra/keyindex.h"
#include "algebra/seriestest.h"
#include "algebra/unrowtmu.h"
#include "store/unallvar.h"
#include "testsupport.h"

namespace {

struct KEYINDEXTEST : testing::Test {
    void SetUp() override { FRESHSTORE(); }
    void TearDown() override { KEYINDEXDROP(); }
};

// Accumulates every term into ROWTRE through the index, and the same terms into ROWFUR by the scan.
void BOTHWAYS(const std::vector<TROWVAR> &start, const std::vector<TROWVAR> &arrivals)
{
    LOADSERIES(MECTRE, ROWTRE, start);
    LOADSERIES(MECFUR, ROWFUR, start);
    {
        KEYINDEXSCOPE index;
        for (const TROWVAR &x : arrivals) THENEXTTERM(x);
    }
    for (const TROWVAR &x : arrivals) NEXTTERMEM(x, MECFUR, ROWFUR);
}

} // namespace

TEST_F(KEYINDEXTEST, EveryFieldOfTheKeyCountsAndNothingElse)
{
    const TROWVAR BASE = TAGGED(TERM(1, {1, 2, 3, 4, 5, 6}, {-1, -2, 3, 4, 5, 6}, 'C'), 3, 4);
    std::vector<TROWVAR> variants;
    for (int i = 1; i <= NUMSEL; ++i) {
        TROWVAR x = BASE;
        x.MEC[i] = (int8_t)(x.MEC[i] + 1);
        variants.push_back(x);
        x.MEC[i] = (int8_t)-BASE.MEC[i];
        variants.push_back(x);
    }
    for (int i = 1; i <= MAXARG; ++i) {
        TROWVAR x = BASE;
        x.MAR[i] = (int8_t)(x.MAR[i] + 1);
        variants.push_back(x);
        x.MAR[i] = (int8_t)-BASE.MAR[i];
        variants.push_back(x);
    }
    TROWVAR x = BASE;
    x.FCS = 'S';
    variants.push_back(x);
    x = BASE;
    x.NPA = 0;
    variants.push_back(x);
    x = BASE;
    x.NPB = 0;
    variants.push_back(x);
    x = BASE;
    std::swap(x.NPA, x.NPB);
    variants.push_back(x);
    x = BASE;
    x.MEC[6] = -128;
    x.MAR[1] = 127;
    variants.push_back(x);

    // BASE again, built in a record whose padding bytes are not zero: the same key.
    TROWVAR same;
    std::memset(&same, 0xA5, sizeof same);
    same.NPA = BASE.NPA;
    same.NPB = BASE.NPB;
    same.AMP = 0.5L;
    same.MEC = BASE.MEC;
    same.MAR = BASE.MAR;
    same.FCS = BASE.FCS;

    std::vector<TROWVAR> arrivals = variants;
    arrivals.push_back(same);
    arrivals.insert(arrivals.end(), variants.begin(), variants.end());
    BOTHWAYS({BASE}, arrivals);
    EXPECT_EQ(MECTRE, 1 + (int32_t)variants.size());
    EXPECT_TRUE(SAMEBITS(ROWTRE[1].AMP, 1.5L));
    for (size_t k = 0; k < variants.size(); ++k) EXPECT_TRUE(SAMEBITS(ROWTRE[2 + (int32_t)k].AMP, 2)) << "variant " << k;
    EXPECT_TRUE(SAMESERIES(SERIESOF(MECTRE, ROWTRE), SERIESOF(MECFUR, ROWFUR)));
}

TEST_F(KEYINDEXTEST, DuplicateStoredKeyTakesContributionsAtItsFirstPlace)
{
    const TROWVAR A = TERM(1, {1}, {1}), B = TERM(2, {}, {0, 1}, 'S');
    BOTHWAYS({B, A, B, A, A}, {A, B, TERM(5, {2}, {}), A});
    EXPECT_TRUE(SAMESERIES(SERIESOF(MECTRE, ROWTRE), {TERM(4, {}, {0, 1}, 'S'), TERM(3, {1}, {1}), B, A, A, TERM(5, {2}, {})}));
    EXPECT_TRUE(SAMESERIES(SERIESOF(MECTRE, ROWTRE), SERIESOF(MECFUR, ROWFUR)));
}

TEST_F(KEYINDEXTEST, EachBuildSeesOnlyTheCurrentRowtre)
{
    // A key indexed at position 1 by an earlier product must not be found there once ROWTRE changed.
    const TROWVAR A = TERM(1, {1}, {1}), B = TERM(2, {}, {0, 1}, 'S');
    LOADSERIES(MECTRE, ROWTRE, {A});
    { KEYINDEXSCOPE index; }
    LOADSERIES(MECTRE, ROWTRE, {B, A});
    {
        KEYINDEXSCOPE index;
        THENEXTTERM(A);
    }
    EXPECT_TRUE(SAMESERIES(SERIESOF(MECTRE, ROWTRE), {B, TERM(2, {1}, {1})}));

    MECTRE = 0;
    {
        KEYINDEXSCOPE index;
        THENEXTTERM(B);
        THENEXTTERM(A);
    }
    EXPECT_TRUE(SAMESERIES(SERIESOF(MECTRE, ROWTRE), {B, A}));
}

TEST_F(KEYINDEXTEST, LiveOnlyInsideItsScope)
{
    EXPECT_FALSE(KEYINDEXLIVE());
    {
        KEYINDEXSCOPE index;
        EXPECT_TRUE(KEYINDEXLIVE());
    }
    EXPECT_FALSE(KEYINDEXLIVE());
    // A replaced fault handler may unwind out of a product; the index must not outlive it.
    try {
        KEYINDEXSCOPE index;
        throw std::runtime_error("unwound");
    } catch (const std::runtime_error &) {
    }
    EXPECT_FALSE(KEYINDEXLIVE());
    // Outside a product THENEXTTERM scans, so a series changed by other means is seen as it is.
    LOADSERIES(MECTRE, ROWTRE, {TERM(1, {}, {2}), TERM(1, {}, {1})});
    THENEXTTERM(TERM(1, {}, {1}));
    EXPECT_TRUE(SAMESERIES(SERIESOF(MECTRE, ROWTRE), {TERM(1, {}, {2}), TERM(2, {}, {1})}));
}

TEST_F(KEYINDEXTEST, ManyCollidingArrivalsAsTheScanGivesThem)
{
    // 30000 arrivals over a few thousand keys that share most of their bytes.
    std::mt19937_64 g(5);
    std::vector<TROWVAR> arrivals;
    for (int k = 0; k < 30000; ++k) {
        TROWVAR t = TERM((long double)(int)(g() % 2001 - 1000) / 64, {(int)(g() % 4), 0, (int)(g() % 4)},
                         {(int)(g() % 5) - 2, 0, 0, (int)(g() % 5) - 2, 0, (int)(g() % 3) - 1}, g() % 2 ? 'S' : 'C');
        if (g() % 10 == 0) t.NPB = 1;
        arrivals.push_back(t);
    }
    BOTHWAYS({}, arrivals);
    EXPECT_GT(MECTRE, 1000);
    EXPECT_TRUE(SAMESERIES(SERIESOF(MECTRE, ROWTRE), SERIESOF(MECFUR, ROWFUR)));
}

TEST_F(KEYINDEXTEST, RowtreGrowsThroughTheIndex)
{
    // 200000 arrivals over about 100000 keys: the series grows far past its first capacity and keeps
    // every key. The reference is a map from key to first position, written here.
    std::mt19937_64 g(7);
    std::map<std::array<int8_t, 13>, int32_t> first;
    std::vector<TROWVAR> want;
    MECTRE = 0;
    // The amplitudes reach ROWTRE when the index is dropped, at the end of the scope.
    {
        KEYINDEXSCOPE index;
        for (int k = 0; k < 200000; ++k) {
            const uint64_t r = g();
            TROWVAR t = TERM(1 + (long double)(r % 7), {(int)(r >> 8 & 15), (int)(r >> 12 & 15), (int)(r >> 16 & 15)},
                             {(int)(r >> 20 & 15) - 8, (int)(r >> 24 & 3)}, (r >> 26 & 1) ? 'S' : 'C');
            std::array<int8_t, 13> key{};
            std::memcpy(key.data(), t.MEC.V, 6);
            std::memcpy(key.data() + 6, t.MAR.V, 6);
            key[12] = (int8_t)t.FCS;
            auto it = first.find(key);
            if (it != first.end())
                want[it->second].AMP = want[it->second].AMP + t.AMP;
            else {
                first.emplace(key, (int32_t)want.size());
                want.push_back(t);
            }
            THENEXTTERM(t);
        }
    }
    EXPECT_GT(MECTRE, 4 * ROWFIRSTCAP);
    EXPECT_EQ(MECTRE, (int32_t)want.size());
    EXPECT_TRUE(SAMESERIES(SERIESOF(MECTRE, ROWTRE), want));
}

namespace {

// Amplitudes with all 64 bits of the mantissa in use, of either sign, over 2^-60..2^60: sums that
// round, cancel and carry.
long double FULLMANTISSA(std::mt19937_64 &g)
{
    const long double m = (long double)(g() | 1ull << 63) * 0x1p-64L;
    const long double a = std::ldexp(m, (int)(g() % 121) - 60);
    return g() % 2 ? -a : a;
}

} // namespace

TEST_F(KEYINDEXTEST, SplitAmplitudesSumExactlyAsExtendedValues)
{
    // The same arrivals through a key table holding its amplitudes split and one holding them whole,
    // opened over ROWTRE and written back as a product writes it; both must match the scan bit for
    // bit, stored terms (a zero of either sign among them) included.
    std::mt19937_64 g(9);
    std::vector<TROWVAR> start, arrivals;
    for (int k = 0; k < 40; ++k) start.push_back(TERM(FULLMANTISSA(g), {k % 4}, {k / 4 % 5 - 2, 1}));
    start.push_back(TERM(-0.0L, {9}, {1}));
    start.push_back(TERM(0.0L, {9}, {2}));
    for (int k = 0; k < 20000; ++k)
        arrivals.push_back(TERM(FULLMANTISSA(g), {(int)(g() % 4)}, {(int)(g() % 5) - 2, (int)(g() % 2)}, g() % 2 ? 'S' : 'C'));
    for (bool split : {true, false}) {
        SCOPED_TRACE(split ? "split" : "whole");
        FRESHSTORE();
        LOADSERIES(MECTRE, ROWTRE, start);
        LOADSERIES(MECFUR, ROWFUR, start);
        ASSERT_EQ(KEYSPLITSAFE(0x1p60L, 20000), true);
        TKEYTABLE table;
        KEYTABLEOPEN(table, (uint32_t)MECTRE, 0, split);
        for (int32_t k = 1; k <= MECTRE; ++k) {
            TKEYWORDS key = KEYWORDS(ROWTRE[k]);
            key.B |= KEYINUSE;
            KEYTABLEOLD(table, key.A, key.B, KEYHASH(key.A, key.B), k, ROWTRE[k].AMP);
        }
        for (const TROWVAR &x : arrivals) {
            TKEYWORDS key = KEYWORDS(x);
            key.B |= KEYINUSE;
            if (split)
                KEYTABLEADD<true>(table, key.A, key.B, KEYHASH(key.A, key.B), x.AMP, 0);
            else
                KEYTABLEADD<false>(table, key.A, key.B, KEYHASH(key.A, key.B), x.AMP, 0);
        }
        const int32_t count = MECTRE + (int32_t)(table.SLOTOF.size() - table.OLD);
        ROWROOM(ROWTRE, count);
        KEYTABLEWRITEOLD(table);
        KEYTABLEWRITENEWALL(table, MECTRE + 1);
        KEYTABLECLEAR(table);
        MECTRE = count;
        for (const TROWVAR &x : arrivals) NEXTTERMEM(x, MECFUR, ROWFUR);
        EXPECT_TRUE(SAMESERIES(SERIESOF(MECTRE, ROWTRE), SERIESOF(MECFUR, ROWFUR)));
        EXPECT_TRUE(std::signbit(ROWTRE[41].AMP));
        EXPECT_FALSE(std::signbit(ROWTRE[42].AMP));
    }
}

TEST_F(KEYINDEXTEST, SplitOnlyWhereItStaysExact)
{
    const struct {
        const char *what;
        std::vector<long double> stored;
        long double maxamp;
        int64_t contributions;
        bool safe;
    } cases[] = {
        {"empty series, small terms", {}, 1, 1000, true},
        {"zeros of both signs", {0.0L, -0.0L}, 1, 1000, true},
        {"stored at the borders", {0x1p-800L, -0x1p900L}, 1, 1000, true},
        {"stored below 2^-800", {0x1p-801L}, 1, 1000, false},
        {"stored above 2^900", {0x1.0000000000000002p900L}, 1, 1000, false},
        {"a stored infinity", {1.0L / 0.0L}, 1, 1000, false},
        {"a stored NaN", {__builtin_nanl("")}, 1, 1000, false},
        {"terms at 2^900", {}, 0x1p900L, 1, true},
        {"terms above 2^900", {}, 0x1p901L, 1, false},
        {"2^62 terms of 2^900 stay below 2^1000", {0x1p900L}, 0x1p900L, (int64_t)1 << 62, true},
        {"a count below zero", {}, 1, -1, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TROWVAR> stored;
        for (long double a : c.stored) stored.push_back(TERM(a, {}, {(int)stored.size() + 1}));
        LOADSERIES(MECTRE, ROWTRE, stored);
        EXPECT_EQ(KEYSPLITSAFE(c.maxamp, c.contributions), c.safe);
    }
}

TEST_F(KEYINDEXTEST, ATableLeftInUseIsEmptyWhenOpenedAgain)
{
    // A product that a fault or an interrupt stops (in a host process, which runs on) never closes its
    // table: opened again, on either form and whether or not it grew, it must hold none of the keys
    // of that use.
    for (int arrivals : {10, 5000}) {
        for (bool split : {true, false}) {
            SCOPED_TRACE(testing::Message() << arrivals << " keys, " << (split ? "split" : "whole"));
            TKEYTABLE table;
            const auto add = [&](int k, long double amp) {
                const TKEYWORDS key{(uint64_t)k, KEYINUSE | 1};
                return split ? KEYTABLEADD<true>(table, key.A, key.B, KEYHASH(key.A, key.B), amp, (uint64_t)k)
                             : KEYTABLEADD<false>(table, key.A, key.B, KEYHASH(key.A, key.B), amp, (uint64_t)k);
            };
            KEYTABLEOPEN(table, 0, 0, split);
            for (int k = 0; k < arrivals; ++k) add(k, 1.0L);
            // Left as the fault leaves it; then the next use.
            KEYTABLEOPEN(table, 0, 0, split);
            EXPECT_TRUE(table.SLOTOF.empty());
            for (int k = 0; k < arrivals; ++k) EXPECT_TRUE(add(k, 0.5L)) << "key " << k << " held over";
            EXPECT_EQ(table.SLOTOF.size(), (size_t)arrivals);
            KEYTABLECLEAR(table);
        }
    }
}

TEST_F(KEYINDEXTEST, ATableOutgrowingItsStoreGetsCleanSlotsOnWholeLines)
{
    // The table takes every slot it did not use as free, and fetches a slot as one line: a store
    // grown for a larger table must come zeroed and on whole lines.
    TKEYTABLE table;
    for (uint32_t keys : {100u, 40000u, 300000u, 1000u}) {
        SCOPED_TRACE(testing::Message() << keys << " keys");
        KEYTABLEOPEN(table, 0, keys, true);
        const size_t slots = (size_t)table.MASK + 1;
        const uintptr_t at = reinterpret_cast<uintptr_t>(table.SLOTS);
        EXPECT_EQ(at % 64, 0u);
        // A large store is mapped by itself, on the boundaries of huge pages.
        if (slots * sizeof(TKEYSLOT) >= ((size_t)2 << 20)) {
            EXPECT_EQ(at % ((size_t)2 << 20), 0u);
        }
        size_t dirty = 0;
        for (size_t i = 0; i < slots; ++i) dirty += table.SLOTS[i].A != 0 || table.SLOTS[i].B != 0;
        EXPECT_EQ(dirty, 0u);
        for (uint32_t k = 0; k < keys; ++k) KEYTABLEADD<true>(table, k, KEYINUSE | 1, KEYHASH(k, KEYINUSE | 1), 1.0L, k);
        KEYTABLECLEAR(table);
    }
}
