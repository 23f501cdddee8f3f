// The direction cosines of both bodies and cos H, built in the three sections of ROWCOH.
// Both bodies use this orientation: the orbit plane is inclined about the axis at longitude h + 90
// degrees, and u is counted so that the ascending node lies at u = 90 degrees.
#include "legendre/unincini.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "algebra/UnRowMul.h"
#include "elliptic/UnExpIni.h"
#include "store/unallvar.h"
#include "runtime/unfaults.h"
#include "store/unrowini.h"
#include "store/unrowpow.h"

static int32_t MOCV[3];
int32_t MUX;

int32_t &MOC(int K)
{
    return MOCV[CHECKED(K, 1, 3) - 1];
}

void SECTIONROOM(int K, int32_t N)
{
    CHECKED(K, 1, 3);
    if (N <= MUX) return;
    const int32_t grown = std::max(N, MUL32(2, MUX));
    ROWROOM(ROWCOH, MUL32(3, grown));
    // Section k starts at (k - 1) MUX: sections 2 and 3 move, the top one first and each from its last
    // term, since a section may move onto its own range.
    for (int k = 3; k >= 2; --k)
        for (int32_t m = MOC(k); m >= 1; --m) ROWCOH[(k - 1) * grown + m] = ROWCOH[(k - 1) * MUX + m];
    MUX = grown;
}

int INCTERMS(int ORDER)
{
    return std::max(ORDER, 0) / 2;
}

long double INCCOEF(int K)
{
    CHECKED(K, 1, INCTERMS(MAXORDER));
    // Catalan(k - 1) by C(j + 1) = C(j) 2 (2j + 1) / (j + 2), exact in integers.
    uint64_t c = 1;
    for (uint64_t j = 0; j + 1 < (uint64_t)K; ++j) c = c * 2 * (2 * j + 1) / (j + 2);
    return std::ldexp((long double)c, -(2 * K - 1));
}

void ONECOSI(uint16_t N, uint8_t J, uint8_t K, long double A, int8_t L, int32_t &M)
{
    CHECKED(J, 1, MAXARG);
    CHECKED(K, 1, NUMSEL);
    const int terms = INCTERMS(MAXSUM);
    for (int k = 1; k <= terms; ++k) {
        M = ADD32(M, 1);
        TROWVAR &T = ROWCOH[M];
        T = ROWTRE[N];
        T.AMP = (A * INCCOEF(k)) * T.AMP;
        T.MEC[K] = TOI8(2 * k);
        T.MAR[J] = TOI8(T.MAR[J] * L);
    }
}

namespace {

// The one-term factor cos or sin of g_I (+ h_I) with amplitude A, as ROWTWO.
void ANGLEFACTOR(uint8_t I, long double A, char FCS, bool WITHH)
{
    const int J = 3 * I;
    MECTWO = 1;
    TROWVAR T = RECNUL;
    T.AMP = A;
    T.MAR[J - 1] = 1;
    if (WITHH) T.MAR[J] = 1;
    T.FCS = FCS;
    ROWTWO[1] = T;
}

// ROWTRE := F1(v) cos(g [+ h]) + A2 F2(v) sin(g [+ h]), F1, F2 being cos v, sin v in the order given.
void BASEROW(uint8_t I, bool SINFIRST, long double A2, bool WITHH)
{
    ROWTRENUL();
    if (SINFIRST)
        BEXPANDSINV(I, MECONE, ROWONE);
    else
        BEXPANDCOSV(I, MECONE, ROWONE);
    ANGLEFACTOR(I, 1.0L, 'C', WITHH);
    MULTFORROW(1.0L);
    if (SINFIRST)
        BEXPANDCOSV(I, MECONE, ROWONE);
    else
        BEXPANDSINV(I, MECONE, ROWONE);
    ANGLEFACTOR(I, A2, 'S', WITHH);
    MULTFORROW(1.0L);
}

// The base series, then its inclination terms with h negated (factor A1), then with h kept (A2).
void FILLSECTION(uint8_t I, long double A1, long double A2)
{
    const uint8_t J = TOU8(3 * I), K = TOU8(2 * I);
    // The base series, then INCTERMS terms of each base term in each of the two passes.
    SECTIONROOM(I, MUL32(1 + 2 * INCTERMS(MAXSUM), MECTRE));
    int32_t M = (I - 1) * MUX;
    for (int32_t n = 1; n <= MECTRE; ++n) {
        M = M + 1;
        ROWCOH[M] = ROWTRE[n];
    }
    for (int32_t n = 1; n <= MECTRE; ++n) ONECOSI(TOU16(n), J, K, A1, -1, M);
    for (int32_t n = 1; n <= MECTRE; ++n) ONECOSI(TOU16(n), J, K, A2, +1, M);
    MOC(I) = M - (I - 1) * MUX;
}

} // namespace

