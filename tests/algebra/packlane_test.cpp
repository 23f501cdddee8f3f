// The lane arithmetic of the packed product on the lanes' full ranges: every byte value in every lane,
// against the same sums done byte by byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "algebra/packlane.h"

namespace {

// Lane I of W, and W with lane I set to V.
int LANE(uint64_t W, int I)
{
    return (int)(W >> (8 * I) & 0xFF);
}
uint64_t WITHLANE(uint64_t W, int I, int V)
{
    return (W & ~(0xFFull << (8 * I))) | (uint64_t)(V & 0xFF) << (8 * I);
}

// Lane I of the pattern number K: each lane runs through all 256 values, offset from the others.
int PATTERN(int K, int I)
{
    return (K + 37 * I * I + 11 * I) & 0xFF;
}

} // namespace

// Lanes add modulo 256 without carries, the two bytes above them left zero: every pair of byte values
// in every lane, the six lanes different at each step.
TEST(LANEADD, EveryPairOfBytesInEveryLane)
{
    for (int x = 0; x < 256; ++x)
        for (int y = 0; y < 256; ++y) {
            uint64_t X = 0xABCD000000000000ull, Y = 0x1234000000000000ull;
            for (int i = 0; i < 6; ++i) {
                X = WITHLANE(X, i, PATTERN(x, i));
                Y = WITHLANE(Y, i, PATTERN(y, 5 - i));
            }
            const uint64_t Z = LANEADD(X, Y);
            ASSERT_EQ(Z >> 48, 0u) << x << " " << y;
            for (int i = 0; i < 6; ++i)
                ASSERT_EQ(LANE(Z, i), (PATTERN(x, i) + PATTERN(y, 5 - i)) & 0xFF) << "lane " << i << ": " << x << " + " << y;
        }
}

// The narrow bias adds 64 to every lane of a key word, modulo 256, and the bias of a sum comes off by
// flipping the top bits: every byte value in every lane.
TEST(LANEBIAS, EveryByteInEveryLane)
{
    for (int v = 0; v < 256; ++v) {
        uint64_t W = 0;
        for (int i = 0; i < 6; ++i) W = WITHLANE(W, i, PATTERN(v, i));
        const uint64_t B = LANEBIAS(W), U = LANEUNBIAS(W);
        ASSERT_EQ(B >> 48, 0u) << v;
        for (int i = 0; i < 6; ++i) {
            ASSERT_EQ(LANE(B, i), (PATTERN(v, i) + NARROWBIAS) & 0xFF) << "lane " << i << ": " << v;
            ASSERT_EQ(LANE(U, i), PATTERN(v, i) ^ 0x80) << "lane " << i << ": " << v;
        }
    }
}

// The product's claim: lanes a and b biased by BA and BB = 128 - BA, each bias at least its lane's
// magnitude and |a| + |b| <= 127, add as whole words without a carry between lanes, each lane of the
// sum a + b + 128, whose top bit flipped is the signed byte of a + b. Every such a, b and bias, each in
// a lane of its own, the other lanes at the edges of theirs.
TEST(LANEADD, BiasedLanesAddAsWholeWordsWithoutCarries)
{
    const int edges[][3] = {{127, 0, 127}, {-127, 0, 127}, {0, 0, 64}, {-63, -64, 64}, {63, 64, 64}};
    long checked = 0;
    for (int a = -127; a <= 127; ++a)
        for (int b = -(127 - std::abs(a)); b <= 127 - std::abs(a); ++b)
            for (int ba = std::abs(a); ba <= 128 - std::abs(b); ++ba) {
                const int lane = (int)(checked++ % 6);
                uint64_t X = 0, Y = 0;
                int want[6];
                for (int i = 0; i < 6; ++i) {
                    const int *e = edges[(i + lane) % 5];
                    const int ai = i == lane ? a : e[0], bi = i == lane ? b : e[1], bai = i == lane ? ba : e[2];
                    X = WITHLANE(X, i, ai + bai);
                    Y = WITHLANE(Y, i, bi + (128 - bai));
                    want[i] = ai + bi;
                }
                const uint64_t SUM = X + Y;
                ASSERT_EQ(SUM >> 48, 0u) << a << " " << b << " " << ba;
                const uint64_t U = LANEUNBIAS(SUM);
                for (int i = 0; i < 6; ++i) {
                    ASSERT_EQ(LANE(SUM, i), want[i] + 128) << "lane " << i << ": " << a << " " << b << " " << ba;
                    ASSERT_EQ((int8_t)LANE(U, i), want[i]) << "lane " << i << ": " << a << " " << b << " " << ba;
                }
            }
    EXPECT_GT(checked, 0);
}

// The sign test: true exactly when the first lane (from lane 0) that is not 128 is below 128. Every
// byte value in every lane as the first that decides, the lanes before it 128, those after it at
// every byte value too (by pattern); and all lanes 128, the zero term, which is not negative.
TEST(FIRSTNEGATIVE, TheFirstLaneThatIsNotZeroDecides)
{
    uint64_t zero = 0;
    for (int i = 0; i < 6; ++i) zero = WITHLANE(zero, i, 128);
    EXPECT_FALSE(FIRSTNEGATIVE(zero));
    for (int first = 0; first < 6; ++first)
        for (int v = 0; v < 256; ++v) {
            if (v == 128) continue;
            for (int rest = 0; rest < 256; ++rest) {
                uint64_t S = 0;
                for (int i = 0; i < 6; ++i) S = WITHLANE(S, i, i < first ? 128 : i == first ? v : PATTERN(rest, i));
                ASSERT_EQ(FIRSTNEGATIVE(S), v < 128) << "lane " << first << " = " << v << ", pattern " << rest;
            }
        }
}
