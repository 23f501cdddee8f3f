// The collector's general family bound (FAMBOUND, families of total power 3 to 6) against the exact
// values of the closed forms: what a run leaves out above its last complete degree of each family,
// at three alpha, lies within the bound.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>

#include "collect/uncolout.h"
#include "collect/uncolrun.h"
#include "collect/unfamerr.h"
#include "laplace/unclosed.h"
#include "laplace/unlapout.h"
#include "testsupport.h"

TEST(FAMBOUND, HoldsForEveryFamilyOfPowerThreeToSixAgainstTheClosedForms)
{
    // The default orders without a cut: the families of power 3 and 4 end at degree 27, those of 5
    // and 6 at degree 12, and no amplitude is missing for a cut.
    SCRATCHDIR D;
    std::string out, err;
    ASSERT_EQ(RUNCOMMAND(std::string("'") + DISTURBEXE() + "' --cut 0 --out run", out, err), 0) << err;
    TCOLRUN S, G;
    COLLECTRUN("run", S);
    SIGMARUN(S, G);
    std::vector<TFORM> forms;
    for (TFORM &F : ALLFORMS(6)) {
        const int p = F.S.POW[0] + F.S.POW[1] + F.S.POW[2] + F.S.POW[3];
        if (p >= 3) forms.push_back(std::move(F));
    }
    for (long double X : {0.2L, 0.5L, 0.63L}) {
        SCOPED_TRACE(testing::Message() << "alpha " << (double)X);
        int decided = 0, found = 0;
        for (const TLAPVALUE &v : FORMVALUES(forms, 40, false, X, TPART::DIRECT)) {
            const auto it = G.FAMILIES.find(v.KEY);
            found += it != G.FAMILIES.end();
            const long double run = it == G.FAMILIES.end() ? 0 : FAMVALUE(it->second, X);
            const int M = FAMLASTDEGREE(G, FAMPOWER(v.KEY));
            const long double bound = FAMBOUND(v.KEY.POW, true, M, X);
            if (std::isfinite(bound)) ++decided;
            // The run's own rounding beside what it leaves out: a few units of 2^-64 of the value.
            EXPECT_LE(std::fabs(run - v.VALUE), bound + 64 * LDBL_EPSILON * std::fabs(v.VALUE))
                << FAMNAME(v.KEY, true) << ": run " << (double)run << ", exact " << (double)v.VALUE;
        }
        EXPECT_GT(found, 100);
        EXPECT_GT(decided, 100);
    }
}
