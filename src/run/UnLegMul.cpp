// The run sequence and the product stage.
#include "run/UnLegMul.h"

#include <string>

#include "algebra/UnRowMul.h"
#include "elliptic/uneccfun.h"
#include "legendre/unlegfun.h"
#include "store/unallvar.h"
#include "store/unfaults.h"
#include "store/unrowini.h"
#include "store/unrowpow.h"
#include "text/unconsol.h"
#include "text/ungetida.h"
#include "text/unrowtxt.h"

void LEGECCMULT(uint8_t M)
{
    RECNULLO();
    AMPLIM = DEFAULTAMPLIM;
    MAXSUM = TOGETMAXSUM(0);
    SUMBINFILE(M);
}

void SUMBINFILE(uint8_t M)
{
    ECCBINFILE(M);
    INCBINFILE(M);
    SUMSINGLE(M);
}

void ECCBINFILE(uint8_t M)
{
    CONLINE("");
    CONLINE(STRCURTIDA());
    FORECCFUN(M);
}

void INCBINFILE(uint8_t M)
{
    CONLINE("");
    CONLINE(STRCURTIDA());
    FORLEGFUN(M);
}

void SUMSINGLE(uint8_t M)
{
    FAULTPLACE = "SUMSINGLE";
    CONLINE("");
    CONLINE(STRCURTIDA());
    CONLINE("sum_n=0^n=m [(1/r')*(r/r')^n*P_n(cos(H)) ]");
    CONLINE("where maximum value for m = " + std::to_string(M));
    int32_t K = 0;
    for (int n = 0; n <= M; ++n) {
        const uint8_t N = TOU8(n);
        ROWTRENUL();
        REATXTONE(N, "pol", MECONE, ROWONE);
        REATXTONE(N, "pec", MECTWO, ROWTWO);
        MAXSUM = TOGETMAXSUM(N);
        MULTFORROW(1.0L);
        WRTTXTONE(N, "puf", MECTRE, ROWTRE);
        K = ADD32(K, MECTRE);
        std::string deg = std::to_string(N);
        deg.insert(0, 3 - deg.size(), ' ');
        CONLINE("for n=" + deg + " there are " + std::to_string(MECTRE) + " terms sum " + std::to_string(K) +
                " terms " + STRCURTIDA());
    }
}
