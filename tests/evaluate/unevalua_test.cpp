// Series at points: the grouped evaluation against the plain sum of the terms, the gradient against
// the derivatives of each term, and the same bits for every thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "evaluate/unevalua.h"
#include "runtime/unthreads.h"
#include "testsupport.h"

namespace {

constexpr long double ULP = std::numeric_limits<long double>::epsilon();

// A random series: powers 0..4 of e, s, e', s', a^n a'^-(n+1), multipliers -5..5, both types, keys
// repeated with other types and powers.
std::vector<TROWVAR> RANDOMSERIES(int M, unsigned seed)
{
    std::mt19937_64 g(seed);
    std::uniform_int_distribution<int> pw(0, 4), mu(-5, 5), deg(0, 6);
    std::uniform_real_distribution<long double> amp(-2, 2);
    std::vector<TROWVAR> T;
    for (int k = 0; k < M; ++k) {
        TROWVAR X{};
        X.AMP = amp(g);
        for (int v = 1; v <= 4; ++v) X.MEC[v] = (int8_t)pw(g);
        const int n = deg(g);
        X.MEC[5] = (int8_t)n;
        X.MEC[6] = (int8_t)-(n + 1);
        for (int j = 1; j <= 6; ++j) X.MAR[j] = (int8_t)(k % 5 == 0 && j > 2 ? 0 : mu(g));
        X.FCS = g() % 2 ? 'C' : 'S';
        T.push_back(X);
        // The same argument again, the other type and other powers.
        if (k % 7 == 0) {
            X.FCS = X.FCS == 'C' ? 'S' : 'C';
            X.MEC[1] = (int8_t)((X.MEC[1] + 1) % 5);
            T.push_back(X);
        }
    }
    return T;
}

// The points: e, s, e', s' in 0..0.3 (one of them 0 at some points), a in 0.3..0.7, a' near 1, angles
// in -4..4.
std::vector<long double> RANDOMPOINTS(int N, unsigned seed)
{
    std::mt19937_64 g(seed);
    std::uniform_real_distribution<long double> small(0, 0.3L), ang(-4, 4), aa(0.3L, 0.7L), ap(0.9L, 1.1L);
    std::vector<long double> X;
    for (int p = 0; p < N; ++p) {
        long double x[EVALDIM] = {small(g), small(g), aa(g), ang(g), ang(g), ang(g), small(g), small(g), ap(g), ang(g), ang(g), ang(g)};
        if (p % 5 == 1) x[0] = 0;
        if (p % 5 == 2) x[7] = 0;
        X.insert(X.end(), x, x + EVALDIM);
    }
    return X;
}

// The plain sum of the terms at a point, the sum of their magnitudes, and the derivatives term by term
// with the sums of their magnitudes.
void PLAIN(const std::vector<TROWVAR> &T, const long double *x, long double &F, long double &ABS, long double D[EVALDIM],
           long double DABS[EVALDIM])
{
    const int powat[6] = {0, 1, 6, 7, 2, 8}, angat[6] = {3, 4, 5, 9, 10, 11};
    F = ABS = 0;
    for (int i = 0; i < EVALDIM; ++i) D[i] = DABS[i] = 0;
    for (const TROWVAR &X : T) {
        long double mono = X.AMP, arg = 0;
        for (int v = 0; v < 6; ++v) mono *= powl(x[powat[v]], X.MEC.V[v]);
        for (int j = 0; j < 6; ++j) arg += X.MAR.V[j] * x[angat[j]];
        const long double tr = X.FCS == 'C' ? cosl(arg) : sinl(arg), dtr = X.FCS == 'C' ? -sinl(arg) : cosl(arg);
        F += mono * tr;
        ABS += fabsl(mono);
        for (int j = 0; j < 6; ++j) {
            D[angat[j]] += mono * X.MAR.V[j] * dtr;
            DABS[angat[j]] += fabsl(mono * X.MAR.V[j]);
        }
        for (int v = 0; v < 6; ++v) {
            const int k = X.MEC.V[v];
            if (k == 0) continue;
            long double d = X.AMP * k * powl(x[powat[v]], k - 1);
            for (int u = 0; u < 6; ++u)
                if (u != v) d *= powl(x[powat[u]], X.MEC.V[u]);
            D[powat[v]] += d * tr;
            DABS[powat[v]] += fabsl(d);
        }
    }
}

TEST(EVALPOINTS, ValuesAndGradientsAgreeWithThePlainSumOfTheTerms)
{
    const struct {
        int TERMS, POINTS;
        unsigned SEED;
    } cases[] = {{1, 1, 1}, {40, 3, 2}, {3000, 9, 3}, {20000, 17, 4}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.TERMS) + " terms");
        const std::vector<TROWVAR> T = RANDOMSERIES(c.TERMS, c.SEED);
        const std::vector<long double> X = RANDOMPOINTS(c.POINTS, c.SEED + 100);
        TEVALPLAN P;
        EVALPREPARE(T.data(), (int64_t)T.size(), P);
        std::vector<long double> V(c.POINTS), G((size_t)c.POINTS * EVALDIM);
        THREADCOUNT = 1;
        EVALPOINTS(P, X.data(), c.POINTS, V.data(), G.data());
        for (int p = 0; p < c.POINTS; ++p) {
            long double F, ABS, D[EVALDIM], DABS[EVALDIM];
            PLAIN(T, &X[(size_t)p * EVALDIM], F, ABS, D, DABS);
            // Each sum rounds in another order, and the products of e^(i m x) carry a few roundings
            // of the angles (the multipliers reach 5, so 6 angles): 64 ulps of the sum of the
            // magnitudes.
            EXPECT_LE(fabsl(V[(size_t)p] - F), 64 * ULP * ABS) << "point " << p;
            for (int i = 0; i < EVALDIM; ++i)
                EXPECT_LE(fabsl(G[(size_t)p * EVALDIM + i] - D[i]), 64 * ULP * DABS[i])
                    << "point " << p << " d/d" << EVALNAMES[i];
        }
        // The value alone is the value of the call with the gradient.
        std::vector<long double> V2(c.POINTS);
        EVALPOINTS(P, X.data(), c.POINTS, V2.data(), nullptr);
        EXPECT_EQ(V, V2);
    }
}

