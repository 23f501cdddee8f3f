// The closed forms' values at alpha: the Laplace coefficients tabled once an alpha, the forms rounded
// once, and every cosine's coefficient at one alpha or an array of them, the same bits at each.
#include "laplace/unformval.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "collect/uncolout.h"
#include "laplace/unlapval.h"
#include "runtime/unfaults.h"
#include "runtime/unthreads.h"

long double QTOLD(const mpq_class &Q)
{
    if (sgn(Q) == 0) return 0;
    mpz_class n = abs(Q.get_num()), d = Q.get_den();
    const long e = (long)mpz_sizeinbase(n.get_mpz_t(), 2) - (long)mpz_sizeinbase(d.get_mpz_t(), 2);
    // n 2^(66 - e) / d lies in [2^65, 2^67): 64 bits, the rounding bit and at least one more, so that
    // the sticky bit below stays under the rounding bit (at 65 bits it fell on it, and a quotient just
    // above a half-way point rounded as a tie, to even).
    const long sh = 66 - e;
    if (sh > 0) n <<= (unsigned long)sh;
    else d <<= (unsigned long)-sh;
    mpz_class qt, r;
    mpz_tdiv_qr(qt.get_mpz_t(), r.get_mpz_t(), n.get_mpz_t(), d.get_mpz_t());
    if (sgn(r) != 0) qt |= 1;  // sticky: the rounding below sees that the quotient is not exact
    unsigned __int128 u = 0;
    for (size_t i = mpz_size(qt.get_mpz_t()); i-- > 0;) u = (u << 64) | mpz_getlimbn(qt.get_mpz_t(), (mp_size_t)i);
    const long double v = std::ldexp((long double)u, (int)-sh);
    return sgn(Q) < 0 ? -v : v;
}

TLAPTABLE LAPTABLE(long double ALPHA, int IMAX, int NUMAX, int KMAX, int THREADS)
{
    TLAPTABLE t;
    LAPTABLEINTO(t, ALPHA, IMAX, NUMAX, KMAX, THREADS);
    return t;
}

void LAPTABLEINTO(TLAPTABLE &T, long double ALPHA, int IMAX, int NUMAX, int KMAX, int THREADS,
                  const std::vector<char> *USED)
{
    T.ALPHA = ALPHA;
    T.IMAX = IMAX;
    T.NUMAX = NUMAX;
    T.KMAX = KMAX;
    T.V.assign((size_t)(IMAX + 1) * (NUMAX + 1) * (KMAX + 1), 0.0L);
    const int n = (IMAX + 1) * (NUMAX + 1);
    long double *v = T.V.data();
    if (USED && USED->size() != (size_t)n) FAULT("LAPTABLE", "the table of the coefficients used has the wrong size");
    auto one = [&](int c) {
        if (USED && !(*USED)[(size_t)c]) return;
        LAPLACEDERIVSINTO(2 * (c / (NUMAX + 1)) + 1, c % (NUMAX + 1), ALPHA, KMAX, v + (size_t)c * (KMAX + 1));
    };
    if (THREADS <= 1) {
        for (int c = 0; c < n; ++c) one(c);
    } else {
        INPARTS(n, std::min(THREADS, n), [&](int, int32_t FROM, int32_t TO) {
            for (int32_t c = FROM; c < TO; ++c) one(c - 1);
        });
    }
}

TLDFORM LDFORM(const TFORM &F, TPART P)
{
    TLDFORM r;
    r.S = F.S;
    r.T.reserve(F.T.size());
    for (const TLAPTERM &x : F.T)
        r.T.push_back({QTOLD(x.C), (int16_t)CHECKED(x.Q, INT16_MIN, INT16_MAX), (int8_t)CHECKED(x.I, 0, INT8_MAX),
                       (int8_t)CHECKED(x.K, 0, INT8_MAX), (int8_t)CHECKED(x.P, 0, INT8_MAX)});
    for (const TINDTERM &x : INDIRECTOF(F, P))
        r.IND.push_back({QTOLD(x.C), (int16_t)CHECKED(x.J0, INT16_MIN, INT16_MAX), (int8_t)CHECKED(x.APOW, INT8_MIN, INT8_MAX)});
    return r;
}

