// The packed product on one thread and divided among key owners on several: the same terms, in the
// same order, with the same bits, on series made to trip it (duplicate keys, cancellations to zero,
// stored terms, a result that grows the store and the tables).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "algebra/UnRowMul.h"
#include "algebra/packmul.h"
#include "algebra/packslice.h"
#include "algebra/packspread.h"
#include "algebra/producthooks.h"
#include "algebra/seriestest.h"
#include "store/unallvar.h"
#include "run/uninproc.h"
#include "options/unoption.h"
#include "runtime/unhost.h"
#include "runtime/unthreads.h"
#include "store/unrowpow.h"
#include "testsupport.h"
#include "text/unrowtxt.h"

namespace {

// Every product divided among as many owners as there are threads, however small; the clock stopped,
// so that a product slower than 30 s on a loaded machine (the plain one under ThreadSanitizer) prints
// no progress line, which the products here are checked to print none of.
struct PACKMULTEST : testing::Test {
    TPRODUCTHOOKS hooks;
    void SetUp() override
    {
        FRESHSTORE();
        PLAINPRODUCT = false;
        OWNERPAIRS = 1;
        SPREADOWNERPAIRS = 1;
        GETTICKCOUNT = [] { return 0u; };
    }
};

// Terms with powers 0..3 of e, s, e', s', -1..1 of a, a', multipliers -SPAN..SPAN on l, g, l', h now
// and then, both types, one in ten with a zero argument, one in eight tagged; amplitudes short dyadic
// fractions or thirds, so that sums both cancel exactly and round.
std::vector<TROWVAR> SERIES(std::mt19937_64 &g, int n, int SPAN)
{
    auto pick = [&g](int lo, int hi) { return lo + (int)(g() % (uint64_t)(hi - lo + 1)); };
    std::vector<TROWVAR> v;
    for (int k = 0; k < n; ++k) {
        TROWVAR t{};
        for (int i = 0; i < 4; ++i) t.MEC.V[i] = (int8_t)pick(0, 3);
        t.MEC.V[4] = (int8_t)pick(-1, 1);
        t.MEC.V[5] = (int8_t)pick(-1, 1);
        if (pick(0, 9) != 0) {
            for (int j : {0, 1, 3}) t.MAR.V[j] = (int8_t)pick(-SPAN, SPAN);
            if (pick(0, 5) == 0) t.MAR.V[2] = (int8_t)pick(-SPAN, SPAN);
        }
        t.FCS = pick(0, 1) ? 'S' : 'C';
        if (pick(0, 7) == 0) t.NPB = 1;
        long double a = (long double)pick(-4096, 4096) / (long double)(1 << pick(0, 12));
        if (pick(0, 3) == 0) a = a / 3;
        t.AMP = a;
        v.push_back(t);
    }
    return v;
}

struct TCASE {
    std::string what;
    std::vector<TROWVAR> one, two, tre;
    int maxsum;
    bool plaintoo;  // small enough for the product by the scan as well
};

// The product with 1 thread, then with 2, 3 and 8, the pairs formed four at a time where the
// processor can and one by one: every result the same, bit for bit, as the first (and as the plain
// product where it is quick).
void SAMEFORALLTHREADS(const TCASE &c)
{
    SCOPED_TRACE(c.what);
    std::vector<TROWVAR> first;
    const bool wide = WIDEWALK;
    // On several threads, the pairs formed by parts of the first factor (spread) or walked slice by
    // slice, as the product's pairs a term choose, and each way whatever they are.
    // Spread, in rounds of as many pairs as a product has, of 1000 pairs, or of a term each.
    struct TRUN {
        int threads;
        bool wide;
        int64_t spread;
        int64_t round = SPREADROUNDPAIRS;
    };
    constexpr int64_t ALWAYS = INT64_MAX, NEVER = 0;
    std::vector<TRUN> runs = {{1, wide, SPREADPAIRS},  {1, false, SPREADPAIRS}, {2, wide, SPREADPAIRS},
                              {3, false, SPREADPAIRS}, {3, wide, SPREADPAIRS},  {8, wide, SPREADPAIRS},
                              {3, wide, ALWAYS},       {8, false, ALWAYS},      {3, wide, NEVER}, {8, wide, NEVER},
                              {3, wide, ALWAYS, 1000}, {8, false, ALWAYS, 0}};
    if (c.plaintoo) runs.insert(runs.begin(), {0, false, SPREADPAIRS});
    for (const TRUN &run : runs) {
        const int threads = run.threads;
        SCOPED_TRACE(threads == 0 ? std::string("plain product")
                                  : std::to_string(threads) + " threads, " + (run.wide ? "four pairs at a time" : "one pair at a time") +
                                        (run.spread == ALWAYS ? ", spread" : run.spread == NEVER ? ", by slice" : "") +
                                        (run.round != SPREADROUNDPAIRS ? ", rounds of " + std::to_string(run.round) + " pairs" : ""));
        PLAINPRODUCT = threads == 0;
        THREADCOUNT = std::max(threads, 1);
        WIDEWALK = run.wide;
        SPREADPAIRSPERTERM = run.spread;
        SPREADROUND = run.round;
        LOADSERIES(MECONE, ROWONE, c.one);
        LOADSERIES(MECTWO, ROWTWO, c.two);
        LOADSERIES(MECTRE, ROWTRE, c.tre);
        MAXSUM = (int8_t)c.maxsum;
        testing::internal::CaptureStdout();
        MULTFORROW(1.0L);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("term by term"), std::string::npos);
        const std::vector<TROWVAR> got = SERIESOF(MECTRE, ROWTRE);
        if (first.empty())
            first = got;
        else
            EXPECT_TRUE(SAMESERIES(got, first));
        EXPECT_TRUE(SAMESERIES(SERIESOF(MECONE, ROWONE), c.one));
        EXPECT_TRUE(SAMESERIES(SERIESOF(MECTWO, ROWTWO), c.two));
    }
    WIDEWALK = wide;
    SPREADPAIRSPERTERM = SPREADPAIRS;
    SPREADROUND = SPREADROUNDPAIRS;
}

} // namespace

