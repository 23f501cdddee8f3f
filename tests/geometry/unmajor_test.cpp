// The majorants of one body hold on their discs: at random complex elements on the edge of each disc
// and inside, against the exact geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "geometry/unexact.h"
#include "geometry/unmajor.h"

static constexpr long double PI = std::numbers::pi_v<long double>;

TEST(BODYMAJORANT, HoldsAtRandomComplexElementsOnItsDisc)
{
    // Points on the edge of each disc, where the moduli are largest, and inside; the bound must hold
    // to the rounding of the values (a few units of 2^-64).
    const struct { long double RHO, SIG; } cases[] = {{0.01L, 0.01L}, {0.2L, 0.5L}, {0.45L, 0.9L}, {0.64L, 0.99L}, {0, 0.3L}};
    std::mt19937_64 G(7);
    std::uniform_real_distribution<double> U(0, 1);
    for (auto c : cases) {
        SCOPED_TRACE(c.RHO);
        const TBODYMAJ B = BODYMAJORANT(c.RHO, c.SIG);
        ASSERT_TRUE(std::isfinite(B.UNIT));
        const long double x1 = KEPLERX1(c.RHO);
        EXPECT_LE(c.RHO * std::cosh(x1), x1);
        EXPECT_GT(c.RHO * std::cosh(x1 * (1 - 1e-9L)), x1 * (1 - 1e-9L) - 1e-30L);
        for (int k = 0; k < 400; ++k) {
            const long double f = k % 2 ? 1 : U(G);
            const TCPLX e = std::polar(c.RHO * f, (long double)(2 * PI * U(G)));
            const TCPLX s = std::polar(c.SIG * f, (long double)(2 * PI * U(G)));
            const TBODY<TCPLX> Y = BODYAT<TCPLX>(e, s, 2 * PI * U(G), 2 * PI * U(G), 2 * PI * U(G));
            const long double slack = 1 + 1e-15L;
            EXPECT_LE(std::abs(Y.ROVERA), B.ROVERA * slack);
            EXPECT_LE(std::abs(Y.AOVERR), B.AOVERR * slack);
            const long double len = std::sqrt(std::norm(Y.UNIT[0]) + std::norm(Y.UNIT[1]) + std::norm(Y.UNIT[2]));
            EXPECT_LE(len, B.UNIT * slack);
        }
    }
    // Beyond the Laplace limit's reach, or s beyond 1: no majorant.
    EXPECT_FALSE(std::isfinite(BODYMAJORANT(0.66L, 0.1L).AOVERR));
    EXPECT_FALSE(std::isfinite(BODYMAJORANT(0.1L, 1.0L).UNIT));
}
