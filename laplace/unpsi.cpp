// cos H and the powers of Psi = cos H - cos psi, exactly.
#include "laplace/unpsi.h"

namespace {

void ADD(TPSIPOLY &P, const TPSIKEY &k, const mpq_class &v)
{
    mpq_class &x = P[k];
    x += v;
    if (sgn(x) == 0) P.erase(k);
}

// A B cut at total order NMAX in sigma, sigma'.
TPSIPOLY MUL(const TPSIPOLY &A, const TPSIPOLY &B, int NMAX)
{
    TPSIPOLY r;
    for (const auto &[ka, va] : A)
        for (const auto &[kb, vb] : B) {
            if (ka[0] + kb[0] + ka[1] + kb[1] > NMAX) continue;
            TPSIKEY k;
            for (int i = 0; i < 6; ++i) k[i] = ka[i] + kb[i];
            ADD(r, k, va * vb);
        }
    return r;
}

// sqrt(1 - x^2) in powers of the variable at place V (0: sigma, 1: sigma'), to order NMAX.
TPSIPOLY ROOT(int V, int NMAX)
{
    TPSIPOLY r;
    mpq_class c = 1;  // C(1/2, k)
    for (int k = 0; 2 * k <= NMAX; ++k) {
        if (k > 0) c = c * (mpq_class(1, 2) - (k - 1)) / k;
        TPSIKEY key{0, 0, 0, 0, 0, 0};
        key[V] = 2 * k;
        ADD(r, key, k % 2 ? mpq_class(-c) : c);
    }
    return r;
}

// x/2 (m + 1/m) for the monomial m of powers (Y, Y', W, W') = E and sigma powers (s, s').
void COSTERM(TPSIPOLY &P, int s, int sp, std::array<int, 4> E, const mpq_class &x)
{
    ADD(P, {s, sp, E[0], E[1], E[2], E[3]}, x / 2);
    ADD(P, {s, sp, -E[0], -E[1], -E[2], -E[3]}, x / 2);
}

} // namespace

TPSIPOLY COSHPOLY(int NMAX)
{
    // The five products in sigma powers (c^2 = 1 - sigma^2 written out), then the c c' part.
    TPSIPOLY h;
    for (int a = 0; a <= 1; ++a)
        for (int b = 0; b <= 1; ++b) {
            // c^2 c'^2 cos psi: (1 - sigma^2)(1 - sigma'^2).
            if (2 * a + 2 * b <= NMAX) COSTERM(h, 2 * a, 2 * b, {1, -1, 0, 0}, mpq_class((a + b) % 2 ? -1 : 1));
        }
    for (int b = 0; b <= 1; ++b) {
        // sigma^2 c'^2 cos(theta + theta' - 2 Omega) and c^2 sigma'^2 cos(theta + theta' - 2 Omega').
        if (2 + 2 * b <= NMAX) {
            COSTERM(h, 2, 2 * b, {1, 1, -2, 0}, mpq_class(b ? -1 : 1));
            COSTERM(h, 2 * b, 2, {1, 1, 0, -2}, mpq_class(b ? -1 : 1));
        }
    }
    // sigma^2 sigma'^2 cos(psi - 2 Omega + 2 Omega').
    if (4 <= NMAX) COSTERM(h, 2, 2, {1, -1, -2, 2}, mpq_class(1));
    // 4 sigma sigma' c c' sin(theta - Omega) sin(theta' - Omega') = -sigma sigma' c c' (Y/W - W/Y)(Y'/W' - W'/Y').
    TPSIPOLY s;
    ADD(s, {1, 1, 1, 1, -1, -1}, mpq_class(-1));
    ADD(s, {1, 1, 1, -1, -1, 1}, mpq_class(1));
    ADD(s, {1, 1, -1, 1, 1, -1}, mpq_class(1));
    ADD(s, {1, 1, -1, -1, 1, 1}, mpq_class(-1));
    if (NMAX >= 2) {
        s = MUL(s, MUL(ROOT(0, NMAX), ROOT(1, NMAX), NMAX), NMAX);
        for (const auto &[k, v] : s) ADD(h, k, v);
    }
    return h;
}

std::vector<TPSIPOLY> PSIPOWERS(int NMAX)
{
    TPSIPOLY psi = COSHPOLY(NMAX);
    ADD(psi, {0, 0, 1, -1, 0, 0}, mpq_class(-1, 2));
    ADD(psi, {0, 0, -1, 1, 0, 0}, mpq_class(-1, 2));
    std::vector<TPSIPOLY> r{TPSIPOLY{{TPSIKEY{0, 0, 0, 0, 0, 0}, mpq_class(1)}}};
    for (int i = 1; 2 * i <= NMAX; ++i) r.push_back(MUL(r.back(), psi, NMAX));
    return r;
}
