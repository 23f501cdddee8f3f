// Term keys, canonical form, the term product and the series product with its amplitude cut, console
// lines and progress rule; and the fast product against a plain product written here from the rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "algebra/UnRowMul.h"
#include "algebra/packmul.h"
#include "algebra/producthooks.h"
#include "algebra/seriestest.h"
#include "algebra/unrowtmu.h"
#include "store/unallvar.h"
#include "text/ungetida.h"
#include "testsupport.h"

namespace {

// The store fresh, the fast product on, every reading of the tick counter a fresh one; the product's
// hooks (the system tick counter and its stride among them) back after every test.
struct ROWMULTEST : testing::Test {
    TPRODUCTHOOKS hooks;
    void SetUp() override
    {
        FRESHSTORE();
        PLAINPRODUCT = false;
        TICKSTRIDE = 1;
    }
};

// MULTFORROW(AM) with standard output captured; returns what it printed.
std::string MULTIPLIED(long double AM = 1.0L)
{
    testing::internal::CaptureStdout();
    MULTFORROW(AM);
    return testing::internal::GetCapturedStdout();
}

std::string SUMMARYLINE(int32_t one, int32_t two, int32_t tre, int maxsum)
{
    return "to multiply  " + std::to_string(one) + " terms * " + std::to_string(two) + " terms = " +
           std::to_string(tre) + " terms  power = " + std::to_string(maxsum) + "\n";
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// Canonical form and the truncation test

TEST(TOPOSITIVEA, FirstNonZeroMultiplierBecomesPositive)
{
    const struct {
        const char *what;
        TROWVAR in, out;
    } cases[] = {
        {"sine, leading -2: argument and amplitude change sign", TERM(1.5L, {1}, {0, 0, -2, 1}, 'S'),
         TERM(-1.5L, {1}, {0, 0, 2, -1}, 'S')},
        {"cosine, leading -2: argument changes sign only", TERM(1.5L, {1}, {0, 0, -2, 1}, 'C'),
         TERM(1.5L, {1}, {0, 0, 2, -1}, 'C')},
        {"already canonical", TERM(1.5L, {}, {0, 3, -1}, 'S'), TERM(1.5L, {}, {0, 3, -1}, 'S')},
        {"leading multiplier in the last place", TERM(2, {}, {0, 0, 0, 0, 0, -1}, 'S'),
         TERM(-2, {}, {0, 0, 0, 0, 0, 1}, 'S')},
        {"zero argument, cosine", TERM(2, {3}, {}, 'C'), TERM(2, {3}, {}, 'C')},
        {"zero argument, sine: kept as it is", TERM(2, {3}, {}, 'S'), TERM(2, {3}, {}, 'S')},
        {"powers and tags never change", TAGGED(TERM(3, {-1, 2, 0, 0, -3, 4}, {-1, 1, -1, 1, -1, 1}, 'S'), 2, 5),
         TAGGED(TERM(-3, {-1, 2, 0, 0, -3, 4}, {1, -1, 1, -1, 1, -1}, 'S'), 2, 5)},
        {"-127 is negated within the byte", TERM(1, {}, {-127, 127}, 'C'), TERM(1, {}, {127, -127}, 'C')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TROWVAR x = c.in;
        TOPOSITIVEA(x);
        EXPECT_TRUE(SAMETERM(x, c.out)) << TERMTEXT(x);
    }
}

TEST(BOOMAXSUM, TotalPowerOfESEprimeSprimeAgainstMaxsum)
{
    const int8_t saved = MAXSUM;
    const TROWVAR ZERO = TERM(0, {}, {});
    const struct {
        const char *what;
        int maxsum;
        TROWVAR a, b;
        bool within;
    } cases[] = {
        {"total equal to MAXSUM passes", 8, TERM(1, {1, 2}, {}), TERM(1, {0, 0, 3, 2}, {}), true},
        {"MAXSUM + 1 does not", 8, TERM(1, {1, 2}, {}), TERM(1, {1, 0, 3, 2}, {}), false},
        {"powers of a and a' do not count", 8, TERM(1, {4, 0, 0, 0, 100, 100}, {}), TERM(1, {0, 0, 4, 0, 27, -100}, {}), true},
        {"a negative power lowers the total", 8, TERM(1, {5, 0, 0, 0}, {}), TERM(1, {0, 0, 5, -2}, {}), true},
        {"a negative power lowers it by its size only", 8, TERM(1, {5, 0, 0, 0}, {}), TERM(1, {0, 0, 5, -1}, {}), false},
        {"a single term against the zero term: at MAXSUM", 4, TERM(1, {1, 1, 1, 1}, {}), ZERO, true},
        {"a single term against the zero term: above", 4, TERM(1, {1, 1, 1, 2}, {}), ZERO, false},
        {"MAXSUM 0 keeps only total power 0 or less", 0, TERM(1, {1}, {}), TERM(1, {0, -1}, {}), true},
        {"a negative total passes any MAXSUM >= it", -1, TERM(1, {0, -1}, {}), ZERO, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        MAXSUM = (int8_t)c.maxsum;
        EXPECT_EQ(BOOMAXSUM(c.a, c.b), c.within);
        EXPECT_EQ(BOOMAXSUM(c.b, c.a), c.within);
    }
    MAXSUM = saved;
}

// ---------------------------------------------------------------------------------------------------------
// The term product

TEST_F(ROWMULTEST, TermProductBySumRulesIntoEmptyRowtre)
{
    const struct {
        const char *what;
        TROWVAR ua, ub;
        std::vector<TROWVAR> result;
    } cases[] = {
        // The two worked examples.
        {"2e sin g x 3e' cos l = -3ee' sin(l-g) + 3ee' sin(l+g)", TERM(2, {1}, {0, 1}, 'S'), TERM(3, {0, 0, 1}, {1}, 'C'),
         {TERM(-3, {1, 0, 1}, {1, -1}, 'S'), TERM(3, {1, 0, 1}, {1, 1}, 'S')}},
        {"4s sin h x 0.5s' sin h = ss' - ss' cos 2h", TERM(4, {0, 1}, {0, 0, 1}, 'S'),
         TERM(0.5L, {0, 0, 0, 1}, {0, 0, 1}, 'S'), {TERM(1, {0, 1, 0, 1}, {}, 'C'), TERM(-1, {0, 1, 0, 1}, {0, 0, 2}, 'C')}},
        // The four rules, x = 2l, y = l: difference term first.
        {"C x C: cos x cos y = 1/2 cos(x-y) + 1/2 cos(x+y)", TERM(2, {}, {2}, 'C'), TERM(3, {}, {1}, 'C'),
         {TERM(3, {}, {1}, 'C'), TERM(3, {}, {3}, 'C')}},
        {"S x S: sin x sin y = 1/2 cos(x-y) - 1/2 cos(x+y)", TERM(2, {}, {2}, 'S'), TERM(3, {}, {1}, 'S'),
         {TERM(3, {}, {1}, 'C'), TERM(-3, {}, {3}, 'C')}},
        {"S x C: sin x cos y = 1/2 sin(x-y) + 1/2 sin(x+y)", TERM(2, {}, {2}, 'S'), TERM(3, {}, {1}, 'C'),
         {TERM(3, {}, {1}, 'S'), TERM(3, {}, {3}, 'S')}},
        {"C x S: cos x sin y = -1/2 sin(x-y) + 1/2 sin(x+y)", TERM(2, {}, {2}, 'C'), TERM(3, {}, {1}, 'S'),
         {TERM(-3, {}, {1}, 'S'), TERM(3, {}, {3}, 'S')}},
        // The same with x = l, y = 2l: the difference argument -l is turned round.
        {"C x C, x-y negative", TERM(2, {}, {1}, 'C'), TERM(3, {}, {2}, 'C'), {TERM(3, {}, {1}, 'C'), TERM(3, {}, {3}, 'C')}},
        {"S x S, x-y negative", TERM(2, {}, {1}, 'S'), TERM(3, {}, {2}, 'S'), {TERM(3, {}, {1}, 'C'), TERM(-3, {}, {3}, 'C')}},
        {"S x C, x-y negative: sin(-l) = -sin l", TERM(2, {}, {1}, 'S'), TERM(3, {}, {2}, 'C'),
         {TERM(-3, {}, {1}, 'S'), TERM(3, {}, {3}, 'S')}},
        {"C x S, x-y negative: -sin(-l) = sin l", TERM(2, {}, {1}, 'C'), TERM(3, {}, {2}, 'S'),
         {TERM(3, {}, {1}, 'S'), TERM(3, {}, {3}, 'S')}},
        // Arguments that meet.
        {"cos x constant cosine: both terms one key, the full product", TERM(2, {}, {1, -1}, 'C'), TERM(3, {1}, {}, 'C'),
         {TERM(6, {1}, {1, -1}, 'C')}},
        {"cos x zero-argument sine: one sine term of amplitude exactly 0", TERM(2, {}, {1}, 'C'), TERM(3, {}, {}, 'S'),
         {TERM(0, {}, {1}, 'S')}},
        {"sin x cos of the same argument: zero-argument sine P and P sin 2x", TERM(2, {}, {0, 1}, 'S'),
         TERM(3, {}, {0, 1}, 'C'), {TERM(3, {}, {}, 'S'), TERM(3, {}, {0, 2}, 'S')}},
        {"multipliers of UB the negatives of UA's: constant sum term", TERM(2, {}, {1, 1}, 'C'), TERM(3, {}, {-1, -1}, 'C'),
         {TERM(3, {}, {2, 2}, 'C'), TERM(3, {}, {}, 'C')}},
        {"same, sine result: zero-argument sine sum term", TERM(2, {}, {1, 1}, 'S'), TERM(3, {}, {-1, -1}, 'C'),
         {TERM(3, {}, {2, 2}, 'S'), TERM(3, {}, {}, 'S')}},
        // Powers add, a and a' included; tags come from the first factor.
        {"powers add, negative powers of a and a' too; tags of UA",
         TAGGED(TERM(2, {1, 0, 0, 2, -1, 3}, {1}, 'C'), 4, 7), TAGGED(TERM(3, {0, 1, 0, 0, 2, -5}, {0, 1}, 'C'), 1, 1),
         {TAGGED(TERM(3, {1, 1, 0, 2, 1, -2}, {1, -1}, 'C'), 4, 7), TAGGED(TERM(3, {1, 1, 0, 2, 1, -2}, {1, 1}, 'C'), 4, 7)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        MECTRE = 0;
        MAXSUM = 10;
        TOMULTROW(c.ua, c.ub);
        EXPECT_TRUE(SAMESERIES(SERIESOF(MECTRE, ROWTRE), c.result));
    }
}

TEST_F(ROWMULTEST, TermProductAtTheFloorAndTheOrder)
{
    const long double below = std::nextafter(1e-19L, 0.0L);
    const struct {
        const char *what;
        int maxsum;
        TROWVAR ua, ub;
        int32_t terms;  // 0, or 2 terms of amplitude AMPEACH
        long double ampeach;
    } cases[] = {
        {"amplitude product exactly the floor: two terms of half", 10, TERM(1e-19L, {}, {1}), TERM(1, {}, {0, 1}), 2,
         1e-19L * 0.5L},
        {"negative product exactly the floor", 10, TERM(-1e-19L, {}, {1}), TERM(1, {}, {0, 1}), 2, -1e-19L * 0.5L},
        {"one step below the floor: nothing", 10, TERM(below, {}, {1}), TERM(1, {}, {0, 1}), 0, 0},
        {"1e-10 x 9e-10: nothing", 10, TERM(1e-10L, {}, {1}), TERM(9e-10L, {}, {0, 1}), 0, 0},
        {"zero amplitude: nothing", 10, TERM(0, {}, {1}), TERM(5, {}, {0, 1}), 0, 0},
        {"total power MAXSUM: multiplied", 8, TERM(2, {2, 2}, {1}), TERM(1, {0, 0, 2, 2}, {0, 1}), 2, 1},
        {"total power MAXSUM + 1: nothing", 8, TERM(2, {2, 2}, {1}), TERM(1, {1, 0, 2, 2}, {0, 1}), 0, 0},
        {"large powers of a and a' do not stop it", 8, TERM(2, {2, 2, 0, 0, 60, -60}, {1}),
         TERM(1, {0, 0, 2, 2, 60, -60}, {0, 1}), 2, 1},
        {"a negative power lowers the total", 8, TERM(2, {2, 2, -1}, {1}), TERM(1, {1, 0, 2, 2}, {0, 1}), 2, 1},
        {"a pair below the floor and beyond the order: nothing", 4, TERM(1e-20L, {9}, {1}), TERM(1, {}, {0, 1}), 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        MECTRE = 0;
        MAXSUM = (int8_t)c.maxsum;
        TOMULTROW(c.ua, c.ub);
        ASSERT_EQ(MECTRE, c.terms);
        for (int32_t k = 1; k <= MECTRE; ++k) EXPECT_TRUE(SAMEBITS(ROWTRE[k].AMP, c.ampeach)) << TERMTEXT(ROWTRE[k]);
    }
}

TEST_F(ROWMULTEST, TermProductChangesNeitherFactorAndAddsToRowtre)
{
    const TROWVAR ua = TERM(2, {1}, {1}, 'S'), ub = TERM(3, {}, {1}, 'S');
    LOADSERIES(MECTRE, ROWTRE, {TERM(4, {1}, {2}, 'C'), TERM(-3, {1}, {}, 'C')});
    TROWVAR a = ua, b = ub;
    TOMULTROW(a, b);
    EXPECT_TRUE(SAMETERM(a, ua));
    EXPECT_TRUE(SAMETERM(b, ub));
    // sin l sin l = 1/2 - 1/2 cos 2l: both land on stored keys; the constant cancels to exactly 0.
    EXPECT_TRUE(SAMESERIES(SERIESOF(MECTRE, ROWTRE), {TERM(1, {1}, {2}, 'C'), TERM(0, {1}, {}, 'C')}));
}

TEST_F(ROWMULTEST, ThenexttermAndNexttermemOnRowtreAgree)
{
    const std::vector<TROWVAR> start = {TERM(1, {1}, {1}, 'C'), TERM(2, {}, {}, 'S'), TERM(5, {1}, {1}, 'C')};
    const std::vector<TROWVAR> arrivals = {TERM(0.5L, {1}, {1}, 'C'), TERM(7, {1}, {1}, 'S'), TERM(-2, {}, {}, 'S'),
                                           TAGGED(TERM(1, {1}, {1}, 'C'), 0, 1), TERM(0.25L, {1}, {1}, 'C'),
                                           TERM(3, {}, {0, -1}, 'C')};
    LOADSERIES(MECTRE, ROWTRE, start);
    for (const TROWVAR &x : arrivals) THENEXTTERM(x);
    const std::vector<TROWVAR> bythenext = SERIESOF(MECTRE, ROWTRE);
    LOADSERIES(MECTRE, ROWTRE, start);
    for (const TROWVAR &x : arrivals) NEXTTERMEM(x, MECTRE, ROWTRE);
    EXPECT_TRUE(SAMESERIES(bythenext, SERIESOF(MECTRE, ROWTRE)));
    EXPECT_TRUE(SAMESERIES(bythenext, {TERM(1.75L, {1}, {1}, 'C'), TERM(0, {}, {}, 'S'), TERM(5, {1}, {1}, 'C'),
                                       TERM(7, {1}, {1}, 'S'), TAGGED(TERM(1, {1}, {1}, 'C'), 0, 1),
                                       TERM(3, {}, {0, -1}, 'C')}));
}

// ---------------------------------------------------------------------------------------------------------
// The amplitude cut

TEST_F(ROWMULTEST, AmplitudeCutKeepsOnlyMagnitudesAboveAmplim)
{
    const long double above = std::nextafter(1e-9L, 1.0L);
    LOADSERIES(MECTRE, ROWTRE,
               {TERM(1e-9L, {}, {1}), TERM(-2e-9L, {}, {2}), TERM(0, {}, {3}), TERM(-1e-9L, {}, {4}), TERM(above, {}, {5}),
                TERM(-0.0L, {}, {6}, 'S'), TERM(5, {}, {7}), TERM(std::nextafter(-1e-9L, 0.0L), {}, {8})});
    FORAMPNUL();
    const std::vector<TROWVAR> kept = {TERM(-2e-9L, {}, {2}), TERM(above, {}, {5}), TERM(5, {}, {7})};
    EXPECT_TRUE(SAMESERIES(SERIESOF(MECTRE, ROWTRE), kept));
    EXPECT_TRUE(SAMESERIES(SERIESOF(MECAUX, ROWAUX), kept));
}

TEST_F(ROWMULTEST, AmplitudeCutWhenAllOrNoneSurvive)
{
    const std::vector<TROWVAR> all = {TERM(1, {}, {1}), TERM(-1e-8L, {}, {2}, 'S'), TERM(2e-9L, {}, {})};
    LOADSERIES(MECTRE, ROWTRE, all);
    MECAUX = 17;
    FORAMPNUL();
    EXPECT_TRUE(SAMESERIES(SERIESOF(MECTRE, ROWTRE), all));
    EXPECT_EQ(MECAUX, MECTRE);
    EXPECT_TRUE(SAMESERIES(SERIESOF(MECAUX, ROWAUX), all));

    LOADSERIES(MECTRE, ROWTRE, {TERM(1e-9L, {}, {1}), TERM(0, {}, {}, 'S'), TERM(-1e-10L, {}, {2})});
    FORAMPNUL();
    EXPECT_EQ(MECTRE, 0);
    EXPECT_EQ(MECAUX, 0);

    MECTRE = 0;
    FORAMPNUL();
    EXPECT_EQ(MECTRE, 0);
    EXPECT_EQ(MECAUX, 0);
}

// ---------------------------------------------------------------------------------------------------------
// The series product: pairs, cut, console

// The product as the program makes it (pairs four at a time where the processor can), the fast one
// with the pairs one at a time, and the plain one.
enum TPATH { FAST, FASTONEBYONE, PLAIN };
struct PRODUCTPATH : ROWMULTEST, testing::WithParamInterface<TPATH> {
    void SetUp() override
    {
        ROWMULTEST::SetUp();
        PLAINPRODUCT = GetParam() == PLAIN;
        WIDEWALK = hooks.WIDE && GetParam() == FAST;
    }
};
INSTANTIATE_TEST_SUITE_P(FastAndPlain, PRODUCTPATH, testing::Values(FAST, FASTONEBYONE, PLAIN),
                         [](const testing::TestParamInfo<TPATH> &i) {
                             return i.param == PLAIN ? "plain" : i.param == FAST ? "fast" : "fastonebyone";
                         });

TEST_P(PRODUCTPATH, PairsWithDifferentTagsAreNeverMultiplied)
{
    LOADSERIES(MECONE, ROWONE,
               {TAGGED(TERM(2, {}, {1}), 1, 0), TAGGED(TERM(2, {}, {1}), 0, 1), TAGGED(TERM(2, {}, {1}), 0, 0)});
    LOADSERIES(MECTWO, ROWTWO, {TAGGED(TERM(3, {}, {}), 0, 0), TAGGED(TERM(5, {}, {}), 1, 0), TAGGED(TERM(7, {}, {}), 1, 1)});
    MAXSUM = 10;
    EXPECT_EQ(MULTIPLIED(), SUMMARYLINE(3, 3, 2, 10));
    EXPECT_TRUE(SAMESERIES(SERIESOF(MECTRE, ROWTRE), {TAGGED(TERM(10, {}, {1}), 1, 0), TAGGED(TERM(6, {}, {1}), 0, 0)}));
}

TEST_P(PRODUCTPATH, NonEmptyRowtreMergesAndIsCutWithTheProduct)
{
    // cos l x (1 + 6e-10 cos 2l): the stored 1e-9 cos l would fall to the cut alone, and 3e-10 cos 3l
    // does; the stored 4e-10 cos g is cut although the product never touches it.
    LOADSERIES(MECTRE, ROWTRE, {TERM(1e-9L, {}, {1}), TERM(4e-10L, {}, {0, 1}), TERM(-1, {}, {5}, 'S')});
    LOADSERIES(MECONE, ROWONE, {TERM(1, {}, {1})});
    LOADSERIES(MECTWO, ROWTWO, {TERM(1, {}, {}), TERM(6e-10L, {}, {2})});
    MAXSUM = 6;
    EXPECT_EQ(MULTIPLIED(), SUMMARYLINE(1, 2, 2, 6));
    EXPECT_TRUE(SAMESERIES(SERIESOF(MECTRE, ROWTRE), {TERM(1e-9L + 0.5L + 0.5L + 3e-10L, {}, {1}), TERM(-1, {}, {5}, 'S')}));
    EXPECT_TRUE(SAMESERIES(SERIESOF(MECAUX, ROWAUX), SERIESOF(MECTRE, ROWTRE)));
}

TEST_P(PRODUCTPATH, EmptyFactorOrZeroScaleStillCutsAndPrints)
{
    const std::vector<TROWVAR> old = {TERM(1e-10L, {}, {1}), TERM(1, {}, {2})};
    const std::vector<TROWVAR> two = {TERM(1, {}, {}), TERM(2, {}, {1}), TERM(3, {}, {2})};
    const struct {
        const char *what;
        std::vector<TROWVAR> one, two;
        long double am;
    } cases[] = {
        {"empty first factor", {}, two, 1.0L},
        {"empty second factor", two, {}, 1.0L},
        {"both empty", {}, {}, 1.0L},
        {"AM = 0: every product below the floor", two, two, 0.0L},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LOADSERIES(MECTRE, ROWTRE, old);
        LOADSERIES(MECONE, ROWONE, c.one);
        LOADSERIES(MECTWO, ROWTWO, c.two);
        MAXSUM = 10;
        EXPECT_EQ(MULTIPLIED(c.am), SUMMARYLINE((int32_t)c.one.size(), (int32_t)c.two.size(), 1, 10));
        EXPECT_TRUE(SAMESERIES(SERIESOF(MECTRE, ROWTRE), {old[1]}));
    }
}

TEST_P(PRODUCTPATH, ScaleAppliesToTheFirstFactorCopyBeforeTheFloor)
{
    // 0.5 x 1e-19 x 2 is exactly the floor; at 0.25 it falls below.
    LOADSERIES(MECONE, ROWONE, {TERM(1e-19L, {}, {1})});
    LOADSERIES(MECTWO, ROWTWO, {TERM(2, {}, {0, 1})});
    MAXSUM = 10;
    AMPLIM = 0;
    MULTIPLIED(0.5L);
    EXPECT_EQ(MECTRE, 2);
    EXPECT_TRUE(SAMEBITS(ROWTRE[1].AMP, 1e-19L * 0.5L * 2 * 0.5L));
    EXPECT_TRUE(SAMEBITS(ROWONE[1].AMP, 1e-19L));
    MECTRE = 0;
    MULTIPLIED(0.25L);
    EXPECT_EQ(MECTRE, 0);
}

TEST_P(PRODUCTPATH, PowerSumOutsideTheByteStopsTheRunEvenBeyondTheOrder)
{
    // The total power overflows the signed byte before it is compared with MAXSUM, so the run stops;
    // a product that skipped the pair for its power would go on. Spreads that sum to exactly 128 are
    // the border: one less, and the packed product may skip pairs by power.
    const struct {
        const char *what;
        TROWVAR a, b;
    } cases[] = {
        {"e^100 x e^50", TERM(1, {100}, {1}), TERM(1, {50}, {})},
        {"e^64 x e^64", TERM(1, {64}, {1}), TERM(1, {64}, {})},
        {"e^32 e'^32 x e^32 e'^32", TERM(1, {32, 0, 32}, {1}), TERM(1, {32, 0, 32}, {})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LOADSERIES(MECONE, ROWONE, {TERM(1, {}, {1}), c.a});
        LOADSERIES(MECTWO, ROWTWO, {TERM(1, {}, {2}), c.b});
        MAXSUM = 10;
        EXPECT_EXIT(MULTFORROW(1.0L), testing::ExitedWithCode(1), "disturb: BOOMAXSUM: ");
    }
}

TEST_P(PRODUCTPATH, SummaryLineCharacterForCharacter)
{
    // 40 terms of power 4 times 512 of power 5 at order 8: nothing is within the order, and the 900
    // stored terms all survive the cut.
    std::vector<TROWVAR> one, two, tre;
    for (int k = 1; k <= 40; ++k) one.push_back(TERM(1, {4}, {k}));
    for (int k = 1; k <= 512; ++k) two.push_back(TERM(1, {0, 5}, {k % 100, k / 100}));
    for (int k = 1; k <= 900; ++k) tre.push_back(TERM(1, {}, {k % 100, k / 100}, 'S'));
    LOADSERIES(MECONE, ROWONE, one);
    LOADSERIES(MECTWO, ROWTWO, two);
    LOADSERIES(MECTRE, ROWTRE, tre);
    MAXSUM = 8;
    EXPECT_EQ(MULTIPLIED(), "to multiply  40 terms * 512 terms = 900 terms  power = 8\n");
}

namespace {

// The tick counter as a list of readings: the first for the start of the product, then one per pair;
// the last reading repeats.
std::vector<uint32_t> READINGS;
size_t READNEXT = 0;
uint32_t LISTEDTICKS()
{
    uint32_t v = READINGS[std::min(READNEXT, READINGS.size() - 1)];
    ++READNEXT;
    return v;
}

void USEREADINGS(std::vector<uint32_t> r)
{
    READINGS = std::move(r);
    READNEXT = 0;
    GETTICKCOUNT = LISTEDTICKS;
}

// ROWONE x ROWTWO of NA x NB terms of power 0 whose products all fall below the floor, with NT stored
// terms in ROWTRE: every pair is visited, and the count stays NT.
void LOADSILENTPRODUCT(int NA, int NB, int NT)
{
    std::vector<TROWVAR> one, two, tre;
    for (int k = 1; k <= NA; ++k) one.push_back(TERM(1, {}, {k % 100, k / 100}));
    for (int k = 1; k <= NB; ++k) two.push_back(TERM(1e-20L, {}, {0, k % 100, k / 100}));
    for (int k = 1; k <= NT; ++k) tre.push_back(TERM(1, {}, {0, 0, k % 100, k / 100}));
    LOADSERIES(MECONE, ROWONE, one);
    LOADSERIES(MECTWO, ROWTWO, two);
    LOADSERIES(MECTRE, ROWTRE, tre);
}

} // namespace

TEST_P(PRODUCTPATH, ProgressLineCharacterForCharacter)
{
    LOADSILENTPRODUCT(12, 345, 678);
    MAXSUM = 8;
    std::vector<uint32_t> r(1 + 12 * 345, 1000);
    r.back() = 31001;  // after the last pair, 12 * 345
    USEREADINGS(r);
    EXPECT_EQ(MULTIPLIED(), "  12 * 345 = 678   term by term\n" + SUMMARYLINE(12, 345, 678, 8));
    EXPECT_EQ(READNEXT, r.size());
}

TEST_P(PRODUCTPATH, ProgressLineAfterMoreThan30000Milliseconds)
{
    const uint32_t W = 0xFFFFFFFFu - 99;  // 100 ms before the 32-bit counter wraps
    const std::string at11 = "  1 * 1 = 7   term by term\n", at12 = "  1 * 2 = 7   term by term\n",
                      at22 = "  2 * 2 = 7   term by term\n";
    const struct {
        const char *what;
        std::vector<uint32_t> readings;  // start, then after pairs (1,1) (1,2) (2,1) (2,2)
        std::string lines;
    } cases[] = {
        {"exactly 30000 apart: no line", {0, 30000, 30000, 30000, 30000}, ""},
        {"30001 apart: one line, at that pair", {0, 0, 30001, 30001, 30001}, at12},
        {"the next needs more than another 30000", {0, 30001, 60001, 60001, 60002}, at11 + at22},
        {"two steps of 30001", {5, 30006, 30006, 30006, 60007}, at11 + at22},
        {"across the wrap, exactly 30000: no line", {W, W + 30000u, W + 30000u, W + 30000u, W + 30000u}, ""},
        {"across the wrap, 30001: one line", {W, W, W + 30001u, W + 30001u, W + 30001u}, at12},
        {"across the wrap, then 30000 more: none", {W, W + 30001u, W + 60001u, W + 60001u, W + 60001u}, at11},
        {"across the wrap, then 30001 more", {W, W + 30001u, W + 60001u, W + 60001u, W + 60002u}, at11 + at22},
        {"a line just before the wrap, the next after it", {W - 40000u, W - 9999u, W + 20001u, W + 20002u, W + 20002u},
         at11 + "  2 * 1 = 7   term by term\n"},
        {"readings beyond the signed 32-bit range", {0x7FFFFFF0u, 0x7FFFFFF0u + 30001u, 0x7FFFFFF0u + 30001u,
                                                      0x7FFFFFF0u + 30001u, 0x7FFFFFF0u + 60002u}, at11 + at22},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LOADSILENTPRODUCT(2, 2, 7);
        MAXSUM = 8;
        USEREADINGS(c.readings);
        EXPECT_EQ(MULTIPLIED(), c.lines + SUMMARYLINE(2, 2, 7, 8));
    }
}

TEST_P(PRODUCTPATH, EachProductStartsItsProgressClockAfresh)
{
    // The first product prints nothing, so a clock carried over would still stand at 0.
    LOADSILENTPRODUCT(1, 1, 0);
    MAXSUM = 8;
    USEREADINGS({0, 1000});
    EXPECT_EQ(MULTIPLIED(), SUMMARYLINE(1, 1, 0, 8));
    USEREADINGS({29000, 59000});
    EXPECT_EQ(MULTIPLIED(), SUMMARYLINE(1, 1, 0, 8));
    USEREADINGS({29000, 59001});
    EXPECT_EQ(MULTIPLIED(), "  1 * 1 = 0   term by term\n" + SUMMARYLINE(1, 1, 0, 8));
}

TEST_P(PRODUCTPATH, WithAStrideTheClockIsReadAtTheStartAndEveryStrideThPair)
{
    // 1 x 200 pairs, stride 64: the clock is read at the start and after pairs 64, 128 and 192, and
    // the line comes at the first of those readings more than 30000 ms on.
    const struct {
        const char *what;
        std::vector<uint32_t> readings;  // start, then after pairs 64, 128, 192
        std::string lines;
    } cases[] = {
        {"exactly 30000 on: no line", {0, 30000, 30000, 30000}, ""},
        {"30001 on at pair 128", {0, 30000, 30001, 30001}, "  1 * 128 = 0   term by term\n"},
        {"two lines", {0, 30001, 30001, 60002}, "  1 * 64 = 0   term by term\n  1 * 192 = 0   term by term\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LOADSILENTPRODUCT(1, 200, 0);
        MAXSUM = 8;
        TICKSTRIDE = 64;
        USEREADINGS(c.readings);
        EXPECT_EQ(MULTIPLIED(), c.lines + SUMMARYLINE(1, 200, 0, 8));
        EXPECT_EQ(READNEXT, 4u);
    }
}

TEST_F(ROWMULTEST, PlainProductReadsTheClockAfterEveryPair)
{
    // Pairs of different tags and pairs beyond the order are visited as well.
    LOADSERIES(MECONE, ROWONE, {TERM(1, {9}, {1}), TAGGED(TERM(1, {}, {1}), 1, 0)});
    LOADSERIES(MECTWO, ROWTWO, {TERM(1, {9}, {}), TERM(1, {}, {2}), TERM(1, {}, {3})});
    MAXSUM = 4;
    PLAINPRODUCT = true;
    USEREADINGS({0});
    MULTIPLIED();
    EXPECT_EQ(READNEXT, 1u + 2 * 3);
}

// ---------------------------------------------------------------------------------------------------------
// The fast product against a plain product written from the rules

namespace {

bool REFSAMEKEY(const TROWVAR &a, const TROWVAR &b)
{
    return a.FCS == b.FCS && a.NPA == b.NPA && a.NPB == b.NPB && std::memcmp(a.MEC.V, b.MEC.V, NUMSEL) == 0 &&
           std::memcmp(a.MAR.V, b.MAR.V, MAXARG) == 0;
}

// Adds into the first term of the same key by a scan from the first term; appends a new key.
void REFACCUMULATE(std::vector<TROWVAR> &S, const TROWVAR &X)
{
    for (TROWVAR &t : S)
        if (REFSAMEKEY(t, X)) {
            t.AMP = t.AMP + X.AMP;
            return;
        }
    S.push_back(X);
}

void REFCANONICAL(TROWVAR &X)
{
    for (int i = 0; i < MAXARG; ++i) {
        if (X.MAR.V[i] > 0) return;
        if (X.MAR.V[i] < 0) {
            for (int j = i; j < MAXARG; ++j) X.MAR.V[j] = (int8_t)-X.MAR.V[j];
            if (X.FCS == 'S') X.AMP = X.AMP * -1.0L;
            return;
        }
    }
}

// TRE + (AM ONE) x TWO within MAXSUM, then the amplitude cut: for each term of ONE in order, each of
// TWO in order; equal tags; floor on the full product; total power of e, s, e', s'; halve; difference
// term then sum term, each in canonical form and accumulated by the scan.
std::vector<TROWVAR> REFPRODUCT(const std::vector<TROWVAR> &one, const std::vector<TROWVAR> &two,
                                std::vector<TROWVAR> tre, long double am, int maxsum, long double amplim)
{
    for (TROWVAR ua : one) {
        ua.AMP = ua.AMP * am;
        for (const TROWVAR &ub : two) {
            if (ua.NPA != ub.NPA || ua.NPB != ub.NPB) continue;
            long double p = ua.AMP * ub.AMP;
            if (std::fabs(p) < 1e-19L) continue;
            int power = 0;
            for (int i = 0; i < 4; ++i) power += ua.MEC.V[i] + ub.MEC.V[i];
            if (power > maxsum) continue;
            p = p * 0.5L;
            TROWVAR x{};
            x.NPA = ua.NPA;
            x.NPB = ua.NPB;
            for (int i = 0; i < NUMSEL; ++i) x.MEC.V[i] = (int8_t)(ua.MEC.V[i] + ub.MEC.V[i]);
            long double diff = p, sum = p;
            if (ua.FCS == ub.FCS) {
                x.FCS = 'C';
                if (ua.FCS == 'S') sum = sum * -1.0L;
            } else {
                x.FCS = 'S';
                if (ua.FCS == 'C') diff = diff * -1.0L;
            }
            x.AMP = diff;
            for (int j = 0; j < MAXARG; ++j) x.MAR.V[j] = (int8_t)(ua.MAR.V[j] - ub.MAR.V[j]);
            REFCANONICAL(x);
            REFACCUMULATE(tre, x);
            x.AMP = sum;
            for (int j = 0; j < MAXARG; ++j) x.MAR.V[j] = (int8_t)(ua.MAR.V[j] + ub.MAR.V[j]);
            REFCANONICAL(x);
            REFACCUMULATE(tre, x);
        }
    }
    std::vector<TROWVAR> kept;
    for (const TROWVAR &t : tre)
        if (std::fabs(t.AMP) > amplim) kept.push_back(t);
    return kept;
}

// Series shaped to collide: powers of e, s, e', s' 0..3, of a and a' -1..1, multipliers -2..2 on l, g,
// l' (h now and then), both types, about one term in ten with a zero argument, one in eight with a tag
// set, and one in twenty with an amplitude near the floor or the cut. Amplitudes are short dyadic
// fractions or thirds, so that some sums are exact and some round.
std::vector<TROWVAR> RANDOMSERIES(std::mt19937_64 &g, int n)
{
    auto pick = [&g](int lo, int hi) { return lo + (int)(g() % (uint64_t)(hi - lo + 1)); };
    std::vector<TROWVAR> v;
    for (int k = 0; k < n; ++k) {
        TROWVAR t{};
        for (int i = 0; i < 4; ++i) t.MEC.V[i] = (int8_t)pick(0, 3);
        t.MEC.V[4] = (int8_t)pick(-1, 1);
        t.MEC.V[5] = (int8_t)pick(-1, 1);
        if (pick(0, 9) != 0) {
            for (int j : {0, 1, 3}) t.MAR.V[j] = (int8_t)pick(-2, 2);
            if (pick(0, 5) == 0) t.MAR.V[2] = (int8_t)pick(-2, 2);
        }
        t.FCS = pick(0, 1) ? 'S' : 'C';
        if (pick(0, 7) == 0) (pick(0, 1) ? t.NPA : t.NPB) = 1;
        long double a = (long double)pick(-4096, 4096) / (long double)(1 << pick(0, 12));
        if (pick(0, 3) == 0) a = a / 3;
        if (pick(0, 19) == 0) a = a * (pick(0, 1) ? 1e-10L : 1e-16L);
        t.AMP = a;
        v.push_back(t);
    }
    return v;
}

struct DIFFCASE {
    std::string what;
    std::vector<TROWVAR> one, two, tre;
    long double am;
    int maxsum;
};

} // namespace

struct PRODUCTAGAINSTDEFINITION : ROWMULTEST {
    // Runs the product fast and plain from the same start and compares both with the reference.
    void CHECK(const DIFFCASE &c)
    {
        SCOPED_TRACE(c.what);
        const std::vector<TROWVAR> want = REFPRODUCT(c.one, c.two, c.tre, c.am, c.maxsum, AMPLIM);
        // A stopped clock: on a slow or loaded machine the plain product of the large cases passes
        // 30 s, and its progress line is not what is compared here.
        GETTICKCOUNT = [] { return 0u; };
        for (bool plain : {false, true}) {
            SCOPED_TRACE(plain ? "plain product" : "fast product");
            PLAINPRODUCT = plain;
            LOADSERIES(MECONE, ROWONE, c.one);
            LOADSERIES(MECTWO, ROWTWO, c.two);
            LOADSERIES(MECTRE, ROWTRE, c.tre);
            MAXSUM = (int8_t)c.maxsum;
            EXPECT_EQ(MULTIPLIED(c.am), SUMMARYLINE((int32_t)c.one.size(), (int32_t)c.two.size(), (int32_t)want.size(),
                                                    c.maxsum));
            EXPECT_TRUE(SAMESERIES(SERIESOF(MECTRE, ROWTRE), want));
            EXPECT_TRUE(SAMESERIES(SERIESOF(MECAUX, ROWAUX), want));
            EXPECT_TRUE(SAMESERIES(SERIESOF(MECONE, ROWONE), c.one));
            EXPECT_TRUE(SAMESERIES(SERIESOF(MECTWO, ROWTWO), c.two));
        }
    }
};

TEST_F(PRODUCTAGAINSTDEFINITION, RandomSeriesAtSeveralOrders)
{
    // Low orders on larger factors; the high orders, where nearly every pair counts, on smaller ones
    // so that the plain product stays quick.
    for (uint64_t seed : {1u, 2u, 3u}) {
        std::mt19937_64 g(seed);
        const std::vector<TROWVAR> one = RANDOMSERIES(g, 300), two = RANDOMSERIES(g, 200);
        const std::string s = "seed " + std::to_string(seed);
        for (int maxsum : {0, 2, 5, 7}) CHECK({s + ", order " + std::to_string(maxsum), one, two, {}, 1.0L, maxsum});
        CHECK({s + ", a series times itself", one, one, {}, 1.0L, 6});
        CHECK({s + ", scaled by 1/3", one, two, {}, 1.0L / 3, 6});
        const std::vector<TROWVAR> small = RANDOMSERIES(g, 100);
        for (int maxsum : {10, 24}) CHECK({s + ", small, order " + std::to_string(maxsum), small, two, {}, 1.0L, maxsum});
    }
}

TEST_F(PRODUCTAGAINSTDEFINITION, NonEmptyRowtreWithADuplicateKey)
{
    std::mt19937_64 g(11);
    const std::vector<TROWVAR> one = RANDOMSERIES(g, 250), two = RANDOMSERIES(g, 250);
    // Every third term of the product itself, so that the product meets stored keys, plus a second copy
    // of two of them further down (only the first copy may take contributions) and some foreign keys.
    const std::vector<TROWVAR> full = REFPRODUCT(one, two, {}, 1.0L, 8, -1.0L);
    std::vector<TROWVAR> tre;
    for (size_t k = 0; k < full.size(); k += 3) tre.push_back(full[k]);
    ASSERT_GT(tre.size(), 20u);
    for (size_t k : {size_t(3), size_t(17)}) {
        TROWVAR dup = tre[k];
        dup.AMP = 0.125L;
        tre.push_back(dup);
    }
    const std::vector<TROWVAR> foreign = RANDOMSERIES(g, 50);
    tre.insert(tre.begin() + 5, foreign.begin(), foreign.end());
    CHECK({"stored terms, duplicates and foreign keys", one, two, tre, 1.0L, 8});
}

TEST_F(PRODUCTAGAINSTDEFINITION, ProductGrowsRowtrePastItsCapacity)
{
    std::mt19937_64 g(21);
    const std::vector<TROWVAR> one = RANDOMSERIES(g, 60), two = RANDOMSERIES(g, 60);
    const std::vector<TROWVAR> product = REFPRODUCT(one, two, {}, 1.0L, 10, -1.0L);
    // A few keys of the product first, then fillers the product never meets (tag 9) up to 200 below
    // the capacity: the product brings more new keys than there is room for, and every one is kept.
    std::vector<TROWVAR> tre;
    for (size_t k = 0; k < product.size(); k += 7) tre.push_back(product[k]);
    for (int k = 0; (int32_t)tre.size() < ROWTRE.CAP - 200; ++k)
        tre.push_back(TAGGED(TERM(1, {k % 100, k / 100 % 100, k / 10000}, {1}, 'S'), 9, 0));
    ASSERT_GT(product.size(), 200 + product.size() / 7 + 100);
    const int32_t cap = ROWTRE.CAP;
    CHECK({"ROWTRE filled to near its capacity", one, two, tre, 1.0L, 10});
    EXPECT_GT(MECTRE, cap);
}

TEST_F(PRODUCTAGAINSTDEFINITION, LanesAtTheEdgeOfTheSmallRange)
{
    // Lanes within -63..63 take the short way through the product, wider ones the general way; a
    // single wide term is enough to switch a product over. Both must give the definition's result,
    // so each case adds one term with the given powers of a, a' and multipliers.
    const struct {
        const char *what;
        int v;
    } cases[] = {{"63", 63}, {"-63", -63}, {"64", 64}, {"-64", -64}, {"100", 100}, {"-100", -100}};
    for (const auto &c : cases) {
        std::mt19937_64 g(41);
        std::vector<TROWVAR> one = RANDOMSERIES(g, 120), two = RANDOMSERIES(g, 120);
        one.insert(one.begin() + 30, TERM(0.5L, {1, 0, 0, 0, c.v, -c.v}, {c.v, 1, -c.v, 0, 2, c.v}, 'S'));
        two.insert(two.begin() + 50, TERM(0.75L, {0, 1, 0, 0, 0, c.v}, {1, c.v, 0, 0, 0, 1}, 'C'));
        CHECK({std::string("lanes ") + c.what, one, two, {}, 1.0L, 6});
    }
}

TEST_P(PRODUCTPATH, MultiplierOrPowerSumOutsideTheByteStopsTheRun)
{
    // Within the order and above the floor, a difference or sum that leaves the signed byte stops
    // the run at its narrowing, whichever way the product takes.
    const struct {
        const char *what;
        TROWVAR a, b;
    } cases[] = {
        {"sum of multipliers 100 + 100", TERM(1, {}, {100}), TERM(1, {}, {100})},
        {"difference of multipliers 100 - (-100)", TERM(1, {}, {100}), TERM(1, {}, {-100})},
        {"sum of the powers of a", TERM(1, {0, 0, 0, 0, 90}, {1}), TERM(1, {0, 0, 0, 0, 90}, {2})},
        {"negated multiplier -128", TERM(1, {}, {-64, 1}), TERM(1, {}, {64, 1})},
        // -64 in the same lane of both factors: the sum -128 fits the byte, and its canonical form,
        // 128, does not. Let through as a small lane, -64 would carry into the next lane instead.
        {"-64 + -64 negated", TERM(1, {}, {-64, 1}), TERM(1, {}, {-64, 1})},
        {"-64 + -64 behind a zero lane, negated", TERM(1, {}, {0, 0, -64, 0, 0, 3}), TERM(1, {}, {0, 0, -64})},
        {"-64 - 64 in a sine's difference, negated", TERM(1, {}, {0, -64}, 'S'), TERM(1, {}, {0, 64}, 'C')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        LOADSERIES(MECONE, ROWONE, {TERM(1, {}, {1}), c.a});
        LOADSERIES(MECTWO, ROWTWO, {TERM(1, {}, {2}), c.b});
        MAXSUM = 10;
        EXPECT_EXIT(MULTFORROW(1.0L), testing::ExitedWithCode(1), "disturb: [A-Z]+: integer -?[0-9]+ does not fit");
    }
}

TEST_P(PRODUCTPATH, SumOutsideTheByteBelowTheFloorIsPassedOver)
{
    // The floor comes first: a pair too small to count never reaches the narrowing.
    LOADSERIES(MECONE, ROWONE, {TERM(1e-10L, {}, {100})});
    LOADSERIES(MECTWO, ROWTWO, {TERM(1e-10L, {}, {100})});
    MAXSUM = 10;
    EXPECT_EQ(MULTIPLIED(), SUMMARYLINE(1, 1, 0, 10));
}

TEST_F(PRODUCTAGAINSTDEFINITION, AmplitudesOfEveryScale)
{
    // Full 64-bit mantissas over a wide range of scales, amplitudes and sums split into doubles; a
    // huge or tiny factor and a tiny stored term, for which they are kept as extended values.
    std::mt19937_64 g(51);
    auto full = [&g](int lo, int hi) {
        const long double m = (long double)(g() | 1ull << 63) * 0x1p-64L;
        const long double a = std::ldexp(m, lo + (int)(g() % (uint64_t)(hi - lo + 1)));
        return g() % 2 ? -a : a;
    };
    std::vector<TROWVAR> one = RANDOMSERIES(g, 150), two = RANDOMSERIES(g, 150);
    for (TROWVAR &t : one) t.AMP = full(-40, 40);
    for (TROWVAR &t : two) t.AMP = full(-40, 40);
    CHECK({"full mantissas", one, two, {}, 1.0L, 6});
    std::vector<TROWVAR> big = one;
    big[7].AMP = 1e280L;
    CHECK({"a factor of 1e280", big, two, {}, 1.0L, 6});
    std::vector<TROWVAR> tiny = two;
    tiny[11].AMP = 1e-300L;
    CHECK({"a factor of 1e-300", one, tiny, {}, 1.0L, 6});
    CHECK({"a stored term of 1e-300", one, two, {TERM(1e-300L, {}, {1})}, 1.0L, 6});
    CHECK({"scaled by 1/3", one, two, {}, 1.0L / 3, 6});
}

TEST_F(PRODUCTAGAINSTDEFINITION, FactorWithWideSpreadOfPowers)
{
    // A term whose powers 100 and -100 cancel in the total: no pair leaves the byte, but the partial
    // sums of a pair's power could, so the product cannot skip pairs by total power alone.
    std::mt19937_64 g(31);
    std::vector<TROWVAR> one = RANDOMSERIES(g, 120), two = RANDOMSERIES(g, 120);
    one.insert(one.begin() + 40, TERM(0.5L, {100, -100}, {1}, 'C'));
    CHECK({"powers 100 and -100", one, two, {}, 1.0L, 6});
    // Spreads of 63 + 1 and 63 summing to 127: the border on the other side, where pairs may be
    // skipped by power.
    std::vector<TROWVAR> wide = RANDOMSERIES(g, 120);
    wide.insert(wide.begin() + 10, TERM(0.25L, {63, 1}, {2}, 'S'));
    two.insert(two.begin() + 20, TERM(0.75L, {0, 0, -63}, {1, 1}, 'C'));
    CHECK({"spreads summing to 127", wide, two, {}, 1.0L, 6});
}