TEST_F(PACKMULTEST, OwnersFromTheProductsSize)
{
    OWNERPAIRS = PAIRSPEROWNER;
    SPREADOWNERPAIRS = SPREADPAIRSPEROWNER;
    THREADCOUNT = 8;
    const struct {
        int64_t pairs;
        bool spread;
        int owners;
    } cases[] = {{0, false, 1},
                 {PAIRSPEROWNER - 1, false, 1},
                 {2 * PAIRSPEROWNER, false, 2},
                 {5 * PAIRSPEROWNER + 7, false, 5},
                 {1000 * PAIRSPEROWNER, false, 8},
                 {SPREADPAIRSPEROWNER - 1, true, 1},
                 {3 * SPREADPAIRSPEROWNER, true, 3},
                 {1000 * SPREADPAIRSPEROWNER, true, 8}};
    for (const auto &c : cases)
        EXPECT_EQ(PACKEDOWNERS(c.pairs, c.spread), c.owners) << c.pairs << " pairs, spread " << c.spread;
    THREADCOUNT = 1;
    EXPECT_EQ(PACKEDOWNERS(1000 * PAIRSPEROWNER, false), 1);
    EXPECT_EQ(PACKEDOWNERS(1000 * PAIRSPEROWNER, true), 1);
}

TEST_F(PACKMULTEST, RandomSeriesWithDuplicateKeysAtSeveralOrders)
{
    std::mt19937_64 g(3);
    const std::vector<TROWVAR> one = SERIES(g, 300, 2), two = SERIES(g, 200, 2);
    // The plain product by the scan only where it is quick.
    for (int maxsum : {2, 6, 24}) SAMEFORALLTHREADS({"order " + std::to_string(maxsum), one, two, {}, maxsum, maxsum < 6});
    SAMEFORALLTHREADS({"a series times itself", one, one, {}, 8, false});
}

TEST_F(PACKMULTEST, StoredTermsDuplicatesAndForeignKeysKeepTheirPlaces)
{
    std::mt19937_64 g(5);
    const std::vector<TROWVAR> one = SERIES(g, 250, 2), two = SERIES(g, 250, 2);
    // Stored: keys the product meets, a second copy of some of them further down (never added to),
    // a zero of either sign, and keys the product never meets.
    std::vector<TROWVAR> tre = SERIES(g, 200, 3);
    for (int k : {3, 17, 40}) {
        TROWVAR dup = tre[(size_t)k];
        dup.AMP = 0.125L;
        tre.push_back(dup);
    }
    tre.push_back(TERM(-0.0L, {1}, {1}));
    tre.push_back(TERM(0.0L, {0, 1}, {0, 1}, 'S'));
    AMPLIM = -1;
    SAMEFORALLTHREADS({"stored terms", one, two, tre, 8, true});
}

