// The direction cosines of both bodies and cos H, built in the three slices of ROWCOH.
// Both bodies use this orientation: the orbit plane is inclined about the axis at longitude h + 90
// degrees, and u is counted so that the ascending node lies at u = 90 degrees.
#include "legendre/unincini.h"

#include <string>

#include "algebra/UnRowMul.h"
#include "elliptic/UnExpIni.h"
#include "store/unallvar.h"
#include "store/unfaults.h"
#include "store/unrowini.h"

static int32_t MOCV[3];

int32_t &MOC(int K)
{
    return MOCV[CHECKED(K, 1, 3) - 1];
}

// 1 - sqrt(1 - s^2) = c_1 s^2 + c_2 s^4 + c_3 s^6 + c_4 s^8 + c_5 s^10, cut after s^10.
static const long double INCCOEF[5] = {0.5L, 0.125L, 0.0625L, 0.0390625L, 0.02734375L};

void ONECOSI(uint16_t N, uint8_t J, uint8_t K, long double A, int8_t L, int32_t &M)
{
    CHECKED(J, 1, MAXARG);
    CHECKED(K, 1, NUMSEL);
    for (int k = 1; k <= 5; ++k) {
        M = ADD32(M, 1);
        TROWVAR &T = ROWCOH[M];
        T = ROWTRE[N];
        T.AMP = (A * INCCOEF[k - 1]) * T.AMP;
        T.MEC[K] = TOI8(2 * k);
        T.MAR[J] = TOI8(T.MAR[J] * L);
    }
}

namespace {

// A slice that would run into the next one stops the run instead.
void CHECKSLICE(uint8_t I, int32_t terms, const char *what)
{
    if (terms > MUX)
        FAULT("INCSIMPLE", std::string(what) + " of body " + std::to_string(I) + " has " + std::to_string(terms) +
                               " terms, more than the " + std::to_string(MUX) + " of its slice");
}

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
void FILLSLICE(uint8_t I, long double A1, long double A2, const char *what)
{
    const uint8_t J = TOU8(3 * I), K = TOU8(2 * I);
    CHECKSLICE(I, MUL32(11, MECTRE), what);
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
    FILLSLICE(I, -0.5L, -0.5L, "x/r");
}

void FORYDIVR(uint8_t I)
{
    CHECKED(I, 1, 2);
    // sin(u + h) + 1/2 (1 - w) [sin(u - h) - sin(u + h)]
    BASEROW(I, true, 1.0L, true);
    FILLSLICE(I, 0.5L, -0.5L, "y/r");
}

void FORZDIVR(uint8_t I)
{
    CHECKED(I, 1, 2);
    const uint8_t K = TOU8(2 * I);
    BASEROW(I, false, -1.0L, false);
    CHECKSLICE(I, MECTRE, "z/r");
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

static void SLICETOROW(int K, int32_t &ME, TROWPTR &RO)
{
    const int32_t base = (K - 1) * MUX;
    ME = MOC(K);
    for (int32_t m = 1; m <= ME; ++m) RO[m] = ROWCOH[base + m];
}

void THREEROWS()
{
    SLICETOROW(1, MECONE, ROWONE);
    SLICETOROW(2, MECTWO, ROWTWO);
    SLICETOROW(3, MECTRE, ROWTRE);
}

void TREROWCOH()
{
    if (MECTRE > MUX)
        FAULT("TREROWCOH", "partial sum of cos H has " + std::to_string(MECTRE) + " terms, more than the " +
                               std::to_string(MUX) + " of its slice");
    for (int32_t m = 1; m <= MECTRE; ++m) ROWCOH[2 * MUX + m] = ROWTRE[m];
    MOC(3) = MECTRE;
}

void INCSIMPLE()
{
    MOC(1) = 0;
    MOC(2) = 0;
    MOC(3) = 0;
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
    for (int32_t m = 1; m <= MECCOH; ++m) ROWCOH[m] = ROWTRE[m];
}

void COSHTOONE()
{
    MECONE = 0;
    for (int32_t m = 1; m <= MECCOH; ++m) {
        if (BOOMAXSUM(ROWCOH[m], RECNUL)) {
            MECONE = MECONE + 1;
            ROWONE[MECONE] = ROWCOH[m];
        }
    }
}
