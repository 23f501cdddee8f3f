// Accumulation of a term into a series given by count and buffer: merge by key, append, full series.
#include <gtest/gtest.h>

#include <vector>

#include "algebra/UnRowMul.h"
#include "algebra/seriestest.h"
#include "algebra/unrowkey.h"
#include "algebra/unrowtmu.h"
#include "store/unallvar.h"
#include "testsupport.h"

namespace {

// Checks how NEXTTERMEM adds one term to a series held as a count and a 1-based buffer, here the
// shared MECFUR and ROWFUR. Each test starts with FRESHSTORE, loads the series with LOADSERIES or
// fills it directly, adds terms, then compares count, keys and amplitudes, the amplitudes bit for
// bit. Position matters as well as content: a merge must leave the term where it stands, and a new
// key must go to the end.
struct NEXTTERMEMTEST : testing::Test {
    void SetUp() override { FRESHSTORE(); }
};

// Ten terms with different keys: the multiplier of l runs 1..10.
std::vector<TROWVAR> TENTERMS()
{
    std::vector<TROWVAR> v;
    // k is both the amplitude and the multiplier of l, so term 5 has amplitude 5 and the key of A
    // below; adding A gives 5 + 1.5 = 6.5.
    for (int k = 1; k <= 10; ++k) v.push_back(TERM(k, {1, 0, 2}, {k, -1}, 'C'));
    return v;
}

// pos counts from 1 like the series, hence the shift into the vector.
std::vector<TROWVAR> WITHAMP(std::vector<TROWVAR> v, size_t pos, long double amp)
{
    v[pos - 1].AMP = amp;
    return v;
}

} // namespace

TEST_F(NEXTTERMEMTEST, MergesOrAppendsByKey)
{
    const TROWVAR A = TERM(1.5L, {1, 0, 2}, {5, -1}, 'C');
    const TROWVAR B = TERM(0.25L, {1}, {0, 1}, 'S');
    const struct {
        const char *what;
        std::vector<TROWVAR> before;
        TROWVAR x;
        std::vector<TROWVAR> after;
    } cases[] = {
        {"empty series: X becomes term 1", {}, B, {B}},
        {"same key as term 5 of 10: only its amplitude changes", TENTERMS(), A, WITHAMP(TENTERMS(), 5, 6.5L)},
        {"new key: appended as term 11", TENTERMS(), B, [] {
             auto v = TENTERMS();
             v.push_back(TERM(0.25L, {1}, {0, 1}, 'S'));
             return v;
         }()},
        {"exact negative: the term stays with amplitude 0", TENTERMS(), TERM(-5, {1, 0, 2}, {5, -1}, 'C'),
         WITHAMP(TENTERMS(), 5, 0.0L)},
        {"zero amplitude with a new key is still appended", {A}, TERM(0, {1}, {0, 1}, 'S'),
         {A, TERM(0, {1}, {0, 1}, 'S')}},
        {"two stored terms with one key: the first takes the contribution", {A, B, A}, A,
         {TERM(3, {1, 0, 2}, {5, -1}, 'C'), B, A}},
        {"non-canonical X is stored as given", {}, TERM(2, {}, {0, -1, 3}, 'S'), {TERM(2, {}, {0, -1, 3}, 'S')}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // LOADSERIES resets the count to 0 first, so no term of the previous case takes part in
        // the search.
        LOADSERIES(MECFUR, ROWFUR, c.before);
        NEXTTERMEM(c.x, MECFUR, ROWFUR);
        EXPECT_TRUE(SAMESERIES(SERIESOF(MECFUR, ROWFUR), c.after));
    }
}

TEST_F(NEXTTERMEMTEST, AmplitudesAddInArrivalOrder)
{
    // (1 + 2^-64) - 1 is 2^-64 only when added in this order; 1 + (2^-64 - 1) rounds to 0 in 64 bits.
    const long double tiny = 0x1p-64L;
    LOADSERIES(MECFUR, ROWFUR, {});
    for (long double a : {1.0L, tiny, -1.0L}) NEXTTERMEM(TERM(a, {2}, {1}, 'C'), MECFUR, ROWFUR);
    ASSERT_EQ(MECFUR, 1);
    // The expected value is formed by the same additions in the same order, so both sides round
    // alike.
    EXPECT_TRUE(SAMEBITS(ROWFUR[1].AMP, (1.0L + tiny) - 1.0L));
}

TEST_F(NEXTTERMEMTEST, KeyIsTypeTagsPowersAndMultipliers)
{
    // X differs from the stored term in one field of the key: a second term; in the amplitude alone:
    // one term.
    const TROWVAR BASE = TAGGED(TERM(1, {1, 2, 3, 4, 5, 6}, {-1, -2, 3, 4, 5, 6}, 'C'), 3, 4);
    // No tag, power or multiplier is 0 and the two tags differ, so zeroing, swapping or negating
    // below really changes the key.
    struct CASE {
        const char *what;
        TROWVAR x;
        bool same;
    };
    std::vector<CASE> cases = {{"amplitude only", BASE, true}};
    cases.back().x.AMP = -7;
    {
        TROWVAR x = BASE;
        x.FCS = 'S';
        cases.push_back({"type", x, false});
        x = BASE;
        x.NPA = 0;
        cases.push_back({"NPA", x, false});
        x = BASE;
        x.NPB = 0;
        cases.push_back({"NPB", x, false});
        x = BASE;
        std::swap(x.NPA, x.NPB);
        cases.push_back({"NPA and NPB swapped", x, false});
    }
    // Six names each: the loops index these by NUMSEL and MAXARG, so the tables must grow with
    // them.
    static const char *const mecnames[] = {"MEC[1]", "MEC[2]", "MEC[3]", "MEC[4]", "MEC[5]", "MEC[6]"};
    static const char *const marnames[] = {"MAR[1]", "MAR[2]", "MAR[3]", "MAR[4]", "MAR[5]", "MAR[6]"};
    for (int i = 1; i <= NUMSEL; ++i) {
        TROWVAR x = BASE;
        x.MEC[i] = (int8_t)-x.MEC[i];
        cases.push_back({mecnames[i - 1], x, false});
    }
    for (int i = 1; i <= MAXARG; ++i) {
        TROWVAR x = BASE;
        x.MAR[i] = (int8_t)-x.MAR[i];
        cases.push_back({marnames[i - 1], x, false});
    }
    for (const CASE &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BOOCOMPARE(c.x, BASE), c.same);
        // The comparison must not depend on which term comes first.
        EXPECT_EQ(BOOCOMPARE(BASE, c.x), c.same);
        LOADSERIES(MECFUR, ROWFUR, {BASE});
        NEXTTERMEM(c.x, MECFUR, ROWFUR);
        EXPECT_EQ(MECFUR, c.same ? 1 : 2);
        // A merge gives 1 + (-7) = -6; a different key must leave the stored 1 untouched.
        EXPECT_TRUE(SAMEBITS(ROWFUR[1].AMP, c.same ? BASE.AMP + c.x.AMP : BASE.AMP));
    }
}

