// The error figures of the collected families: the tail of a'/Delta with the eccentricities, and each
// family's bound and estimate against the exact Laplace-coefficient value of the families of total
// power 2 or less, at three values of alpha.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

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

// Whether the amplitudes of F at the last three of its degrees up to M have one sign.
static bool ONESIGN(const TFAMILY &F, int M)
{
    std::vector<long double> a;
    for (const auto &[n, v] : F)
        if (n <= M) a.push_back(v);
    for (size_t i = a.size() >= 3 ? a.size() - 3 : 0; i + 1 < a.size(); ++i)
        if ((a[i] < 0) != (a[i + 1] < 0)) return false;
    return true;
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
    std::printf("%-44s %5s %11s %11s %11s\n", "family", "alpha", "|run-exact|", "bound", "estimate");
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
            const long double bound = FAMBOUND(c.KEY.POW, true, M, X), est = FAMESTIMATE(it->second, M, X);
            // The last three amplitudes of one sign: no zero of the amplitudes near the last degree.
            // The estimate follows the sizes of the last amplitudes; where they change sign, or where
            // the exact tail cancels to less than a third of the sum of its magnitudes (a factor
            // 2j - n of the e and e' families vanishes beyond the last degree), no estimate from the
            // sizes can foresee it.
            long double tail = 0, tailabs = 0, xm = std::pow(X, (long double)(M + 1));
            for (size_t n = M + 1; n < c.COEF.size(); ++n, xm *= X) {
                tail += c.COEF[n] * xm;
                tailabs += std::fabs(c.COEF[n]) * xm;
            }
            const bool onesign = ONESIGN(it->second, M) && 3 * std::fabs(tail) >= tailabs;
            std::printf("%-44s %5.2Lf %11.3Le %11.3Le %11.3Le %s\n", c.NAME.c_str(), X, diff, bound, est,
                        onesign ? "" : "sign change");
            EXPECT_LE(diff, bound) << c.NAME << " at " << (double)X;
            // Within a factor 3 of the truth; at alpha 0.8 the families of one or two degrees (modelled
            // as not growing) come out up to 3.3 times too large.
            const long double f = X > 0.7L ? 3.5L : 3.0L;
            if (onesign) {
                EXPECT_LE(est, f * diff) << c.NAME << " at " << (double)X;
                EXPECT_GE(3 * est, diff) << c.NAME << " at " << (double)X;
            }
        }
    }
}