void FORXDIVR(uint8_t I)
{
    CHECKED(I, 1, 2);
    // cos(u + h) - 1/2 (1 - w) [cos(u - h) + cos(u + h)]
    BASEROW(I, false, -1.0L, true);
    FILLSECTION(I, -0.5L, -0.5L);
}

void FORYDIVR(uint8_t I)
{
    CHECKED(I, 1, 2);
    // sin(u + h) + 1/2 (1 - w) [sin(u - h) - sin(u + h)]
    BASEROW(I, true, 1.0L, true);
    FILLSECTION(I, 0.5L, -0.5L);
}

void FORZDIVR(uint8_t I)
{
    CHECKED(I, 1, 2);
    const uint8_t K = TOU8(2 * I);
    BASEROW(I, false, -1.0L, false);
    SECTIONROOM(I, MECTRE);
    int32_t M = (I - 1) * MUX;
    for (int32_t n = 1; n <= MECTRE; ++n) {
        M = M + 1;
        TROWVAR &T = ROWCOH[M];
        T = ROWTRE[n];
        T.AMP = -T.AMP;
        T.MEC[K] = 1;
    }
    MOC(I) = M - (I - 1) * MUX;
}

static void SECTIONTOROW(int K, int32_t &ME, TROWPTR &RO)
{
    const int32_t base = (K - 1) * MUX;
    ME = MOC(K);
    ROWROOM(RO, ME);
    for (int32_t m = 1; m <= ME; ++m) RO[m] = ROWCOH[base + m];
}

void THREEROWS()
{
    SECTIONTOROW(1, MECONE, ROWONE);
    SECTIONTOROW(2, MECTWO, ROWTWO);
    SECTIONTOROW(3, MECTRE, ROWTRE);
}

void TREROWCOH()
{
    SECTIONROOM(3, MECTRE);
    for (int32_t m = 1; m <= MECTRE; ++m) ROWCOH[2 * MUX + m] = ROWTRE[m];
    MOC(3) = MECTRE;
}

void INCSIMPLE()
{
    MOC(1) = 0;
    MOC(2) = 0;
    MOC(3) = 0;
    MUX = ROWCOH.CAP / 3;
    FORXDIVR(1);
    FORXDIVR(2);
    ROWTRENUL();
    THREEROWS();
    MULTFORROW(1.0L);
    TREROWCOH();
    FORYDIVR(1);
    FORYDIVR(2);
    THREEROWS();
    MULTFORROW(1.0L);
    TREROWCOH();
    FORZDIVR(1);
    FORZDIVR(2);
    THREEROWS();
    MULTFORROW(1.0L);
}

void TRETOCOSH()
{
    MECCOH = MECTRE;
    ROWROOM(ROWCOH, MECCOH);
    for (int32_t m = 1; m <= MECCOH; ++m) ROWCOH[m] = ROWTRE[m];
}

void COSHTOONE()
{
    MECONE = 0;
    ROWROOM(ROWONE, MECCOH);
    for (int32_t m = 1; m <= MECCOH; ++m) {
        if (BOOMAXSUM(ROWCOH[m], RECNUL)) {
            MECONE = MECONE + 1;
            ROWONE[MECONE] = ROWCOH[m];
        }
    }
}
