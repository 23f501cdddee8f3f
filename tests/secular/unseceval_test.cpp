// The secular forms in double: every degree against the tests' own quadrature, and the gradient
// against finite differences of the value, on and off the orbits' manifold.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "secular/unseceval.h"
#include "secularpoints.h"

namespace {

struct TPOINT {
    double alpha;
    TORBIT in, out;
};

// Random points: e to 0.99, e' to 0.9, every orientation (retrograde too), two alpha.
std::vector<TPOINT> RANDOMPOINTS(int count, unsigned seed)
{
    std::mt19937_64 g(seed);
    std::uniform_real_distribution<double> u(0, 1);
    const double pi = 3.141592653589793;
    std::vector<TPOINT> r;
    for (int p = 0; p < count; ++p) {
        TPOINT t;
        t.alpha = p % 2 ? 0.1 : 0.4;
        t.in = {0.99L * u(g), pi * u(g), 2 * pi * u(g), 2 * pi * u(g)};
        t.out = {0.9L * u(g), pi * u(g), 2 * pi * u(g), 2 * pi * u(g)};
        r.push_back(t);
    }
    return r;
}

constexpr int NMAX = 14;

TEST(SECVALGRAD, EveryDegreeAgreesWithTheQuadrature)
{
    const TSECEVAL F = SECPREPARE(NMAX);
    double worst = 0;
    for (const TPOINT &t : RANDOMPOINTS(24, 33)) {
        double v[12];
        MILANKOVITCH(t.in, v);
        MILANKOVITCH(t.out, v + 6);
        // 256 points in f' for degree 0, whose integrand 1/(1 + e' cos f') is no polynomial.
        const std::vector<long double> q = SECQUADRATURE(t.alpha, t.in, t.out, NMAX, NMAX + 2, 256);
        // The scale of degree n: the largest |r^n P_n / r'^(n+1)| bounds what cancels in the mean.
        for (int n = 0; n <= NMAX; ++n) {
            std::vector<double> w(NMAX + 1, 0.0);
            w[n] = 1;
            double val;
            SECVALGRAD(F, w.data(), 1, &t.alpha, v, v + 3, v + 6, v + 9, &val, nullptr);
            const double scale = std::pow(t.alpha * (1 + (double)t.in.e) / (1 - (double)t.out.e), n) / (1 - (double)t.out.e);
            const double err = std::fabs(val - (double)q[n]) / scale;
            worst = std::max(worst, err);
            EXPECT_LT(err, 1e-13) << "degree " << n << " e " << (double)t.in.e << " e' " << (double)t.out.e
                                  << " value " << val << " quadrature " << (double)q[n];
        }
    }
    RecordProperty("worst", std::to_string(worst));
}

// Off the manifold too: the value is a smooth function of twelve independent numbers.
TEST(SECVALGRAD, TheGradientIsTheDerivativeOfTheValue)
{
    const TSECEVAL F = SECPREPARE(NMAX);
    std::vector<double> w(NMAX + 1);
    for (int n = 0; n <= NMAX; ++n) w[n] = 1.0 / (1 + n);
    std::mt19937_64 g(7);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int p = 0; p < 12; ++p) {
        const TPOINT t = RANDOMPOINTS(12, 91)[p];
        double v[12];
        MILANKOVITCH(t.in, v);
        MILANKOVITCH(t.out, v + 6);
        if (p % 2)
            for (double &x : v) x += 0.05 * u(g);  // off |e|^2 + |j|^2 = 1, e.j = 0
        double val, grad[12];
        SECVALGRAD(F, w.data(), 1, &t.alpha, v, v + 3, v + 6, v + 9, &val, grad);
        auto at = [&](int k, double h) {
            double x[12], f;
            std::copy(v, v + 12, x);
            x[k] += h;
            SECVALGRAD(F, w.data(), 1, &t.alpha, x, x + 3, x + 6, x + 9, &f, nullptr);
            return f;
        };
        for (int k = 0; k < 12; ++k) {
            // The five-point rule: its error h^4 f^(5)/30 stays far below the tolerance.
            const double h = 1e-4;
            const double fd = (at(k, -2 * h) - 8 * at(k, -h) + 8 * at(k, h) - at(k, 2 * h)) / (12 * h);
            EXPECT_NEAR(grad[k], fd, 1e-8 * (std::fabs(val) + std::fabs(fd))) << "point " << p << " component " << k;
        }
    }
}

// A point's value and gradient are the same bits alone and among others, in any place.
TEST(SECVALGRAD, APointDoesNotDependOnTheOthers)
{
    const TSECEVAL F = SECPREPARE(8);
    std::vector<double> w(9, 1.0);
    const std::vector<TPOINT> pts = RANDOMPOINTS(5, 5);
    std::vector<double> E, J, EO, JO, A;
    for (const TPOINT &t : pts) {
        double v[12];
        MILANKOVITCH(t.in, v);
        MILANKOVITCH(t.out, v + 6);
        E.insert(E.end(), v, v + 3);
        J.insert(J.end(), v + 3, v + 6);
        EO.insert(EO.end(), v + 6, v + 9);
        JO.insert(JO.end(), v + 9, v + 12);
        A.push_back(t.alpha);
    }
    std::vector<double> val(5), grad(60);
    SECVALGRAD(F, w.data(), 5, A.data(), E.data(), J.data(), EO.data(), JO.data(), val.data(), grad.data());
    for (int p = 0; p < 5; ++p) {
        double v1, g1[12];
        SECVALGRAD(F, w.data(), 1, &A[p], &E[3 * p], &J[3 * p], &EO[3 * p], &JO[3 * p], &v1, g1);
        EXPECT_EQ(v1, val[p]) << "point " << p;
        for (int k = 0; k < 12; ++k) EXPECT_EQ(g1[k], grad[12 * p + k]) << "point " << p << " component " << k;
    }
}

}  // namespace
