// The indirect parts of the collector's families: each body's indirect term, cosine by cosine, from the
// closed form's exact terms, keyed as the collector keys its families.
#include "indirect/unindcos.h"

#include <algorithm>
#include <vector>

#include "collect/uncolang.h"
#include "laplace/unclosed.h"
#include "laplace/unlapout.h"
#include "runtime/unfaults.h"
#include "store/unrowpow.h"

int INDIRECTPOWER(const TCOLRUN &R, bool INNER)
{
    int n = INNER ? ORDEROF(R.ORDERS, 1) : 0;
    if (!INNER)
        for (int d = 0; d <= R.DEGREE; ++d) n = std::max(n, (int)ORDEROF(R.ORDERS, (uint8_t)d));
    return n;
}

TINDCOSINES INDIRECTCOSINES(bool INNER, int NMAX, bool SIGMA)
{
    if (NMAX > 30) FAULT("collect", "indirect parts to total power " + std::to_string(NMAX) + ": the closed form goes to 30");
    std::vector<TFORM> fs = INDIRECTFORMS(NMAX);
    if (!SIGMA) fs = SINFORMS(fs);
    std::map<TFAMKEY, mpq_class, TFAMORDER> sum;
    for (const TFORM &F : fs) {
        const bool zero = SHAPEZERO(F.S);
        for (const TINDTERM &x : INDIRECTOF(F, INNER ? TPART::INNER : TPART::OUTER)) {
            // As FORMVALUES reads a form: for the shape 0, where j and -j name one cosine, j >= 0 and
            // twice F(j) for j > 0.
            if (zero && x.J0 < 0) continue;
            TFAMKEY k;
            for (int i = 0; i < NUMPOW; ++i) k.POW[i] = (int8_t)F.S.POW[i];
            const int arg[NUMCLA] = {x.J0, SHAPEK(F.S) - x.J0, F.S.J[0], F.S.J[1], F.S.J[2], F.S.J[3]};
            for (int i = 0; i < NUMCLA; ++i) k.ARG[i] = (int16_t)arg[i];
            k.FCS = 'C';
            long double one = 1;
            CLACANON(k.ARG, one, 'C');
            sum[k] += zero && x.J0 != 0 ? mpq_class(2 * x.C) : x.C;
        }
    }
    TINDCOSINES r;
    for (const auto &[k, c] : sum)
        if (sgn(c) != 0) r[k] = {c.get_str(), QTOLD(c)};
    return r;
}
