// Coefficient tables of Bessel functions of the first kind, J_k(x) as power series.
// The divisions and products run in exactly this order: the last bits of every amplitude of the run
// depend on it.
#include "elliptic/unfunbes.h"

#include <algorithm>

int MAXORDB = 12;
int MAXPOWB = 16;

void BESSELSIZES(int ORDER)
{
    CHECKED(ORDER, 0, MAXORDER);
    MAXORDB = std::max(12, ORDER + 2);
    MAXPOWB = std::max(16, ORDER + 2);
}

void BESFUNCUR(uint8_t NK, TFUNBES &BF)
{
    // J_NK(x) = sum over n of (-1)^n / (n! (n + NK)!) (x/2)^(NK + 2n); the factorials are never formed.
    long double w = 1.0L;
    for (int i = 1; i <= NK; ++i) w = w / (long double)i;
    BF[0] = TBESSEL{0, NK, w};
    long double sg = 1.0L, f = 1.0L;
    int n = 0;
    for (int c = TOU8(NK + 1); c <= MAXPOWB; ++c) {
        n = n + 1;
        sg = -sg;
        f = f / (long double)n;
        w = w / (long double)(n + NK);
        BF[n] = TBESSEL{TOU8(n), TOU8(NK + 2 * n), (f * sg) * w};
    }
}

void BESFUNARG(uint8_t NK, long double RK, TFUNBES &BF)
{
    BESFUNCUR(NK, BF);
    long double q = RK * RK, p = 1.0L;
    for (int i = 1; i <= NK; ++i) p = p * RK;
    // Entry n is multiplied by RK^(NK + 2n), p carried from entry to entry.
    uint8_t last = TOU8(MAXPOWB - NK);
    for (int n = 0; n <= last; ++n) {
        if (BF[n].JN > 0) p = p * q;
        BF[n].AB = p * BF[n].AB;
    }
}
