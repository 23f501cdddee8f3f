// The classical expansions of elliptic motion in powers of the eccentricity.
// One work term RC is reused: each step changes only the fields it names.
#include "elliptic/UnExpIni.h"

#include "algebra/unrowtmu.h"
#include "elliptic/unfunbes.h"
#include "store/unallvar.h"
#include "runtime/unfaults.h"

uint8_t MI(uint8_t IVA, uint8_t J)
{
    static const uint8_t TABLE[2][2] = {{1, 1}, {3, 4}};
    return TABLE[CHECKED(IVA, 1, 2) - 1][CHECKED(J, 1, 2) - 1];
}

namespace {

// T(j, k): the coefficients of e^(j + 2n) in J_j(k e).
void TABLE(int j, int k, TFUNBES &B)
{
    BESFUNARG(TOU8(j), (long double)k * 0.5L, B);
}

// A term is admitted when the power in its eccentricity slot is at most MAXSUM.
void ADMIT(const TROWVAR &RC, uint8_t ES, int32_t &MECTAR, TROWPTR &ROWTAR)
{
    if (RC.MEC[ES] <= MAXSUM) NEXTTERMEM(RC, MECTAR, ROWTAR);
}

} // namespace

void BEXPANDRATV(int32_t &MECTAR, TROWPTR &ROWTAR)
{
    BESSELSIZES(MAXSUM);
    TROWVAR RC = RECNUL;
    RC.MEC[6] = -1;
    RC.AMP = 1.0L;
    MECTAR = 1;
    ROWTAR[1] = RC;
    TFUNBES BF;
    for (int k = 1; k <= MAXORDB; ++k) {
        TABLE(k, k, BF);
        RC.MAR[4] = TOI8(k);
        for (int n = 0; n <= MAXPOWB - k; ++n) {
            RC.MEC[3] = TOI8(BF[n].JP);
            RC.AMP = 2.0L * BF[n].AB;
            ADMIT(RC, 3, MECTAR, ROWTAR);
        }
    }
}

void BEXPANDRATE(int32_t &MECTAR, TROWPTR &ROWTAR)
{
    BESSELSIZES(MAXSUM);
    TROWVAR RC = RECNUL;
    RC.MEC[5] = 1;
    RC.AMP = 1.0L;
    MECTAR = 1;
    ROWTAR[1] = RC;
    RC.AMP = 0.5L;
    RC.MEC[1] = 2;
    MECTAR = 2;
    ROWTAR[2] = RC;
    TFUNBES BP, BM;
    for (int k = 1; k <= MAXORDB - 1; ++k) {
        TABLE(k + 1, k, BP);
        TABLE(k - 1, k, BM);
        int m = 0, p = 0;
        RC.MAR[1] = TOI8(k);
        // (B+ - B-)/k, B- from J_{k-1}(k e) and B+ from J_{k+1}(k e) at the same power of e.
        for (int c = k - 1; c <= MAXPOWB - 1; ++c) {
            RC.MEC[1] = TOI8(BM[m].JP + 1);
            RC.AMP = -BM[m].AB / (long double)k;
            if (BM[m].JP == BP[p].JP) {
                RC.AMP = BP[p].AB / (long double)k + RC.AMP;
                p = p + 1;
            }
            m = m + 1;
            ADMIT(RC, 1, MECTAR, ROWTAR);
        }
    }
}

void BEXPANDCOSV(uint8_t IVA, int32_t &MECTAR, TROWPTR &ROWTAR)
{
    BESSELSIZES(MAXSUM);
    const uint8_t ES = MI(IVA, 1), AS = MI(IVA, 2);
    TROWVAR RC = RECNUL;
    RC.AMP = -1.0L;
    RC.MEC[ES] = 1;
    MECTAR = 1;
    ROWTAR[1] = RC;
    TFUNBES BF;
    for (int k = 1; k <= MAXORDB; ++k) {
        TABLE(k, k, BF);
        RC.MAR[AS] = TOI8(k);
        // The second term of entry n and the first of entry n + 1 share their power and merge.
        for (int n = 0; n <= MAXPOWB - k; ++n) {
            RC.MEC[ES] = TOI8(BF[n].JP - 1);
            RC.AMP = 2.0L * BF[n].AB;
            ADMIT(RC, ES, MECTAR, ROWTAR);
            RC.MEC[ES] = TOI8(BF[n].JP + 1);
            RC.AMP = -2.0L * BF[n].AB;
            ADMIT(RC, ES, MECTAR, ROWTAR);
        }
    }
}

void BEXPANDSINV(uint8_t IVA, int32_t &MECTAR, TROWPTR &ROWTAR)
{
    BESSELSIZES(MAXSUM);
    const uint8_t ES = MI(IVA, 1), AS = MI(IVA, 2);
    TROWVAR RC = RECNUL;
    RC.FCS = 'S';
    MECTAR = 0;
    TFUNBES BP, BM;
    for (int k = 1; k <= MAXORDB - 1; ++k) {
        TABLE(k + 1, k, BP);
        TABLE(k - 1, k, BM);
        int m = 0, p = 0;
        RC.MAR[AS] = TOI8(k);
        for (int c = k - 1; c <= MAXPOWB - 1; ++c) {
            RC.MEC[ES] = TOI8(BM[m].JP);
            RC.AMP = BM[m].AB;
            if (BM[m].JP == BP[p].JP) {
                RC.AMP = RC.AMP - BP[p].AB;
                p = p + 1;
            }
            m = m + 1;
            ADMIT(RC, ES, MECTAR, ROWTAR);
        }
    }
    BEXPANDSQRT(IVA, MECTAR, ROWTAR);
}

void BEXPANDSQRT(uint8_t IVA, int32_t &MECTAR, TROWPTR &ROWTAR)
{
    const uint8_t ES = MI(IVA, 1);
    if (ROWTAR.P == ROWTMP.P) FAULT("BEXPANDSQRT", "the target series is the scratch buffer ROWTMP itself");
    BESSELSIZES(MAXSUM);
    // sqrt(1 - x) = 1 + sum PE[i] x^i: -1/2, -1/8, -1/16, -5/128, ..., i up to MAXPOWB, which reaches
    // beyond half the order.
    long double PE[MAXPOWBCAP];
    auto pe = [&PE](TIDX i) -> long double & { return PE[CHECKED(i, 1, MAXPOWB) - 1]; };
    pe(1) = -0.5L;
    pe(2) = -0.125L;
    for (int i = 3; i <= MAXPOWB; ++i) pe(i) = (((long double)i * 2.0L - 3.0L) / ((long double)i * 2.0L)) * pe(i - 1);
    // Products come from a snapshot: amplitudes that grow by merging are not multiplied again, and
    // terms appended here are not visited.
    const int32_t N = MECTAR;
    ROWROOM(ROWTMP, N);
    for (int32_t t = 1; t <= N; ++t) ROWTMP[t] = ROWTAR[t];
    for (int32_t t = 1; t <= N; ++t) {
        TROWVAR RC = ROWTMP[t];
        const int P = RC.MEC[ES];
        const long double A = RC.AMP;
        const uint8_t M = TOU8(MAXPOWB - P / 2);
        for (int i = 1; i <= M; ++i) {
            RC.AMP = A * pe(i);
            RC.MEC[ES] = TOI8(2 * i + P);
            ADMIT(RC, ES, MECTAR, ROWTAR);
        }
    }
}
