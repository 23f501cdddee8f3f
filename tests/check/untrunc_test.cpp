// The truncation bound of the value test: the bound from the samples holds for series whose tails are
// known, and for the checker's own functions against their Taylor coefficients found on other circles.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "check/untrunc.h"
#include "checkpoint.h"

TEST(FUNCMAJORANT, BoundsEveryFunctionOnTheDiscOfTheRay)
{
    const TCHKPOINT P = POINT({0.2L, 0.15L, 0.1L, 0.25L, 0.6L, 1}, {0.3L, 1.1L, 2.0L, 4.0L, 0.5L, 1.5L});
    std::mt19937_64 G(3);
    std::uniform_real_distribution<double> U(0, 1);
    for (const char *S : {"pec", "pol", "puf"})
        for (int n : {0, 1, 5, 27}) {
            SCOPED_TRACE(std::string(S) + std::to_string(n));
            const long double R2 = 2.5L, M = FUNCMAJORANT(S, n, P, R2);
            for (int k = 0; k < 200; ++k) {
                const TCPLX t = std::polar(R2 * (k % 2 ? 1 : (long double)U(G)), (long double)(2 * PI * U(G)));
                const TCPLX sel[4] = {t * P.SEL[1], t * P.SEL[2], t * P.SEL[3], t * P.SEL[4]};
                const TCPLX v = EXACTOF<TCPLX>(S, n, GEOMOF<TCPLX>(sel, P.SEL[5], P.SEL[6], &P.ARG[1]));
                EXPECT_LE(std::abs(v), M);
            }
        }
}

TEST(TAILFROMSAMPLES, BoundsKnownTailsAndIsTightWhereTheyHaveOneSign)
{
    // g(t) = 1/(1 - c t): g_p = c^p, and what the powers above N add at t = 1 is c^(N+1)/(1 - c); on
    // |t| <= R2 its modulus is at most 1/(1 - |c| R2).
    const struct { long double C; int N, K; } cases[] = {{0.5L, 4, 64}, {-0.5L, 4, 64}, {0.3L, 20, 128}, {0.05L, 2, 64}};
    for (auto c : cases) {
        SCOPED_TRACE(c.C);
        std::vector<TCPLX> g(c.K);
        for (int k = 0; k < c.K; ++k) g[k] = 1.0L / (1.0L - c.C * std::polar(1.0L, 2 * PI * k / c.K));
        const long double R2 = 0.9L / std::fabs(c.C), M2 = 1 / (1 - 0.9L);
        const long double tail = std::pow(std::fabs(c.C), (long double)(c.N + 1)) / (1 - c.C);
        const long double b = TAILFROMSAMPLES(g, c.N, 0x1p-64L, M2, R2);
        EXPECT_GE(b, std::fabs(tail));
        // The sum of |g_p| is the tail itself for c > 0, 1/(1 - c) of it for c < 0; the rounding adds
        // a few units of 2^-64 times sqrt(K).
        const long double sumabs = std::pow(std::fabs(c.C), (long double)(c.N + 1)) / (1 - std::fabs(c.C));
        EXPECT_LE(b, sumabs * (1 + 1e-12L) + 1e-16L);
    }
}

TEST(TAILBOUNDS, HoldsForTheFunctionsAgainstTheirTaylorPolynomials)
{
    // The Taylor coefficients along the ray from Cauchy integrals on small circles (the coefficient
    // test's): the function at t = 1 less its polynomial of degree N is what a file of order N leaves
    // out. The bound must hold, and within a factor 10 of the loss plus the rounding.
    const TCHKPOINT P = POINT({0.12L, 0.08L, 0.1L, 0.05L, 0.5L, 1}, {0.3L, 1.1L, 2.0L, 4.0L, 0.5L, 1.5L});
    const std::vector<TCHKFUNC> funcs = {{"pec", 0, 4}, {"pec", 3, 6}, {"pol", 1, 2}, {"pol", 5, 4}, {"puf", 10, 6},
                                         {"puf", 2, 10}};
    const std::vector<long double> b = TAILBOUNDS(P, funcs);
    for (size_t f = 0; f < funcs.size(); ++f) {
        SCOPED_TRACE(funcs[f].PREFIX + std::to_string(funcs[f].N));
        auto F = [&](TCPLX t) {
            const TCPLX sel[4] = {t * P.SEL[1], t * P.SEL[2], t * P.SEL[3], t * P.SEL[4]};
            return EXACTOF<TCPLX>(funcs[f].PREFIX, funcs[f].N, GEOMOF<TCPLX>(sel, P.SEL[5], P.SEL[6], &P.ARG[1]));
        };
        const TTAYLOR T = TAYLORBYCAUCHY(F, funcs[f].ORDER, FUNCROUNDING(funcs[f].N));
        TCPLX poly = 0;
        long double cerr = 0;
        for (int p = 0; p <= funcs[f].ORDER; ++p) {
            poly += T.C[p];
            cerr += T.ERR[p];
        }
        const long double loss = std::abs(F(1) - poly);
        EXPECT_GE(b[f] + cerr, loss);
        EXPECT_LE(b[f], 10 * loss + 1e-15L);
    }
}
