// Term and series arithmetic: term keys and canonical form, the term product by the product-to-sum
// rules, and the series product with the amplitude cut: the packed product (packmul) where its
// preconditions hold, every pair through TOMULTROW and the key index otherwise.
#include "algebra/UnRowMul.h"

#include <cmath>
#include <string>

#include "algebra/keyindex.h"
#include "algebra/packmul.h"
#include "algebra/progress.h"
#include "algebra/unrowtmu.h"
#include "store/UnRowLow.h"
#include "store/unallvar.h"
#include "runtime/unfaults.h"
#include "runtime/unthreads.h"
#include "text/unconsol.h"

bool PLAINPRODUCT = false;
bool INDEXPRODUCT = false;
int64_t PACKEDREFUSED = 0;

void THENEXTTERM(TROWVAR X)
{
    if (KEYINDEXLIVE())
        KEYINDEXACCUMULATE(KEYWORDS(X), X.AMP);
    else
        NEXTTERMEM(X, MECTRE, ROWTRE);
}

bool BOOMAXSUM(const TROWVAR &A, const TROWVAR &B)
{
    // Summed into a signed byte in this order, every partial sum range-checked.
    int8_t s = 0;
    for (int i = 1; i <= 4; ++i) {
        s = TOI8(s + A.MEC[i]);
        s = TOI8(s + B.MEC[i]);
    }
    return s <= MAXSUM;
}

void FORSINORCOS(const TROWVAR &X, const TROWVAR &Y, long double &A, long double &B, char &C)
{
    B = A;
    if (X.FCS == Y.FCS) {
        // cos x cos y = 1/2 cos(x-y) + 1/2 cos(x+y); sin x sin y = 1/2 cos(x-y) - 1/2 cos(x+y)
        C = 'C';
        if (X.FCS == 'S') AMPFACTOR(-1.0L, B);
    } else {
        // sin x cos y = 1/2 sin(x-y) + 1/2 sin(x+y); cos x sin y = -1/2 sin(x-y) + 1/2 sin(x+y)
        C = 'S';
        if (X.FCS == 'C') AMPFACTOR(-1.0L, A);
    }
}

void TOMULTROW(TROWVAR UA, TROWVAR UB)
{
    TROWVAR X = RECNUL;
    AMPLMULTS(UA.AMP, UB.AMP, X.AMP);
    // The floor applies to the full product, before halving.
    if (std::fabs(X.AMP) < PRODFLOOR || !BOOMAXSUM(UA, UB)) return;
    AMPFACTOR(0.5L, X.AMP);
    POWERPARM(UA, UB, X);
    long double B;
    FORSINORCOS(UA, UB, X.AMP, B, X.FCS);
    // Difference term first, so that a new difference key lands ahead of the sum key.
    for (int j = 1; j <= MAXARG; ++j) X.MAR[j] = TOI8(UA.MAR[j] - UB.MAR[j]);
    TOPOSITIVEA(X);
    THENEXTTERM(X);
    X.AMP = B;
    for (int j = 1; j <= MAXARG; ++j) X.MAR[j] = TOI8(UA.MAR[j] + UB.MAR[j]);
    TOPOSITIVEA(X);
    THENEXTTERM(X);
}

namespace {

// Every pair, in the order of the definition: ROWONE outside, ROWTWO inside.
void VISITALLPAIRS(long double AM, TPROGRESS &progress)
{
    for (int32_t MA = 1; MA <= MECONE; ++MA) {
        TROWVAR UA = ROWONE[MA];
        AMPFACTOR(AM, UA.AMP);
        for (int32_t MB = 1; MB <= MECTWO; ++MB) {
            TROWVAR UB = ROWTWO[MB];
            if (UA.NPA == UB.NPA && UA.NPB == UB.NPB) TOMULTROW(UA, UB);
            if (progress.DUE()) PROGRESSLINE(MA, MB, MECTRE);
        }
    }
}

// The packed product's state, kept from product to product for its buffers.
TPACKMUL PACK;

} // namespace

void MULTFORROW(long double AM)
{
    TPROGRESS progress;
    if (PLAINPRODUCT) {
        VISITALLPAIRS(AM, progress);
    } else if (!INDEXPRODUCT && PACKEDFITS(PACK, AM)) {
        PACKEDMULTIPLY(PACK, progress);
    } else {
        // Outside the packed product's preconditions: every pair through TOMULTROW, which stops the
        // run where a sum leaves its range, with the index in place of the scan.
        if (!INDEXPRODUCT) ++PACKEDREFUSED;
        KEYINDEXSCOPE index;
        VISITALLPAIRS(AM, progress);
    }
    FORAMPNUL();
    CONLINE("to multiply  " + std::to_string(MECONE) + " terms * " + std::to_string(MECTWO) +
            " terms = " + std::to_string(MECTRE) + " terms" + "  power = " + std::to_string(MAXSUM));
}

void FORAMPNUL()
{
    ROWROOM(ROWAUX, MECTRE);
    MECAUX = KEEPINPARTS(
        MECTRE, PARTSFOR(MECTRE, ROWPARTTERMS), [](int32_t M) { return std::fabs(ROWTRE[M].AMP) > AMPLIM; },
        [](int32_t M, int32_t K) { ROWAUX[K] = ROWTRE[M]; });
    if (MECAUX < MECTRE) LOWERAUX(3);
}
