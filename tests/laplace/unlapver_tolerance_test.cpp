// The tolerance of --verify-against as stated: 1e-15 of a family's scale up to power 2, ten times more
// for each power above. A coefficient off by three times that is found at every power of the run,
// while the run itself agrees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "collect/uncolrun.h"
#include "laplace/unlapver.h"
#include "testsupport.h"

namespace {

// The stated tolerance of power P, written out here rather than taken from VERTOL.
long double STATED(int P)
{
    return 1e-15L * std::pow(10.0L, (long double)std::max(0, P - 2));
}

long long FAILEDAT(const TCOLRUN &R, int P)
{
    std::vector<std::string> fails;
    for (const TVERPOWER &v : VERIFYRUN(R, fails))
        if (v.POWER == P) return v.FAILED;
    return -1;
}

} // namespace

TEST(VERIFYRUN, ACoefficientOffByThreeTolerancesIsFoundAtEveryPower)
{
    SCRATCHDIR D;
    std::string out, err;
    ASSERT_EQ(RUNCOMMAND(std::string("'") + DISTURBEXE() + "' --degree 16 --orders 4 --cut 0 --out run", out, err), 0) << err;
    TCOLRUN S, G;
    COLLECTRUN("run", S);
    SIGMARUN(S, G);
    for (int p = 0; p <= 4; ++p) {
        ASSERT_EQ(FAILEDAT(G, p), 0) << "power " << p;
        // The family of power p with the largest coefficient, and that coefficient moved by three
        // stated tolerances of its scale.
        TFAMILY *best = nullptr;
        long double top = 0;
        for (auto &[k, f] : G.FAMILIES) {
            if (FAMPOWER(k) != p) continue;
            for (const auto &[d, a] : f)
                if (std::fabs(a) > top) top = std::fabs(a), best = &f;
        }
        ASSERT_NE(best, nullptr) << "power " << p;
        TCOLRUN R = G;
        TFAMILY &f = R.FAMILIES.find(std::find_if(G.FAMILIES.begin(), G.FAMILIES.end(), [&](const auto &e) {
                                         return &e.second == best;
                                     })->first)->second;
        auto at = std::max_element(f.begin(), f.end(), [](const auto &x, const auto &y) {
            return std::fabs(x.second) < std::fabs(y.second);
        });
        at->second += std::copysign(3 * STATED(p) * std::max(1.0L, top), at->second);
        EXPECT_GT(FAILEDAT(R, p), 0) << "power " << p << ": a coefficient off by three tolerances passed";
    }
}