long double LDFORMVALUE(const TLDFORM &F, int J, const TLAPTABLE &B)
{
    long double v = 0, ai = 1;
    int icur = 0;
    for (const TLDTERM &x : F.T) {
        while (icur < x.I) {
            ai *= B.ALPHA;
            ++icur;
        }
        long double jp = 1;
        for (int p = 0; p < x.P; ++p) jp *= J;
        v += x.C * jp * ai * B.AT(x.I, J + x.Q, x.K);
    }
    for (const TLDINDTERM &x : F.IND)
        if (x.J0 == J) v += x.C * (x.APOW == 1 ? B.ALPHA : 1 / (B.ALPHA * B.ALPHA));
    return v;
}

long double FORMVALUE(const TFORM &F, int J, const TLAPTABLE &B, TPART P)
{
    return LDFORMVALUE(LDFORM(F, P), J, B);
}

std::vector<TLDFORM> LDFORMS(const TCLOSEDCTX &C, const std::vector<TSHAPE> &SH, TPART P)
{
    std::vector<TLDFORM> all(SH.size());
    std::vector<char> keep(SH.size(), 0);
    PARALLELTASKS((int)SH.size(), THREADCOUNT, [&](int k) {
        const TFORM f = CLOSEDFORM(C, SH[(size_t)k]);
        keep[(size_t)k] = !f.T.empty() || !f.INNER.empty() || !f.OUTER.empty();
        all[(size_t)k] = LDFORM(f, P);
    });
    std::vector<TLDFORM> r;
    for (size_t k = 0; k < all.size(); ++k)
        if (keep[k]) r.push_back(std::move(all[k]));
    return r;
}

std::vector<TLAPVALUE> FORMVALUES(const std::vector<TFORM> &FS, int JMAX, bool ONLY, long double ALPHA, TPART P)
{
    std::vector<TLDFORM> ld;
    ld.reserve(FS.size());
    for (const TFORM &F : FS) ld.push_back(LDFORM(F, P));
    return LDFORMVALUES(ld, JMAX, ONLY, ALPHA);
}

std::vector<TLAPVALUE> LDFORMVALUES(const std::vector<TLDFORM> &FS, int JMAX, bool ONLY, long double ALPHA)
{
    return LDFORMVALUES(FS, JMAX, ONLY, ALPHA, THREADCOUNT);
}