TEST(EVALPOINTS, TheSameBitsOnEveryThreadCount)
{
    const std::vector<TROWVAR> T = RANDOMSERIES(5000, 9);
    const int N = 203;
    const std::vector<long double> X = RANDOMPOINTS(N, 10);
    TEVALPLAN P;
    EVALPREPARE(T.data(), (int64_t)T.size(), P);
    std::vector<long double> V1(N), G1((size_t)N * EVALDIM);
    THREADCOUNT = 1;
    EVALPOINTS(P, X.data(), N, V1.data(), G1.data());
    for (int threads : {2, 3, 8}) {
        std::vector<long double> V(N), G((size_t)N * EVALDIM);
        THREADCOUNT = threads;
        EVALPOINTS(P, X.data(), N, V.data(), G.data());
        EXPECT_EQ(V, V1) << threads << " threads";
        EXPECT_EQ(G, G1) << threads << " threads";
    }
    THREADCOUNT = 1;
}

TEST(EVALPOINTS, NoTermsAndNoPoints)
{
    TEVALPLAN P;
    EVALPREPARE(nullptr, 0, P);
    const std::vector<long double> X = RANDOMPOINTS(2, 1);
    std::vector<long double> V(2, 7), G(2 * EVALDIM, 7);
    EVALPOINTS(P, X.data(), 2, V.data(), G.data());
    EXPECT_EQ(V[0], 0.0L);
    EXPECT_EQ(V[1], 0.0L);
    for (long double g : G) EXPECT_EQ(g, 0.0L);
    EVALPOINTS(P, X.data(), 0, V.data(), nullptr);
}

} // namespace