TEST_F(PACKMULTEST, ContributionsThatCancelToZero)
{
    // The second factor holds each term twice, the second time negated: every key's contributions
    // cancel, to +0 after the first pair, and the cut is off, so every zero stays in its place.
    std::mt19937_64 g(7);
    const std::vector<TROWVAR> one = SERIES(g, 200, 2);
    std::vector<TROWVAR> two = SERIES(g, 100, 2), neg = two;
    for (TROWVAR &t : neg) t.AMP = -t.AMP;
    two.insert(two.end(), neg.begin(), neg.end());
    AMPLIM = -1;
    SAMEFORALLTHREADS({"cancellations", one, two, {}, 10, true});
    int zeros = 0;
    for (int32_t k = 1; k <= MECTRE; ++k) zeros += ROWTRE[k].AMP == 0;
    EXPECT_EQ(zeros, MECTRE);
    AMPLIM = 1e-9L;
}

TEST_F(PACKMULTEST, AResultThatGrowsTheStoreAndEveryTable)
{
    // Wide multipliers: some 10^5 distinct product terms, far past the first capacity of ROWTRE and
    // the first size of each owner's table.
    std::mt19937_64 g(11);
    const std::vector<TROWVAR> one = SERIES(g, 500, 9), two = SERIES(g, 500, 9);
    SAMEFORALLTHREADS({"growing", one, two, {}, 24, false});
    EXPECT_GT(MECTRE, 64 * ROWFIRSTCAP);
}

TEST_F(PACKMULTEST, AmplitudesAtTheSplitThresholdsDecideThePath)
{
    // The packing tests each factor amplitude on its bits; the answer must be AMPWITHIN's, at and on
    // both sides of 2^-900 and 2^900, for both signs, zeros, the subnormals, infinity and NaN.
    const long double lo = SPLITFACTORLOW, hi = SPLITFACTORHIGH;
    const long double inf = std::numeric_limits<long double>::infinity();
    const long double values[] = {0.0L,
                                  -0.0L,
                                  1.0L,
                                  lo,
                                  std::nextafter(lo, 0.0L),
                                  std::nextafter(lo, 1.0L),
                                  hi,
                                  std::nextafter(hi, inf),
                                  std::nextafter(hi, 0.0L),
                                  std::numeric_limits<long double>::denorm_min(),
                                  std::numeric_limits<long double>::min(),
                                  inf,
                                  std::numeric_limits<long double>::quiet_NaN()};
    for (long double v : values)
        for (long double sign : {1.0L, -1.0L}) {
            const long double a = sign * v;
            SCOPED_TRACE(testing::Message() << "amplitude " << a);
            // The other factor keeps every product within range: 1 against small amplitudes, 2^-900
            // against large ones.
            const long double other = std::fabs(a) > 1 ? lo : 1.0L;
            LOADSERIES(MECONE, ROWONE, {TERM(a, {1}, {1})});
            LOADSERIES(MECTWO, ROWTWO, {TERM(other, {0, 1}, {0, 1}), TERM(0.5L, {1}, {2}, 'S')});
            LOADSERIES(MECTRE, ROWTRE, {});
            MAXSUM = 8;
            TPACKMUL S;
            EXPECT_EQ(PACKEDFITS(S, 1.0L), AMPWITHIN(a, lo, hi));
            // As the second factor too.
            LOADSERIES(MECONE, ROWONE, {TERM(other, {0, 1}, {0, 1})});
            LOADSERIES(MECTWO, ROWTWO, {TERM(a, {1}, {1})});
            EXPECT_EQ(PACKEDFITS(S, 1.0L), AMPWITHIN(a, lo, hi));
        }
}

TEST_F(PACKMULTEST, ASlicedProductOnOneThreadGivesTheSameBits)
{
    // A product with many pairs a first-factor term, on one thread: walked in one table, then slice
    // by slice; and on several threads.
    std::mt19937_64 g(13);
    const std::vector<TROWVAR> one = SERIES(g, 40, 3), two = SERIES(g, 3000, 3);
    std::vector<TROWVAR> first;
    for (int64_t from : {INT64_MAX, (int64_t)0}) {
        SCOPED_TRACE(from == 0 ? "sliced" : "one table");
        SLICEDFROM = from;
        THREADCOUNT = 1;
        LOADSERIES(MECONE, ROWONE, one);
        LOADSERIES(MECTWO, ROWTWO, two);
        LOADSERIES(MECTRE, ROWTRE, {});
        MAXSUM = 24;
        testing::internal::CaptureStdout();
        MULTFORROW(1.0L);
        testing::internal::GetCapturedStdout();
        const std::vector<TROWVAR> got = SERIESOF(MECTRE, ROWTRE);
        if (first.empty())
            first = got;
        else
            EXPECT_TRUE(SAMESERIES(got, first));
    }
    EXPECT_GT(MECTRE, 1000);
}