namespace {

// Where each form's cosines stand among all (AT, from the counts of the forms before it), the j of
// its first (LO), and the extent of the table and of the powers the forms read.
struct TVALUELAYOUT {
    std::vector<size_t> AT;
    std::vector<int> LO;
    int IMAX = 0, NUMAX = 0, KMAX = 0, PMAX = 0;
    // The (i, |nu|) of the table some form reads, as LAPTABLEINTO takes them.
    std::vector<char> USED;
};

TVALUELAYOUT VALUELAYOUT(const std::vector<TLDFORM> &FS, int JMAX, bool ONLY)
{
    TVALUELAYOUT L;
    int qmax = 0;
    for (const TLDFORM &F : FS)
        for (const TLDTERM &x : F.T) {
            L.IMAX = std::max(L.IMAX, (int)x.I);
            qmax = std::max(qmax, x.Q < 0 ? -(int)x.Q : (int)x.Q);
            L.KMAX = std::max(L.KMAX, (int)x.K);
            L.PMAX = std::max(L.PMAX, (int)x.P);
        }
    const int jabs = JMAX < 0 ? -JMAX : JMAX;
    L.NUMAX = jabs + qmax;
    L.AT.assign(FS.size() + 1, 0);
    L.LO.assign(FS.size(), 0);
    for (size_t f = 0; f < FS.size(); ++f) {
        const bool zero = SHAPEZERO(FS[f].S);
        const int lo = ONLY ? (zero ? jabs : JMAX) : zero ? 0 : -jabs, hi = ONLY ? lo : jabs;
        L.LO[f] = lo;
        L.AT[f + 1] = L.AT[f] + (size_t)(hi - lo + 1);
    }
    // A term of q read at j = lo .. hi takes |nu| over one interval: counted by its ends, then summed.
    const size_t nu1 = (size_t)L.NUMAX + 1;
    std::vector<int64_t> ends((size_t)(L.IMAX + 1) * (nu1 + 1), 0);
    for (size_t f = 0; f < FS.size(); ++f)
        for (const TLDTERM &x : FS[f].T) {
            const int a = L.LO[f] + x.Q, b = L.LO[f] + (int)(L.AT[f + 1] - L.AT[f]) - 1 + x.Q;
            const int from = a >= 0 ? a : b <= 0 ? -b : 0, to = a >= 0 ? b : b <= 0 ? -a : std::max(-a, b);
            ends[(size_t)x.I * (nu1 + 1) + (size_t)from] += 1;
            ends[(size_t)x.I * (nu1 + 1) + (size_t)to + 1] -= 1;
        }
    L.USED.assign((size_t)(L.IMAX + 1) * nu1, 0);
    for (size_t i = 0; i <= (size_t)L.IMAX; ++i) {
        int64_t open = 0;
        for (size_t nu = 0; nu < nu1; ++nu) {
            open += ends[i * (nu1 + 1) + nu];
            L.USED[i * nu1 + nu] = open > 0;
        }
    }
    return L;
}

// The family key of form F's cosine at j, in canonical sign.
TFAMKEY VALUEKEY(const TLDFORM &F, int j)
{
    TFAMKEY key;
    for (int i = 0; i < NUMPOW; ++i) key.POW[i] = (int8_t)F.S.POW[i];
    const int arg[NUMCLA] = {j, SHAPEK(F.S) - j, F.S.J[0], F.S.J[1], F.S.J[2], F.S.J[3]};
    for (int i = 0; i < NUMCLA; ++i) key.ARG[i] = (int16_t)arg[i];
    key.FCS = 'C';
    long double one = 1;
    CLACANON(key.ARG, one, 'C');
    return key;
}

// LDFORMVALUE with alpha^i (AP) and j^p (JP) read from tables made by the same products in the same
// order (AP[i] = AP[i - 1] alpha, JP[p] = JP[p - 1] j from 1), and 1/alpha^2 once (INV2): the same bits.
long double LDFORMVALUETABLED(const TLDFORM &F, int J, const TLAPTABLE &B, const long double *AP, const long double *JP,
                              long double INV2)
{
    long double v = 0;
    int icur = 0;
    for (const TLDTERM &x : F.T) {
        if (x.I > icur) icur = x.I;
        v += x.C * JP[x.P] * AP[icur] * B.AT(x.I, J + x.Q, x.K);
    }
    for (const TLDINDTERM &x : F.IND)
        if (x.J0 == J) v += x.C * (x.APOW == 1 ? B.ALPHA : INV2);
    return v;
}

} // namespace

std::vector<TFAMKEY> LDVALUEKEYS(const std::vector<TLDFORM> &FS, int JMAX, bool ONLY)
{
    const TVALUELAYOUT L = VALUELAYOUT(FS, JMAX, ONLY);
    std::vector<TFAMKEY> keys(L.AT.back());
    for (size_t f = 0; f < FS.size(); ++f)
        for (size_t c = L.AT[f]; c < L.AT[f + 1]; ++c) keys[c] = VALUEKEY(FS[f], L.LO[f] + (int)(c - L.AT[f]));
    return keys;
}

