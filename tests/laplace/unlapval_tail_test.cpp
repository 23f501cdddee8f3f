// The stop rule of the Laplace-coefficient series: where LAPLACEDERIVS stops, what it leaves out of
// every derivative's series (the exact remainder, from a 400-bit sum) is at most 2^-68 of the whole.
#include <gtest/gtest.h>
#include <gmpxx.h>

#include <cmath>

#include "laplace/unlapval.h"

namespace {

const int PREC = 400;

// The whole sums and those of the first N terms of alpha^k D^k b_s^(j)(alpha), k = 0 .. KMAX, in 400
// bits (ALPHA dyadic, so exact in a double), the whole to terms below 2^-360 of the sum.
void SUMS(int TWOS, int J, double ALPHA, int KMAX, long N, std::vector<mpf_class> &WHOLE, std::vector<mpf_class> &FIRST)
{
    const mpf_class a(ALPHA, PREC), a2 = a * a;
    mpf_class t(2, PREC);
    for (int i = 0; i < J; ++i) t = t * (TWOS + 2 * i) / (2 * (i + 1)) * a;
    WHOLE.assign((size_t)KMAX + 1, mpf_class(0, PREC));
    FIRST = WHOLE;
    const mpf_class eps(std::ldexp(1.0, -360), PREC);
    mpf_class last(0, PREC);
    for (long n = 0;; ++n) {
        if (n == N) FIRST = WHOLE;
        mpf_class w(1, PREC), top(0, PREC);
        const long e = 2 * n + J;
        for (int k = 0; k <= KMAX; ++k) {
            if (k > 0) w *= e - k + 1;
            const mpf_class x = t * w;
            WHOLE[(size_t)k] += x;
            if (k == KMAX) top = x;
        }
        if (n >= N && n > 2 * KMAX + 10 && top < last && top < eps * WHOLE[(size_t)KMAX]) break;
        last = top;
        t = t * (TWOS + 2 * n) * (TWOS + 2 * n + 2 * J) / (4 * (n + 1) * (n + 1 + J)) * a2;
    }
}

} // namespace

TEST(LAPLACEDERIVS, WhatTheSeriesLeavesOutIsBelowTwoToTheMinus68)
{
    const mpf_class limit(std::ldexp(1.0, -68), PREC);
    int cases = 0;
    double worst = 0;
    for (int twos : {1, 3, 5, 9})
        for (int j : {0, 1, 2, 5, 17})
            for (double alpha : {0.0078125, 0.125, 0.375, 0.5, 0.6875, 0.875, 0.96875})
                for (int kmax : {0, 1, 3, 6}) {
                    const long N = LAPLACETERMS(twos, j, (long double)alpha, kmax);
                    std::vector<mpf_class> whole, first;
                    SUMS(twos, j, alpha, kmax, N, whole, first);
                    for (int k = 0; k <= kmax; ++k) {
                        if (sgn(whole[(size_t)k]) == 0) continue;
                        const mpf_class rest = (whole[(size_t)k] - first[(size_t)k]) / whole[(size_t)k];
                        worst = std::max(worst, rest.get_d() / std::ldexp(1.0, -68));
                        EXPECT_LE(rest, limit) << "s = " << twos << "/2, j = " << j << ", alpha = " << alpha << ", k = " << k
                                               << " of " << kmax << ": " << N << " terms leave out " << rest.get_d();
                    }
                    ++cases;
                }
    EXPECT_GT(cases, 0);
    std::printf("the largest remainder: %.3g of 2^-68\n", worst);
}