TEST_F(NEXTTERMEMTEST, AFullBufferGrowsAndKeepsEveryTerm)
{
    // At the capacity and one below it: the new key is appended, the buffer grows, nothing is lost.
    for (int32_t below : {0, 1}) {
        FRESHSTORE();
        // Read anew in each pass, since an append may have changed the capacity. With below = 1
        // the new term takes the last place, with below = 0 it needs one past it.
        const int32_t cap = ROWFUR.CAP, fill = cap - below;
        // The powers are the base-100 digits of k, which keeps the keys distinct and the values
        // small: k = 12345 gives 45, 23, 1.
        for (int32_t k = 1; k <= fill; ++k) ROWFUR[k] = TERM(1, {k % 100, k / 100 % 100, k / 10000}, {1}, 'C');
        // The terms were written straight into the buffer, so the count is set by hand.
        MECFUR = fill;
        NEXTTERMEM(TERM(9, {}, {2}, 'S'), MECFUR, ROWFUR);
        EXPECT_EQ(MECFUR, fill + 1);
        EXPECT_GE(ROWFUR.CAP, fill + 1);
        EXPECT_TRUE(SAMETERM(ROWFUR[fill + 1], TERM(9, {}, {2}, 'S')));
        // Growing must carry over every earlier term, not only make room for the new one.
        for (int32_t k = 1; k <= fill; ++k)
            ASSERT_TRUE(SAMETERM(ROWFUR[k], TERM(1, {k % 100, k / 100 % 100, k / 10000}, {1}, 'C'))) << k;
        // A stored key still adds, wherever it stands.
        TROWVAR more = ROWFUR[fill];
        // The copy keeps the key of term fill, so 1 + 0.5 = 1.5 lands there and the count stays.
        more.AMP = 0.5L;
        NEXTTERMEM(more, MECFUR, ROWFUR);
        EXPECT_EQ(MECFUR, fill + 1);
        EXPECT_TRUE(SAMEBITS(ROWFUR[fill].AMP, 1.5L));
    }
}