size_t LDVALUECOUNT(const std::vector<TLDFORM> &FS, int JMAX, bool ONLY)
{
    return VALUELAYOUT(FS, JMAX, ONLY).AT.back();
}

void LDVALUESAT(const std::vector<TLDFORM> &FS, int JMAX, bool ONLY, const long double *ALPHAS, size_t M, int THREADS,
                long double *OUT, ptrdiff_t ROWSTEP, ptrdiff_t STEP)
{
    const TVALUELAYOUT L = VALUELAYOUT(FS, JMAX, ONLY);
    // Blocks of a few alphas: a block's writes to one cosine's row share cache lines, which another
    // thread's block then seldom touches. The largest alphas first: their series are the longest, and
    // a long block taken last would leave the other threads idle (each alpha's values go to its own
    // place, so the order changes no bit).
    const size_t block = 8, nblocks = (M + block - 1) / block;
    if (nblocks > (size_t)INT32_MAX) FAULT("LDVALUESAT", "too many alphas");
    std::vector<size_t> order(M);
    for (size_t i = 0; i < M; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return ALPHAS[a] > ALPHAS[b]; });
    // What each cosine reads, the same at every alpha: c j^p (the first product of LDFORMVALUE's, made
    // once), the power of alpha it takes and the place in the table (checked here, once). For several
    // alphas, while it stays small beside the tables.
    struct TREAD {
        long double CJ;
        uint32_t AT;
        uint8_t ICUR;
    };
    std::vector<TREAD> reads;
    std::vector<size_t> first;
    size_t nreads = 0;
    for (size_t f = 0; f < FS.size(); ++f) nreads += FS[f].T.size() * (L.AT[f + 1] - L.AT[f]);
    const bool tabled = M > 1 && nreads <= ((size_t)1 << 20);
    if (tabled) {
        reads.reserve(nreads);
        first.reserve(L.AT.back() + 1);
        std::vector<long double> jp((size_t)L.PMAX + 1);
        const long long nu1 = L.NUMAX + 1, k1 = L.KMAX + 1;
        for (size_t f = 0; f < FS.size(); ++f)
            for (size_t c = L.AT[f]; c < L.AT[f + 1]; ++c) {
                const int j = L.LO[f] + (int)(c - L.AT[f]);
                jp[0] = 1;
                for (size_t p = 1; p < jp.size(); ++p) jp[p] = jp[p - 1] * j;
                first.push_back(reads.size());
                int icur = 0;
                for (const TLDTERM &x : FS[f].T) {
                    if (x.I > icur) icur = x.I;
                    const int nu = j + x.Q < 0 ? -(j + x.Q) : j + x.Q;
                    const long long at =
                        (CHECKED(x.I, 0, L.IMAX) * nu1 + CHECKED(nu, 0, L.NUMAX)) * k1 + CHECKED(x.K, 0, L.KMAX);
                    reads.push_back({x.C * jp[x.P], (uint32_t)CHECKED(at, 0, UINT32_MAX), (uint8_t)icur});
                }
            }
        first.push_back(reads.size());
    }
    PARALLELTASKS((int)nblocks, THREADS, [&](int b) {
        TLAPTABLE B;
        std::vector<long double> ap((size_t)L.IMAX + 1), jp((size_t)L.PMAX + 1);
        for (size_t o = (size_t)b * block; o < std::min(M, (size_t)(b + 1) * block); ++o) {
            const size_t i = order[o];
            const long double alpha = ALPHAS[i];
            LAPTABLEINTO(B, alpha, L.IMAX, L.NUMAX, L.KMAX, 1, &L.USED);
            ap[0] = 1;
            for (size_t k = 1; k < ap.size(); ++k) ap[k] = ap[k - 1] * alpha;
            const long double inv2 = 1 / (alpha * alpha);
            if (tabled) {
                const long double *tab = B.V.data();
                for (size_t f = 0; f < FS.size(); ++f) {
                    const TLDFORM &F = FS[f];
                    const bool zero = SHAPEZERO(F.S);
                    for (size_t c = L.AT[f]; c < L.AT[f + 1]; ++c) {
                        const int j = L.LO[f] + (int)(c - L.AT[f]);
                        // LDFORMVALUETABLED's sum, term by term in its order.
                        long double v = 0;
                        for (size_t r = first[c]; r < first[c + 1]; ++r) v += reads[r].CJ * ap[reads[r].ICUR] * tab[reads[r].AT];
                        for (const TLDINDTERM &x : F.IND)
                            if (x.J0 == j) v += x.C * (x.APOW == 1 ? alpha : inv2);
                        OUT[(ptrdiff_t)c * ROWSTEP + (ptrdiff_t)i * STEP] = v * (zero && j != 0 ? 2 : 1);
                    }
                }
                continue;
            }
            for (size_t f = 0; f < FS.size(); ++f) {
                const TLDFORM &F = FS[f];
                const bool zero = SHAPEZERO(F.S);
                for (size_t c = L.AT[f]; c < L.AT[f + 1]; ++c) {
                    const int j = L.LO[f] + (int)(c - L.AT[f]);
                    jp[0] = 1;
                    for (size_t p = 1; p < jp.size(); ++p) jp[p] = jp[p - 1] * j;
                    OUT[(ptrdiff_t)c * ROWSTEP + (ptrdiff_t)i * STEP] =
                        LDFORMVALUETABLED(F, j, B, ap.data(), jp.data(), inv2) * (zero && j != 0 ? 2 : 1);
                }
            }
        }
    });
}

