// The values of the closed forms at many alphas (FORMVALUESAT) against FORMVALUES at each alpha:
// the same cosines in the same order and the same bits, on one thread and on several.
#include <gtest/gtest.h>

#include <vector>

#include "laplace/unclosed.h"
#include "laplace/unformval.h"
#include "runtime/unthreads.h"

TEST(FORMVALUESAT, TheBitsOfFormValuesAtEachAlpha)
{
    THREADCOUNT = 1;
    const std::vector<TFORM> fs = ALLFORMS(4);
    // Out of order and more than a block of them: the blocks are taken largest alpha first, and each
    // value must still land in its alpha's place.
    const std::vector<long double> alphas = {0.5L,  0.01L, 0.95L, 0.3L, 0.77L, 0.2L, 0.6L,
                                             0.05L, 0.9L,  0.4L,  0.7L, 0.1L,  0.77L};
    const struct {
        int JMAX;
        bool ONLY;
        TPART P;
    } cases[] = {{8, false, TPART::DIRECT}, {3, false, TPART::INNER}, {-2, true, TPART::OUTER}, {0, true, TPART::DIRECT}};
    for (const auto &c : cases)
        for (int threads : {1, 3}) {
            const std::vector<std::vector<TLAPVALUE>> many = FORMVALUESAT(fs, c.JMAX, c.ONLY, alphas, c.P, threads);
            std::vector<TLDFORM> ld;
            for (const TFORM &f : fs) ld.push_back(LDFORM(f, c.P));
            ASSERT_EQ(LDVALUECOUNT(ld, c.JMAX, c.ONLY), LDVALUEKEYS(ld, c.JMAX, c.ONLY).size());
            ASSERT_EQ(many.size(), alphas.size());
            for (size_t a = 0; a < alphas.size(); ++a) {
                THREADCOUNT = 1;
                const std::vector<TLAPVALUE> one = FORMVALUES(fs, c.JMAX, c.ONLY, alphas[a], c.P);
                ASSERT_EQ(many[a].size(), one.size());
                for (size_t k = 0; k < one.size(); ++k) {
                    for (int i = 0; i < NUMCLA; ++i) ASSERT_EQ(many[a][k].KEY.ARG[i], one[k].KEY.ARG[i]);
                    for (int i = 0; i < NUMPOW; ++i) ASSERT_EQ(many[a][k].KEY.POW[i], one[k].KEY.POW[i]);
                    // Bit for bit: the rationals are rounded once either way, the sums in one order.
                    ASSERT_EQ(many[a][k].VALUE, one[k].VALUE) << "alpha " << (double)alphas[a] << ", cosine " << k;
                }
            }
        }
}
