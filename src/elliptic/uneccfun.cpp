// The eccentricity stage: the series of (1/r')(r/r')^n for n = 0..MAXPOW, written to the "pec" files.
#include "elliptic/uneccfun.h"

#include <string>

#include "algebra/UnRowMul.h"
#include "elliptic/uneccini.h"
#include "store/UnRowLow.h"
#include "store/unallvar.h"
#include "runtime/unfaults.h"
#include "store/unrowini.h"
#include "store/unrowpow.h"
#include "text/unconsol.h"
#include "text/untxtwrt.h"

// Builds the series degree by degree: ROWONE keeps r/r', ROWTWO holds the last degree, and their
// product in ROWTRE is written out before it becomes the next factor.
static void COUNTLINE(uint8_t N)
{
    CONLINE("for n= " + std::to_string(N) + " there are " + std::to_string(MECTRE) + " terms");
}

void FORECCFUN(uint8_t MAXPOW)
{
    FAULTPLACE = "FORECCFUN";
    CONLINE("(1/r\")*(r/r\")^n  where maximum value for n = " + std::to_string(MAXPOW));
    ROWNULLO();
    MAXSUM = TOGETMAXSUM(0);
    ECCSIMPLE();
    uint8_t NPOWER = 0;
    WRTTXTONE(0, "pec", MECTRE, ROWTRE);
    COUNTLINE(NPOWER);
    while (NPOWER < MAXPOW) {
        // The product adds into ROWTRE, so the last degree, already in ROWTWO, must be cleared
        // first.
        ROWTRENUL();
        MAXSUM = TOGETMAXSUM(TOU8(NPOWER + 1));
        MULTFORROW(1.0L);
        NPOWER = TOU8(NPOWER + 1);
        WRTTXTONE(NPOWER, "pec", MECTRE, ROWTRE);
        // ROWTRE stays intact here, so COUNTLINE still reads its count.
        LOWERROW(2);
        COUNTLINE(NPOWER);
    }
}
