// Set-up of the eccentricity stage: the ratio series r/r' and the series of degree 0, 1/r'.
#include "elliptic/uneccini.h"

#include "algebra/UnRowMul.h"
#include "elliptic/UnExpIni.h"
#include "store/UnRowLow.h"
#include "store/unallvar.h"
#include "store/unrowini.h"

void ECCRATIO()
{
    BEXPANDRATV(MECONE, ROWONE);
    BEXPANDRATE(MECTWO, ROWTWO);
}

void ECCSIMPLE()
{
    ECCRATIO();
    MULTFORROW(1.0L);
    LOWERROW(1);
    ROWTRENUL();
    BEXPANDRATV(MECTRE, ROWTRE);
    LOWERROW(2);
}