std::vector<TLAPVALUE> LDFORMVALUES(const std::vector<TLDFORM> &FS, int JMAX, bool ONLY, long double ALPHA, int THREADS)
{
    const TVALUELAYOUT L = VALUELAYOUT(FS, JMAX, ONLY);
    const TLAPTABLE B = LAPTABLE(ALPHA, L.IMAX, L.NUMAX, L.KMAX, THREADS);
    // Each form's values in a place of its own, found from the counts of the forms before it.
    std::vector<TLAPVALUE> r(L.AT.back());
    PARALLELTASKS((int)FS.size(), THREADS, [&](int f) {
        const TLDFORM &F = FS[(size_t)f];
        const bool zero = SHAPEZERO(F.S);
        for (size_t c = L.AT[(size_t)f]; c < L.AT[(size_t)f + 1]; ++c) {
            const int j = L.LO[(size_t)f] + (int)(c - L.AT[(size_t)f]);
            r[c].KEY = VALUEKEY(F, j);
            r[c].VALUE = LDFORMVALUE(F, j, B) * (zero && j != 0 ? 2 : 1);
        }
    });
    return r;
}

std::vector<std::vector<TLAPVALUE>> FORMVALUESAT(const std::vector<TFORM> &FS, int JMAX, bool ONLY,
                                                 const std::vector<long double> &ALPHAS, TPART P, int THREADS)
{
    std::vector<TLDFORM> ld;
    ld.reserve(FS.size());
    for (const TFORM &F : FS) ld.push_back(LDFORM(F, P));
    const std::vector<TFAMKEY> keys = LDVALUEKEYS(ld, JMAX, ONLY);
    // Alpha by alpha, each alpha's values in a row of its own.
    std::vector<long double> v(keys.size() * ALPHAS.size());
    LDVALUESAT(ld, JMAX, ONLY, ALPHAS.data(), ALPHAS.size(), THREADS, v.data(), 1, (ptrdiff_t)keys.size());
    std::vector<std::vector<TLAPVALUE>> r(ALPHAS.size(), std::vector<TLAPVALUE>(keys.size()));
    for (size_t i = 0; i < ALPHAS.size(); ++i)
        for (size_t c = 0; c < keys.size(); ++c) r[i][c] = {keys[c], v[i * keys.size() + c]};
    return r;
}
