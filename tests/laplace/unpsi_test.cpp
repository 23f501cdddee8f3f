// cos H and Psi as Laurent polynomials against the dot product of the two unit radius vectors.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "laplace/unpsi.h"

namespace {

// The unit radius vector of true longitude theta on an orbit of inclination I and node Omega.
void UNIT(long double theta, long double I, long double Om, long double r[3])
{
    const long double u = theta - Om;
    r[0] = std::cos(Om) * std::cos(u) - std::sin(Om) * std::sin(u) * std::cos(I);
    r[1] = std::sin(Om) * std::cos(u) + std::cos(Om) * std::sin(u) * std::cos(I);
    r[2] = std::sin(u) * std::sin(I);
}

long double VALUE(const TPSIPOLY &P, long double sg, long double sgp, long double th, long double thp, long double Om,
                  long double Omp)
{
    std::complex<long double> v = 0;
    for (const auto &[k, c] : P)
        v += (long double)c.get_d() * std::pow(sg, (long double)k[0]) * std::pow(sgp, (long double)k[1]) *
             std::polar(1.0L, k[2] * th + k[3] * thp + k[4] * Om + k[5] * Omp);
    EXPECT_NEAR((double)v.imag(), 0.0, 1e-15);
    return v.real();
}

struct TCASE {
    long double I, Ip, th, thp, Om, Omp;
};
const TCASE CASES[] = {
    {0.02L, 0.03L, 0.4L, 2.9L, 1.1L, -0.7L},
    {0.05L, 0.01L, -1.3L, 0.2L, 3.0L, 2.2L},
    {0.0L, 0.04L, 5.0L, 1.0L, 0.0L, 0.5L},
};

TEST(COSHPOLY, TheDotProductOfTheUnitVectors)
{
    // Cut at order 10: sigma <= 0.025, so what is cut is below 1e-16.
    const TPSIPOLY h = COSHPOLY(10);
    for (const TCASE &c : CASES) {
        long double a[3], b[3];
        UNIT(c.th, c.I, c.Om, a);
        UNIT(c.thp, c.Ip, c.Omp, b);
        const long double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
        EXPECT_NEAR((double)VALUE(h, std::sin(c.I / 2), std::sin(c.Ip / 2), c.th, c.thp, c.Om, c.Omp), (double)dot, 1e-16)
            << "I = " << (double)c.I << ", I' = " << (double)c.Ip;
    }
}

TEST(PSIPOWERS, PowersOfCosHMinusCosPsi)
{
    const std::vector<TPSIPOLY> p = PSIPOWERS(8);
    ASSERT_EQ(p.size(), 5u);
    for (const TCASE &c : CASES) {
        long double a[3], b[3];
        UNIT(c.th, c.I, c.Om, a);
        UNIT(c.thp, c.Ip, c.Omp, b);
        const long double psi = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] - std::cos(c.th - c.thp);
        const long double sg = std::sin(c.I / 2), sgp = std::sin(c.Ip / 2);
        for (int i = 0; i < 5; ++i) {
            // Psi^i is of order 2i; the cut at 8 leaves terms of order 9 and more.
            const long double want = std::pow(psi, (long double)i);
            EXPECT_NEAR((double)VALUE(p[(size_t)i], sg, sgp, c.th, c.thp, c.Om, c.Omp), (double)want, 1e-15) << "i = " << i;
        }
        // Every term of Psi^i has order >= 2i in sigma, sigma'.
        for (int i = 0; i < 5; ++i)
            for (const auto &[k, v] : p[(size_t)i]) EXPECT_GE(k[0] + k[1], 2 * i);
    }
}

} // namespace
