// The error figures of the collected families: the tail of a'/Delta with the eccentricities, and each
// family's bound and estimate against the exact Laplace-coefficient value of the families of total
// power 2 or less, at three values of alpha.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>

#include "collect/unfamerr.h"
#include "collect/unlaplace.h"
#include "collect/uncolout.h"
#include "collectsupport.h"

TEST(SUMTAILBOUND, GrowsWithTheEccentricitiesAndEndsWhereTheSeriesNeedNotConverge)
{
    const struct { long double X, E, EP, WANT; } cases[] = {
        {0.5L, 0, 0, std::ldexp(1.0L, -27)},                                      // alpha^28 / (1 - alpha)
        {0.5L, 0.2L, 0, std::pow(0.6L, 28.0L) / 0.4L},                            // r/r' <= 0.6
        {0.5L, 0, 0.2L, std::pow(0.625L, 28.0L) / (0.375L * 0.8L)},               // and a'/r' <= 1.25
        {0.63L, 0.3L, 0.3L, INFINITY},                                            // r/r' up to 1.17
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.E);
        const long double b = SUMTAILBOUND(27, c.X, c.E, c.EP);
        if (std::isinf(c.WANT))
            EXPECT_TRUE(std::isinf(b));
        else
            EXPECT_NEAR((double)(b / c.WANT), 1.0, 1e-15);
    }
}

TEST(FAMLASTDEGREE, IsTheLastDegreeWhoseOrderReachesThePower)
{
    TCOLRUN R;
    R.DEGREE = 27;
    R.ORDERS = DEFAULTORDERS;
    const struct { int P, WANT; } cases[] = {{0, 27}, {4, 27}, {5, 12}, {6, 12}, {7, 6}, {8, 6}, {10, 2}, {11, -1}};
    for (auto c : cases) EXPECT_EQ(FAMLASTDEGREE(R, c.P), c.WANT) << c.P;
}

// A family of one Laplace coefficient b_s^(j) times a polynomial in n of degree up to its power is
// what the estimate models: from the degrees up to M alone (an amplitude above M, of a degree whose
// order does not reach the power, is left out) it finds the exact tail, also where the polynomial
// changes sign beyond M or vanishes at a degree up to M.
TEST(FAMESTIMATE, IsTheTailOfALaplaceCoefficientTimesAPolynomial)
{
    const struct {
        const char *WHAT;
        int TWOS, J;
        std::vector<long double> POLY;  // coefficients of n^0, n^1, ...
        std::vector<int> POW;
        int M;
        long double X;
    } cases[] = {
        {"(24 - n) b^(12), zero at 24, below zero above", 1, 12, {24, -1}, {1, 0, 0, 0}, 27, 0.8L},
        {"(24 - n) b^(12) from degrees up to 20", 1, 12, {24, -1}, {1, 0, 0, 0}, 20, 0.63L},
        {"(n - 31) b^(16), the tail changes sign", 1, 16, {-31, 1}, {0, 0, 1, 0}, 27, 0.8L},
        {"one degree of b^(27)", 1, 27, {1}, {0, 0, 0, 0}, 27, 0.8L},
        {"one degree of c^(24), s = 3/2", 3, 24, {1}, {0, 2, 0, 0}, 25, 0.8L},
        {"(n^2 - 100) b^(6), zero at 10", 1, 6, {-100, 0, 1}, {1, 0, 1, 0}, 27, 0.5L},
        {"(2 + n) c^(3), s = 3/2", 3, 3, {2, 1}, {0, 1, 0, 1}, 27, 0.8L},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.WHAT);
        const std::vector<long double> b = LAPLACESERIES(c.TWOS, c.J, 4000);
        TFAMKEY K{};
        for (int i = 0; i < NUMPOW; ++i) K.POW[i] = (int8_t)c.POW[i];
        TFAMILY F;
        long double tail = 0;
        for (int n = 0; n < (int)b.size(); ++n) {
            long double p = 0;
            for (size_t i = c.POLY.size(); i-- > 0;) p = p * n + c.POLY[i];
            const long double a = p * b[n];
            if (a == 0) continue;
            if (n <= c.M)
                F[n] = a;
            else
                tail += a * std::pow(c.X, (long double)n);
        }
        F[c.M + 2] = 1e3L;
        EXPECT_NEAR((double)(FAMESTIMATE(K, F, c.M, c.X) / std::fabs(tail)), 1.0, 1e-9);
    }
}

TEST(FAMESTIMATE, IsNothingWithoutDegreesAndNoneWhereItsSumDoesNotSettle)
{
    const TFAMKEY K = KEY({0, 0, 0, 0}, {1, -1, 0, 0, 0, 0});
    EXPECT_EQ(FAMESTIMATE(K, TFAMILY{}, 27, 0.5L), 0);
    EXPECT_EQ(FAMESTIMATE(K, TFAMILY{{29, 1}}, 27, 0.5L), 0);
    // alpha^(2 10^6) is still e^-0.2 at 1 - 1e-7.
    EXPECT_TRUE(std::isinf(FAMESTIMATE(K, TFAMILY{{1, 1}, {3, 0.5L}}, 27, 1 - 1e-7L)));
    EXPECT_TRUE(std::isfinite(FAMESTIMATE(K, TFAMILY{{1, 1}, {3, 0.5L}}, 27, 0.999L)));
}

