// The secular forms' costs: the exact forms degree by degree (seconds, terms, peak memory) and the
// double values with gradients at many points. Figures a line each, best of RUNS where timed again.
// Usage: secularbench [NMAX] [RUNS]   (default 30, 3)
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "secular/unseceval.h"
#include "secular/unsecform.h"

namespace {

double NOW() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

long PEAKKB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

int main(int argc, char **argv)
{
    const int NMAX = argc > 1 ? std::atoi(argv[1]) : 30;
    const int RUNS = argc > 2 ? std::atoi(argv[2]) : 3;
    // Values and gradients of degrees 0..20 at 1e5 points (e to 0.95, any orientation).
    {
        const int NP = 100000, N = 20;
        const TSECEVAL F = SECPREPARE(N);
        std::vector<double> E(3 * NP), J(3 * NP), EO(3 * NP), JO(3 * NP), A(NP), V(NP), G(12 * NP), W(N + 1, 1.0);
        std::mt19937_64 g(1);
        std::uniform_real_distribution<double> u(0, 1);
        for (int p = 0; p < NP; ++p) {
            const double e = 0.95 * u(g), eo = 0.5 * u(g);
            // e along x, j along a random direction normal to it; e' and j' likewise in another frame.
            const double t = 6.283185307179586 * u(g), t2 = 6.283185307179586 * u(g);
            E[3 * p] = e, E[3 * p + 1] = 0, E[3 * p + 2] = 0;
            J[3 * p] = 0, J[3 * p + 1] = std::sqrt(1 - e * e) * std::cos(t), J[3 * p + 2] = std::sqrt(1 - e * e) * std::sin(t);
            EO[3 * p] = eo * std::cos(t2), EO[3 * p + 1] = eo * std::sin(t2), EO[3 * p + 2] = 0;
            JO[3 * p] = 0, JO[3 * p + 1] = 0, JO[3 * p + 2] = std::sqrt(1 - eo * eo);
            A[p] = 0.1 + 0.2 * u(g);
        }
        double bv = 1e30, bg = 1e30;
        for (int r = 0; r < RUNS; ++r) {
            double t0 = NOW();
            SECVALGRAD(F, W.data(), NP, A.data(), E.data(), J.data(), EO.data(), JO.data(), V.data(), nullptr);
            double t1 = NOW();
            SECVALGRAD(F, W.data(), NP, A.data(), E.data(), J.data(), EO.data(), JO.data(), V.data(), G.data());
            double t2 = NOW();
            bv = std::min(bv, t1 - t0);
            bg = std::min(bg, t2 - t1);
        }
        std::printf("SECVALGRAD degrees 0..20, 1e5 points: value %.3f s, value and gradient %.3f s (best of %d)\n", bv, bg, RUNS);
    }
    // The exact forms, degree by degree, once each (the sum is what disturb-secular --degree N spends).
    double total = 0;
    size_t terms = 0;
    for (int n = 2; n <= NMAX; ++n) {
        const double t0 = NOW();
        const std::vector<TSECTERM> q = OUTERMEAN(INNERDEGREE(n), n);
        const double t = NOW() - t0;
        total += t;
        terms += q.size();
        if (n % 2 == 0 || n == NMAX)
            std::printf("degree %d: %zu terms, %.3f s; degrees 0..%d: %zu terms, %.3f s; peak %ld MB\n", n, q.size(), t, n,
                        terms + 1, total, PEAKKB() / 1024);
    }
    return 0;
}
