// The term-line amplitude PUTAMP26 against printf's "%.16Le" on the 80-bit format: every character,
// on random encodings, on the amplitudes' range, and on the values where rounding is hardest.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "text/unforstr.h"

namespace {

// The blank, the sign position (blank unless negative; minus zero is not), then printf's digits of |x|.
std::string REFAMP(long double x)
{
    char buf[128];
    buf[0] = ' ';
    buf[1] = x < 0 ? '-' : ' ';
    int n = std::snprintf(buf + 2, sizeof buf - 2, "%.16Le", std::fabs(x));
    return std::string(buf, n + 2);
}

std::string BITS(long double x)
{
    unsigned char b[sizeof(long double)];
    std::memcpy(b, &x, sizeof x);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02x%02x:%02x%02x%02x%02x%02x%02x%02x%02x", b[9], b[8], b[7], b[6], b[5], b[4],
                  b[3], b[2], b[1], b[0]);
    return buf;
}

// Compares PUTAMP26 with the reference on each value it is given; reports the first few mismatches.
struct TALLY {
    long COUNT = 0, BAD = 0;
    void CHECK(long double x)
    {
        char d[160];
        std::memset(d, 'x', sizeof d);
        int n = PUTAMP26(d, x);
        ++COUNT;
        std::string got(d, n > 0 && n < 100 ? n : 0), want = REFAMP(x);
        if (got == want && d[n] == '\0') return;
        if (++BAD <= 10) ADD_FAILURE() << "bits " << BITS(x) << ": got [" << got << "] want [" << want << "]";
    }
    // X and both signs of its neighbours J ulps away, J = 1..K.
    void AROUND(long double x, int K)
    {
        CHECK(x);
        CHECK(-x);
        long double up = x, down = x;
        for (int j = 0; j < K; ++j) {
            up = std::nextafter(up, LDBL_MAX);
            down = std::nextafter(down, -LDBL_MAX);
            CHECK(up);
            CHECK(-up);
            CHECK(down);
            CHECK(-down);
        }
    }
    ~TALLY()
    {
        ::testing::Test::RecordProperty("values", std::to_string(COUNT));
        EXPECT_EQ(BAD, 0) << "mismatches among " << COUNT << " values";
    }
};

// A finite encoding: sign, 15-bit exponent below all ones, and the 64-bit mantissa whose integer bit
// agrees with the exponent (clear exactly for zero and subnormals).
long double ENCODE(bool neg, int ex, uint64_t mant)
{
    if (ex == 0) mant &= ~(uint64_t(1) << 63);
    else mant |= uint64_t(1) << 63;
    uint16_t se = uint16_t((neg ? 0x8000 : 0) | ex);
    unsigned char b[sizeof(long double)] = {};
    std::memcpy(b, &mant, 8);
    std::memcpy(b + 8, &se, 2);
    long double x;
    std::memcpy(&x, b, sizeof x);
    return x;
}

} // namespace

TEST(PUTAMP26, KnownTexts)
{
    const struct { long double x; const char *text; } cases[] = {
        {0.0L, "  0.0000000000000000e+00"},
        {-0.0L, "  0.0000000000000000e+00"},
        {1.0L, "  1.0000000000000000e+00"},
        {-1.5L, " -1.5000000000000000e+00"},
        {0.0234375L, "  2.3437500000000000e-02"},
        {0.1L, "  1.0000000000000000e-01"},
        {1.0L / 3, "  3.3333333333333333e-01"},
        {1e4L, "  1.0000000000000000e+04"},
        {-2.5e-20L, " -2.5000000000000000e-20"},
        // 2^-1 · 1.25 = 0.625, and 12345678901234567.5 rounds to the even 17th digit
        {12345678901234567.5L, "  1.2345678901234568e+16"},
        {12345678901234566.5L, "  1.2345678901234566e+16"},
        {LDBL_MAX, "  1.1897314953572318e+4932"},
        {-LDBL_TRUE_MIN, " -3.6451995318824746e-4951"},
    };
    for (auto c : cases) {
        char d[160];
        int n = PUTAMP26(d, c.x);
        EXPECT_EQ(std::string(d, n), c.text) << "bits " << BITS(c.x);
    }
}

// The amplitude field of a term line and the general writer at width 26 are one text (for two-digit
// exponents; beyond them PUTAMP26 keeps its leading blank while FLOATWITHPOWER's text grows).
TEST(PUTAMP26, SameAsFloatWithPowerAt26)
{
    const long double xs[] = {0.0L, -0.0L, 7.5e-3L, -123.456L, 1e-21L, 9.999999999999999999e16L, 1e99L, -1e-99L};
    for (long double x : xs) {
        char d[160];
        int n = PUTAMP26(d, x);
        EXPECT_EQ(std::string(d, n), FLOATWITHPOWER(x, 26)) << "bits " << BITS(x);
    }
}