namespace {

// SERIES with lane LANE of every term set to a value drawn from -MOST..MOST (one term at MOST
// exactly): LANE 0..5 the powers, 6..11 the multipliers.
std::vector<TROWVAR> WITHLANE(std::vector<TROWVAR> v, std::mt19937_64 &g, int LANE, int MOST)
{
    for (size_t k = 0; k < v.size(); ++k) {
        int8_t &x = LANE < 6 ? v[k].MEC.V[LANE] : v[k].MAR.V[LANE - 6];
        x = (int8_t)(k == 7 ? MOST : (int)(g() % (uint64_t)(2 * MOST + 1)) - MOST);
    }
    return v;
}

} // namespace

TEST_F(PACKMULTEST, WideLanesTakeThePackedPathWithTheSameBits)
{
    // Lanes beyond -63..63 whose largest magnitudes in the two factors add up to at most 127: packed
    // with biases of their own, on every thread count and both walks, and the same terms as the plain
    // product. The lanes of a' and of l, h' carry the high degrees; 127 against 0 puts a bias at the top.
    const struct {
        const char *what;
        int lane, one, two;
    } cases[] = {
        {"l: 100 and 27", 6, 100, 27},         {"l: 27 and 100", 6, 27, 100}, {"h': 64 and 63", 11, 64, 63},
        {"a': 99 and 1", 5, 99, 1},            {"a: 120 and 7", 4, 120, 7},   {"g: 127 and 0", 7, 127, 0},
        {"g': 0 and 127", 10, 0, 127},
    };
    for (const auto &c : cases) {
        std::mt19937_64 g(17);
        const std::vector<TROWVAR> one = WITHLANE(SERIES(g, 300, 2), g, c.lane, c.one);
        const std::vector<TROWVAR> two = WITHLANE(SERIES(g, 200, 2), g, c.lane, c.two);
        LOADSERIES(MECONE, ROWONE, one);
        LOADSERIES(MECTWO, ROWTWO, two);
        LOADSERIES(MECTRE, ROWTRE, {});
        MAXSUM = 6;
        TPACKMUL S;
        EXPECT_TRUE(PACKEDFITS(S, 1.0L)) << c.what;
        SAMEFORALLTHREADS({c.what, one, two, {}, 6, true});
    }
}

TEST_F(PACKMULTEST, LaneMagnitudesAddingUpToMoreThan127AreNotPacked)
{
    // Past 127 a pair's sum or its negation may leave the signed byte: the product must stop where
    // the definition does, which the index path does.
    const struct {
        int lane, one, two;
        bool packed;
    } cases[] = {
        {6, 63, 63, true},  {6, 64, 63, true},  {6, 64, 64, false}, {6, 100, 28, false},
        {5, 100, 27, true}, {5, 100, 28, false}, {11, 0, 127, true}, {11, 0, 128, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "lane " << c.lane << ": " << c.one << " and " << c.two);
        const auto term = [&](int v) {
            TROWVAR t = TERM(1, {1}, {1, 2});
            (c.lane < 6 ? t.MEC.V[c.lane] : t.MAR.V[c.lane - 6]) = (int8_t)(v == 128 ? -128 : v);  // magnitude 128: -128
            return t;
        };
        LOADSERIES(MECONE, ROWONE, {TERM(1, {}, {3}), term(-c.one)});
        LOADSERIES(MECTWO, ROWTWO, {term(c.two), TERM(1, {}, {1}, 'S')});
        LOADSERIES(MECTRE, ROWTRE, {});
        MAXSUM = 6;
        TPACKMUL S;
        EXPECT_EQ(PACKEDFITS(S, 1.0L), c.packed);
    }
}

