// The Legendre stage: P_n(cos H) for n = 0..MAXPOW, one series product a degree.
#include "legendre/unlegfun.h"

#include <cstring>
#include <string>

#include "algebra/UnRowMul.h"
#include "legendre/unincini.h"
#include "store/UnRowLow.h"
#include "store/unallvar.h"
#include "runtime/unfaults.h"
#include "store/unrowini.h"
#include "store/unrowpow.h"
#include "runtime/unthreads.h"
#include "text/unconsol.h"
#include "text/ungetida.h"
#include "text/untxtwrt.h"

void LEGNULLO()
{
    MECTRE = 1;
    ROWTRE[1] = RECNUL;
    ROWTRE[1].AMP = 1.0L;
    WRTTXTONE(0, "pol", MECTRE, ROWTRE);
    ROWTRENUL();
}

void LEGSIMPLE()
{
    MECTMP = 1;
    ROWTMP[1] = RECNUL;
    ROWTMP[1].AMP = 1.0L;
}

namespace {

// The terms a part of a scaling below takes at least: each costs about 20 ns (a term copied, its power
// tested, its amplitude multiplied), so that 4096 of them are worth a thread; the parts of 16384 of the
// series passes left P_98 to 4 threads.
constexpr int32_t SCALEPARTTERMS = 4096;

// Entries LO..LO+LEN-1 of R moved down to TO.. (TO < LO), after the parts before dropped terms.
void MOVEDOWN(TROWPTR &R, int32_t LO, int32_t TO, int32_t LEN)
{
    std::memmove(&R[TO], &R[LO], sizeof(TROWVAR) * (size_t)LEN);
}

} // namespace

void LEGAMPONE(uint8_t N)
{
    long double A = (long double)N;
    A = (1.0L - A) / A;
    ROWROOM(ROWTRE, MECTMP);
    MECTRE = KEEPONEPASS(
        MECTMP, PARTSFOR(MECTMP, SCALEPARTTERMS), [&](int32_t m) { return BOOMAXSUM(ROWTMP[m], RECNUL); },
        [&](int32_t m, int32_t k) {
            TROWVAR R = ROWTMP[m];
            AMPFACTOR(A, R.AMP);
            ROWTRE[k] = R;
        },
        [&](int32_t lo, int32_t to, int32_t len) { MOVEDOWN(ROWTRE, lo, to, len); });
}

void LEGAMPTWO(uint8_t N)
{
    long double A = (long double)N;
    A = (A * 2.0L - 1.0L) / A;
    // ROWTMP takes all of ROWTWO, which keeps the terms within the order, scaled: each term is copied
    // before its place in ROWTWO can be written, the kept ones moving down or staying.
    ROWROOM(ROWTMP, MECTWO);
    MECTMP = MECTWO;
    MECTWO = KEEPONEPASS(
        MECTMP, PARTSFOR(MECTMP, SCALEPARTTERMS),
        [&](int32_t m) {
            ROWTMP[m] = ROWTWO[m];
            return BOOMAXSUM(ROWTMP[m], RECNUL);
        },
        [&](int32_t m, int32_t k) {
            TROWVAR R = ROWTMP[m];
            AMPFACTOR(A, R.AMP);
            ROWTWO[k] = R;
        },
        [&](int32_t lo, int32_t to, int32_t len) { MOVEDOWN(ROWTWO, lo, to, len); });
}

void FORLEGFUN(uint8_t MAXPOW)
{
    FAULTPLACE = "FORLEGFUN";
    CONLINE("");
    CONLINE(STRCURTIDA());
    ROWNULLO();
    MAXSUM = TOGETMAXSUM(0);
    LEGNULLO();
    CONLINE("to obtain row for P_1(cos(H))");
    INCSIMPLE();
    TRETOCOSH();
    CONLINE("row for P_1(cos(H)) - " + std::to_string(MECCOH) + "  terms " + STRCURTIDA());
    // After cos H: the expansion of sin v inside it overwrites the ROWTMP buffer.
    LEGSIMPLE();
    uint8_t NPOWER = 1;
    WRTTXTONE(1, "pol", MECTRE, ROWTRE);
    while (NPOWER < MAXPOW) {
        NPOWER = TOU8(NPOWER + 1);
        const uint8_t n = NPOWER;
        MAXSUM = TOGETMAXSUM(n);
        LOWERROW(2);
        LEGAMPONE(n);
        LEGAMPTWO(n);
        COSHTOONE();
        CONLINE("to obtain row for P_" + std::to_string(n) + "(cos(H))  " + std::to_string(MECONE) + " * " +
                std::to_string(MECTWO) + "  terms " + STRCURTIDA());
        MULTFORROW(1.0L);
        WRTTXTONE(n, "pol", MECTRE, ROWTRE);
    }
}