// 300,000 uniformly random finite encodings, all exponents and subnormals included (printf is slow
// on large exponents, hence the smaller count).
TEST(PUTAMP26, RandomEncodings)
{
    TALLY t;
    std::mt19937_64 rng(20240611);
    for (int i = 0; i < 300000; ++i) {
        uint64_t r = rng();
        t.CHECK(ENCODE(r & 1, int((r >> 1) % 0x7fff), rng()));
    }
}

// 4,000,000 random values with binary exponents on and around the integer path's borders
// (about 1e-27 to 1e21), both signs.
TEST(PUTAMP26, RandomAroundTheIntegerRange)
{
    TALLY t;
    std::mt19937_64 rng(7);
    for (int i = 0; i < 4000000; ++i) {
        uint64_t r = rng();
        t.CHECK(ENCODE(r & 1, 16383 - 90 + int((r >> 1) % 161), rng()));
    }
}

// 8,000,000 random values in the range of the program's amplitudes, 1e-20 <= |x| <= 1e4, both signs.
TEST(PUTAMP26, RandomAmplitudes)
{
    TALLY t;
    std::mt19937_64 rng(11);
    while (t.COUNT < 8000000) {
        uint64_t r = rng();
        long double x = ENCODE(r & 1, 16383 - 67 + int((r >> 1) % 81), rng());
        if (std::fabs(x) >= 1e-20L && std::fabs(x) <= 1e4L) t.CHECK(x);
    }
}

// Exact ties at the 17th digit: x = t · 2^-d with t odd and t · 5^d of 18 digits, so the decimal
// expansion of x has 18 significant digits ending in 5 and must round half to even; for d = 0 the
// integers of 18 digits ending in 5. Up to 20,000 t per d (all of them where fewer), d = 0..25, with
// the neighbours one ulp up and down, both signs.
TEST(PUTAMP26, ExactTiesAndNeighbours)
{
    TALLY t;
    std::mt19937_64 rng(13);
    unsigned __int128 p5 = 1;
    for (int d = 0; d <= 25; ++d, p5 *= 5) {
        const unsigned __int128 lo18 = (unsigned __int128)100000000000000000ull, hi18 = lo18 * 10 - 1;
        const unsigned step = d == 0 ? 10 : 2;
        unsigned __int128 tlo = (lo18 + p5 - 1) / p5, thi = hi18 / p5;
        if (thi > UINT64_MAX) thi = UINT64_MAX;
        while (tlo % step != step / 2) ++tlo;  // odd, or 5 mod 10 for d = 0
        if (tlo > thi) continue;
        const uint64_t many = uint64_t((thi - tlo) / step + 1);
        const uint64_t n = many < 20000 ? many : 20000;
        for (uint64_t i = 0; i < n; ++i) {
            uint64_t tt = uint64_t(tlo) + step * (many <= 20000 ? i : rng() % many);
            long double x = std::ldexp((long double)tt, -d);
            ASSERT_EQ((long double)tt, std::ldexp(x, d)) << "t " << tt << " is not exact in 64 bits";
            // The generator's claim: 18 significant digits, the last a 5, nothing after it.
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.19Le", x);
            ASSERT_EQ(std::string(buf + 18, 3), "500") << buf;
            t.AROUND(x, 1);
        }
    }
}

// Powers of two over the whole exponent range, subnormal ones included, and decimal powers from
// strtold, with one and two ulps either side, both signs.
TEST(PUTAMP26, PowersOfTwoAndTen)
{
    TALLY t;
    for (int e = -16445; e <= 16383; ++e) t.AROUND(std::ldexp(1.0L, e), 1);
    for (int n = -4951; n <= 4932; ++n) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "1e%d", n);
        t.AROUND(std::strtold(buf, nullptr), 2);
    }
    // 10^n exact in 64 bits for n <= 27
    long double p = 1;
    for (int n = 0; n <= 27; ++n, p *= 10) t.AROUND(p, 50);
}

// Values just under a power of ten, where the 17 digits 9.999...9 carry into 1.000...0 and the
// exponent grows by one: the long double nearest 9.99999999999999995e+n and its neighbours, 4 ulps
// either side over the whole range and 300 in the integer path's range (where the carry point, about
// 90 ulps below 10^(n+1), is inside the window).
TEST(PUTAMP26, CarryIntoTheNextPowerOfTen)
{
    TALLY t;
    for (int n = -4950; n <= 4931; ++n) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "9.99999999999999995e%d", n);
        t.AROUND(std::strtold(buf, nullptr), n >= -30 && n <= 25 ? 300 : 4);
    }
}

TEST(PUTAMP26, ExtremesAndSmallNumbers)
{
    TALLY t;
    t.AROUND(LDBL_MAX, 4);
    t.AROUND(LDBL_MIN, 4);
    t.AROUND(LDBL_TRUE_MIN, 4);
    t.AROUND(0.0L, 4);
    // integers and binary fractions, whose texts end in runs of zeros
    for (int i = 1; i <= 100000; ++i) {
        t.CHECK(i);
        t.CHECK(-i / 1024.0L);
    }
}