TEST_F(PACKMULTEST, EachListsPairsTakeBiasesOfTheirOwn)
{
    // Only the pairs a list walks need their lanes to add up within the signed byte: a term of power
    // 1 at magnitude A meets the terms of power 0 (at most B); the term of power 6 (at C) meets only
    // the first factor's term of power 0 (at magnitude 3 on lane 6, 0 on the others). The factors'
    // largest magnitudes add up to more than 127 in every case; each list's, right at the limit or
    // one past it.
    const struct {
        const char *what;
        int lane, a, b, c;
        bool packed;
    } cases[] = {
        {"multiplier, the short list at 127", 6, 100, 27, 100, true},
        {"multiplier, the short list at 128", 6, 100, 28, 100, false},
        {"multiplier, the long list at 127", 6, 100, 27, 124, true},
        {"multiplier, the long list at 128", 6, 100, 27, 125, false},
        {"last multiplier, both lists at 127", 11, 27, 100, 127, true},
        {"power of a', the short list at 127", 5, 100, 27, 110, true},
        {"power of a', the short list at 128", 5, 100, 28, 110, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto term = [&](std::initializer_list<int> mec, int v, char type = 'C') {
            TROWVAR t = TERM(1, mec, {1, 2}, type);
            (c.lane < 6 ? t.MEC.V[c.lane] : t.MAR.V[c.lane - 6]) = (int8_t)v;
            return t;
        };
        const std::vector<TROWVAR> one = {TERM(1, {}, {3}), term({1}, -c.a)};
        const std::vector<TROWVAR> two = {term({}, c.b), TERM(1, {}, {1}, 'S'), term({6}, c.c, 'S')};
        LOADSERIES(MECONE, ROWONE, one);
        LOADSERIES(MECTWO, ROWTWO, two);
        LOADSERIES(MECTRE, ROWTRE, {});
        MAXSUM = 6;
        TPACKMUL S;
        ASSERT_EQ(PACKEDFITS(S, 1.0L), c.packed);
        if (c.packed) SAMEFORALLTHREADS({c.what, one, two, {}, 6, true});
    }
}

TEST(PACKEDBORDER, NoProductOfAnAdmittedRunFallsBack)
{
    // Runs the options admit, up to multipliers of order + degree 127 and powers of a' down to
    // -(degree + 1), each at small cost: every product on the packed path.
    const struct {
        const char *what;
        int degree;
        const char *orders;
    } runs[] = {
        {"the run without options", 27, "10:2,8:6,6:12,4"},
        {"degree 99 at order 4", 99, "4"},
        {"degree 99, order 20 for cos H", 99, "20:1,2"},
        {"degree 99, order 16 for cos H", 99, "16:1,2"},
        {"order 24 at degree 0: multipliers reach 25", 20, "24:0,2"},
    };
    TPRODUCTHOOKS hooks;
    for (const auto &r : runs) {
        SCOPED_TRACE(r.what);
        SCRATCHDIR scratch;
        TRUNCHOICE c;
        c.DEGREE = r.degree;
        std::string why;
        ASSERT_TRUE(PARSEORDERS(r.orders, c.ORDERS, why)) << why;
        ASSERT_TRUE(BOORUNCHOICE(c, why)) << why;
        c.THREADS = 3;
        const int64_t before = PACKEDREFUSED;
        HOSTDO([&] { RUNINPROCESS(c); });
        EXPECT_EQ(PACKEDREFUSED, before) << "products on the index path";
    }
}

namespace {

// The series of a run at degree 99, written once for the tests below.
struct HIGHDEGREE : PACKMULTEST {
    static std::unique_ptr<SCRATCHDIR> DIR;
    static int STATUS;
    static void SetUpTestSuite()
    {
        DIR = std::make_unique<SCRATCHDIR>();
        std::string out, err;
        STATUS = RUNCOMMAND(std::string(DISTURBEXE()) + " --degree 99 --orders 4", out, err);
    }
    static void TearDownTestSuite() { DIR.reset(); }
    static std::vector<TROWVAR> READ(const char *NAME)
    {
        REATXTFILE(NAME, MECONE, ROWONE);
        return SERIESOF(MECONE, ROWONE);
    }
};
std::unique_ptr<SCRATCHDIR> HIGHDEGREE::DIR;
int HIGHDEGREE::STATUS;

} // namespace

TEST_F(HIGHDEGREE, TheLargestProductsAsTheIndexPathMakesThem)
{
    // The Legendre step of degree 99 (with P_97 stored, scaled as the recurrence scales it) and the
    // product of degree 99: packed on wide lanes, on one table, sliced, and on 3 and 15 threads (the
    // pairs spread, and walked by slice), both walks; every result the index path's, bit for bit.
    ASSERT_EQ(STATUS, 0);
    std::vector<TROWVAR> p97 = READ("pol97.txt");
    for (TROWVAR &t : p97) t.AMP = t.AMP * (-98.0L / 99.0L);
    const struct {
        const char *what;
        std::vector<TROWVAR> one, two, tre;
        long double am;
    } cases[] = {
        {"P_98 x cos H + P_97", READ("pol98.txt"), READ("pol01.txt"), p97, 197.0L / 99.0L},
        {"P_99 x (1/r')(r/r')^99", READ("pol99.txt"), READ("pec99.txt"), {}, 1.0L},
    };
    struct TRUN {
        const char *what;
        int threads;
        bool wide;
        int64_t sliced, spread;
        int64_t round = SPREADROUNDPAIRS;
    } runs[] = {{"one table", 1, true, INT64_MAX, SPREADPAIRS},
                {"one pair at a time", 1, false, INT64_MAX, SPREADPAIRS},
                {"sliced on one thread", 1, true, 0, SPREADPAIRS},
                {"3 threads", 3, false, INT64_MAX, SPREADPAIRS},
                {"15 threads", 15, true, INT64_MAX, SPREADPAIRS},
                {"15 threads in rounds of 20000 pairs", 15, true, INT64_MAX, SPREADPAIRS, 20000},
                {"15 threads by slice", 15, true, INT64_MAX, 0}};
    const bool wide = WIDEWALK;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto multiply = [&]() {
            LOADSERIES(MECONE, ROWONE, c.one);
            LOADSERIES(MECTWO, ROWTWO, c.two);
            LOADSERIES(MECTRE, ROWTRE, c.tre);
            MAXSUM = 4;
            testing::internal::CaptureStdout();
            MULTFORROW(c.am);
            testing::internal::GetCapturedStdout();
            return SERIESOF(MECTRE, ROWTRE);
        };
        INDEXPRODUCT = true;
        const std::vector<TROWVAR> want = multiply();
        INDEXPRODUCT = false;
        ASSERT_GT(want.size(), 10000u);
        LOADSERIES(MECONE, ROWONE, c.one);
        LOADSERIES(MECTWO, ROWTWO, c.two);
        LOADSERIES(MECTRE, ROWTRE, c.tre);
        TPACKMUL S;
        ASSERT_TRUE(PACKEDFITS(S, c.am)) << "not on the packed path";
        for (const TRUN &r : runs) {
            SCOPED_TRACE(r.what);
            THREADCOUNT = r.threads;
            WIDEWALK = wide && r.wide;
            SLICEDFROM = r.sliced;
            SPREADPAIRSPERTERM = r.spread;
            SPREADROUND = r.round;
            EXPECT_TRUE(SAMESERIES(multiply(), want));
        }
        WIDEWALK = wide;
        SPREADROUND = SPREADROUNDPAIRS;
    }
}

