// The run sequence and the product stage.
#include "run/UnLegMul.h"

#include <algorithm>
#include <string>

#include "algebra/UnRowMul.h"
#include "elliptic/uneccfun.h"
#include "legendre/unlegfun.h"
#include "store/unallvar.h"
#include "run/unahead.h"
#include "runtime/unfaults.h"
#include "runtime/unthreads.h"
#include "store/unrowini.h"
#include "store/unrowpow.h"
#include "text/unconsol.h"
#include "text/ungetida.h"
#include "text/untxtrea.h"
#include "text/untxtwrt.h"

bool BOORUNFITS(uint8_t M, std::string &WHY)
{
    // A cos H term of total power p carries multipliers of l, l' up to p + 1 (cos v has e^(k-1) cos kl)
    // and of g, h, g', h' up to 1; P_n is a product of n of them within the order of n, and the "pec"
    // factor adds no more multiple of l than its power of e. So multipliers reach order(n) + n, and the
    // pair sums of a product within the order reach the same; P_1 is cos H at the order of degree 0.
    const int top = TOGETMAXSUM(0);
    int most = top + 1, at = 1;
    for (int n = 0; n <= M; ++n) {
        const int m = TOGETMAXSUM((uint8_t)n) + n;
        if (m > most) most = m, at = n;
    }
    if (most > 127) {
        WHY = "multipliers of degree " + std::to_string(at) + " can reach " + std::to_string(most) +
              " (order + degree), beyond the signed byte of a term; lower the degree or the orders";
        return false;
    }
    // The direction cosines hold e^p s^(2k) with p and 2k up to the order of degree 0, and a pair of
    // them sums up to four such powers in the truncation test; a' carries the power -(n + 1).
    if (4 * top > 127 || M + 1 > 127) {
        WHY = "powers can reach " + std::to_string(std::max(4 * top, M + 1)) + ", beyond the signed byte of a term";
        return false;
    }
    return true;
}

void LEGECCMULT(uint8_t M)
{
    RECNULLO();
    AMPLIM = RUNCUT;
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
    // On more threads, the next degrees' files are read while this one's product is formed and
    // written; the readers are stopped however the stage ends.
    struct TAHEADGUARD {
        bool ON = THREADCOUNT > 1 && AHEADSTART();
        ~TAHEADGUARD() { AHEADSTOP(); }
    } ahead;
    if (ahead.ON)
        for (int n = 0; n < AHEADREADERS && n <= M; ++n) AHEADASK(TOU8(n));
    for (int n = 0; n <= M; ++n) {
        const uint8_t N = TOU8(n);
        ROWTRENUL();
        if (ahead.ON) {
            AHEADTAKE(N, MECONE, ROWONE, MECTWO, ROWTWO);
            if (n + AHEADREADERS <= M) AHEADASK(TOU8(n + AHEADREADERS));
        } else {
            REATXTONE(N, "pol", MECONE, ROWONE);
            REATXTONE(N, "pec", MECTWO, ROWTWO);
        }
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