// Every amplitude of every family of power 1 or 2 in the default run, in s and in sigma (not only the
// classical ones), lies within the degree's bound that LOWORDERBOUND sums, and the sum in closed form
// is that of the degrees' bounds.
TEST(LOWORDERBOUND, HoldsForEveryAmplitudeOfTheDefaultRunAndIsTheSumOfTheDegreesBounds)
{
    ASSERT_FALSE(DEFAULTRUN().empty());
    TCOLRUN S, G;
    COLLECTRUN(DEFAULTRUN(), S);
    SIGMARUN(S, G);
    const std::vector<std::vector<int>> kinds = {{1, 0, 0, 0}, {0, 0, 1, 0}, {2, 0, 0, 0}, {1, 0, 1, 0},
                                                 {0, 0, 2, 0}, {0, 2, 0, 0}, {0, 1, 0, 1}, {0, 0, 0, 2}};
    for (const TCOLRUN *R : {&S, &G}) {
        std::map<std::vector<int>, int> seen;
        std::map<std::vector<int>, long double> worst;
        for (const auto &[K, F] : R->FAMILIES) {
            long double C[3];
            if (!LOWORDERAMP(K.POW, R->SIGMA, C)) continue;
            const std::vector<int> pow(K.POW, K.POW + NUMPOW);
            for (const auto &[n, a] : F) {
                ++seen[pow];
                worst[pow] = std::max(worst[pow], std::fabs(a) / (C[0] + C[1] * n + C[2] * n * n));
            }
        }
        for (const std::vector<int> &pow : kinds) {
            SCOPED_TRACE(testing::Message() << "powers " << pow[0] << pow[1] << pow[2] << pow[3] << " sigma " << R->SIGMA);
            EXPECT_GT(seen[pow], 20);
            EXPECT_LE(worst[pow], 1);
        }
    }
    for (const std::vector<int> &pow : kinds) {
        const TFAMKEY K = KEY({pow[0], pow[1], pow[2], pow[3]}, {});
        long double C[3];
        ASSERT_TRUE(LOWORDERAMP(K.POW, true, C));
        for (long double X : {0.1L, 0.5L, 0.8L, 0.95L}) {
            long double sum = 0;
            for (int n = 28; n < 6000; ++n) sum += (C[0] + C[1] * n + C[2] * n * n) * std::pow(X, (long double)n);
            EXPECT_NEAR((double)(LOWORDERBOUND(K.POW, true, 27, X) / sum), 1.0, 1e-12) << (double)X;
        }
    }
    long double C[3];
    EXPECT_FALSE(LOWORDERAMP(KEY({2, 2, 0, 0}, {}).POW, true, C));
    EXPECT_FALSE(LOWORDERAMP(KEY({2, 0, 1, 0}, {}).POW, true, C));
    EXPECT_TRUE(std::isinf(LOWORDERBOUND(KEY({1, 1, 1, 1}, {}).POW, true, 27, 0.5L)));
}

// The families of total power 2 or less that --verify knows: the run's value at alpha against the
// exact one (the Laplace series summed to convergence), the bound and the estimate.
TEST(FAMBOUND, HoldsAndTheEstimateIsWithinThreeOfTheTruthForTheClassicalFamilies)
{
    ASSERT_FALSE(DEFAULTRUN().empty());
    TCOLRUN S, G;
    COLLECTRUN(DEFAULTRUN(), S);
    SIGMARUN(S, G);
    const std::vector<TCLASSICAL> C = CLASSICALFAMILIES(G.DEGREE + 2, 4000);
    std::printf("%-44s %5s %11s %11s %11s %6s\n", "family", "alpha", "|run-exact|", "bound", "estimate", "ratio");
    for (long double X : {0.5L, 0.63L, 0.8L}) {
        for (const TCLASSICAL &c : C) {
            auto it = G.FAMILIES.find(c.KEY);
            if (it == G.FAMILIES.end() || FAMPOWER(c.KEY) > 2) continue;
            long double exact = 0, xn = 1;
            for (long double a : c.COEF) {
                exact += a * xn;
                xn *= X;
            }
            const int M = FAMLASTDEGREE(G, FAMPOWER(c.KEY));
            const long double diff = std::fabs(FAMVALUE(it->second, X) - exact);
            const long double bound = FAMBOUND(c.KEY.POW, true, M, X), est = FAMESTIMATE(c.KEY, it->second, M, X);
            std::printf("%-44s %5.2Lf %11.3Le %11.3Le %11.3Le %6.3Lf\n", c.NAME.c_str(), X, diff, bound, est, est / diff);
            EXPECT_LE(diff, bound) << c.NAME << " at " << (double)X;
            EXPECT_LE(est, 3 * diff) << c.NAME << " at " << (double)X;
            EXPECT_GE(3 * est, diff) << c.NAME << " at " << (double)X;
        }
    }
}