TEST(KEYSLICETEST, TheSliceOfAProductTermIsTheSumOfItsFactorsSlices)
{
    // The division by slice rests on it: powers drawn anywhere in the signed byte, as long as each
    // sum fits its byte as a product term's must, narrow and wide lanes alike.
    std::mt19937_64 g(23);
    const auto word = [](const int *P) {
        uint64_t w = 0;
        for (int i = 0; i < 6; ++i) w |= (uint64_t)(uint8_t)(int8_t)P[i] << (8 * i);
        return w;
    };
    for (int most : {3, 63, 127})
        for (int k = 0; k < 20000; ++k) {
            int a[6], b[6], c[6];
            for (int i = 0; i < 6; ++i) {
                a[i] = (int)(g() % (uint64_t)(2 * most + 1)) - most;
                const int lo = std::max(-128 - a[i], -most), hi = std::min(127 - a[i], most);
                b[i] = lo + (int)(g() % (uint64_t)(hi - lo + 1));
                c[i] = a[i] + b[i];
            }
            ASSERT_EQ(KEYSLICE(word(c)), (KEYSLICE(word(a)) + KEYSLICE(word(b))) % KEYSLICES) << "lanes within " << most;
            // And it is the linear form of the signed powers itself, however it is worked out.
            int form = 0;
            for (int i = 0; i < 6; ++i) form += SLICEWEIGHT[i] * a[i];
            ASSERT_EQ(KEYSLICE(word(a)), ((form % KEYSLICES) + KEYSLICES) % KEYSLICES) << "lanes within " << most;
        }
    // The tags above the powers play no part.
    const int p[6] = {1, 2, 3, 4, 5, -6};
    EXPECT_EQ(KEYSLICE(word(p) | 0x0101ull << 48), KEYSLICE(word(p)));
}
