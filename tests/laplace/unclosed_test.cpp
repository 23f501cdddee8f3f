// The closed forms against the classical ones (the low orders of the published tables, their values at
// alpha = 0.5, the indirect parts to power 2), against the families disturb-collect --verify knows, and
// their properties: the bodies' symmetry of the indirect parts, threads, the change to s = sin I.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "collect/uncolout.h"
#include "collect/unlaplace.h"
#include "laplace/unclosed.h"
#include "laplace/unlapout.h"
#include "laplace/unlapver.h"
#include "runtime/unthreads.h"

namespace {

// Made on the first call and kept to the end of the program, so the pointers FIND takes into it
// stay valid across the tests that share it.
const std::vector<TFORM> &FORMS4()
{
    static const std::vector<TFORM> f = ALLFORMS(4);
    return f;
}

// A linear search for the shape whose four powers (of e, sigma, e', sigma') and four multipliers J
// (of varpi', varpi, Omega', Omega) are those of S. The result points into FS, so FS must outlive
// it and must not be resized meanwhile; null means that no form has this shape in this sign, and a
// caller may still have to try the negated J.
const TFORM *FIND(const std::vector<TFORM> &FS, const TSHAPE &S)
{
    for (const TFORM &F : FS)
        if (std::equal(F.S.POW, F.S.POW + 4, S.POW) && std::equal(F.S.J, F.S.J + 4, S.J)) return &F;
    return nullptr;
}

// A row of the classical table: shape, formula, and the canonical coefficient at alpha = 0.5 for j = J0, J0 + 1, ...
struct TROW {
    TSHAPE S;
    // Compared character by character with FORMTEXT, so the order of the terms, the signs and the
    // spaces count.
    const char *FORMULA;
    int J0;
    // Entry k belongs to j = J0 + k. These are coefficients of the canonical cosine, with j and -j
    // already joined where they give the same one.
    std::vector<long double> AT05;
};

const TROW ROWS[] = {
    {{{0, 0, 0, 0}, {0, 0, 0, 0}}, "[1/2] b_{1/2}^(j)", 0, {1.0731820071493644L, 0.5558661979266810L, 0.2109889917782255L}},
    {{{1, 0, 0, 0}, {0, -1, 0, 0}}, "[-j - 1/2 alpha D] b_{1/2}^(j)", 1,
     {-0.9007434040751366L, -0.6613606938157938L, -0.4106204961640040L, -0.2387751194290687L, -0.1340668038286854L}},
    {{{0, 0, 1, 0}, {-1, 0, 0, 0}}, "[j - 1/2 + 1/2 alpha D] b_{1/2}^(j-1)", 1,
     {1.2456206102235921L, 1.1786765030384772L, 0.7668551897049065L, 0.4548496285642252L, 0.2581986203658907L}},
    {{{2, 0, 0, 0}, {0, 0, 0, 0}}, "[-1/2 j^2 + 1/4 alpha D + 1/8 alpha^2 D^2] b_{1/2}^(j)", 0,
     {0.1612812518767086L, -0.0831797934940744L, -0.4158989674703720L, -0.4686836805340514L, -0.3934375123821795L}},
    {{{0, 0, 2, 0}, {0, 0, 0, 0}}, "[-1/2 j^2 + 1/4 alpha D + 1/8 alpha^2 D^2] b_{1/2}^(j)", 0, {0.1612812518767086L}},
    {{{1, 0, 1, 0}, {1, -1, 0, 0}}, "[j^2 + 3/2 j + 1/2 - 1/2 alpha D - 1/4 alpha^2 D^2] b_{1/2}^(j+1)", 0,
     {-0.1947533054692661L, 0.2049099756921465L, 0.3359962833333879L, 0.3157435086348916L, 0.2446355603670855L}},
    {{{0, 2, 0, 0}, {0, 0, 0, 0}}, "[-1/4 alpha] b_{3/2}^(j-1) + [-1/4 alpha] b_{3/2}^(j+1)", 0,
     {-0.6451250075068344L, -1.3348794198037455L, -0.8682720314572179L, -0.5136384274757375L, -0.2909060404061912L}},
    {{{0, 1, 0, 1}, {0, 0, 1, -1}}, "[alpha] b_{3/2}^(j+1)", 0,
     {1.2902500150136689L, 0.7790132218770645L, 0.4462940479007669L, 0.2482636330744105L, 0.1355180329116154L}},
    {{{0, 2, 0, 0}, {0, 0, 0, -2}}, "[1/2 alpha] b_{3/2}^(j-1)", 3, {0.3895066109385322L}},
    {{{0, 0, 0, 2}, {0, 0, -2, 0}}, "[1/2 alpha] b_{3/2}^(j-1)", 3, {0.3895066109385322L}},
    {{{0, 1, 0, 1}, {0, 0, -1, -1}}, "[-alpha] b_{3/2}^(j-1)", 3, {-0.7790132218770645L}},
    {{{2, 0, 0, 0}, {0, -2, 0, 0}}, "[1/2 j^2 - 5/8 j + (1/2 j - 1/4) alpha D + 1/8 alpha^2 D^2] b_{1/2}^(j)", 3,
     {0.6864146999614800L}},
    {{{1, 0, 1, 0}, {-1, -1, 0, 0}}, "[-j^2 + 3/2 j - 1/2 + (-j + 1/2) alpha D - 1/4 alpha^2 D^2] b_{1/2}^(j-1)", 3,
     {-2.4405327995710286L}},
    {{{0, 0, 2, 0}, {-2, 0, 0, 0}}, "[1/2 j^2 - 7/8 j + 1/4 + (1/2 j - 1/4) alpha D + 1/8 alpha^2 D^2] b_{1/2}^(j-2)", 3,
     {2.1073132851074116L}},
    {{{1, 2, 0, 0}, {0, -1, 0, 0}},
     "[(1/2 j + 1/4) alpha + 1/4 alpha^2 D] b_{3/2}^(j-1) + [(1/2 j + 1/4) alpha + 1/4 alpha^2 D] b_{3/2}^(j+1)", 1,
     {3.3108311697236062L, 3.3635659292951215L}},
    {{{4, 0, 0, 0}, {0, 0, 0, 0}},
     "[1/8 j^4 - 9/128 j^2 - 1/16 j^2 alpha D - 1/16 j^2 alpha^2 D^2 + 1/32 alpha^3 D^3 + 1/128 alpha^4 D^4] b_{1/2}^(j)",
     0, {0.0631431610846855L}},
    {{{0, 4, 0, 0}, {0, 0, 0, 0}}, "[3/16 alpha^2] b_{5/2}^(j-2) + [3/4 alpha^2] b_{5/2}^(j) + [3/16 alpha^2] b_{5/2}^(j+2)",
     0, {2.4709528567475056L}},
};

TEST(CLOSEDFORM, TheClassicalFormsAndTheirValues)
{
    // The table is made at the alpha of AT05 and has to cover what the rows ask of it: b_{5/2} and
    // the fourth derivative in the power 4 rows, and superscripts from -2 (the sigma^4 row at j =
    // 0) to 5 (the e e' row at j = 4).
    const TLAPTABLE B = LAPTABLE(0.5L, 2, 12, 4, 1);
    for (const TROW &r : ROWS) {
        const TFORM *F = FIND(FORMS4(), r.S);
        ASSERT_NE(F, nullptr) << r.FORMULA;
        // The text fixes the rational coefficients exactly and for general j; the numbers below
        // then check the evaluation.
        EXPECT_EQ(FORMTEXT(*F), r.FORMULA);
        for (size_t k = 0; k < r.AT05.size(); ++k) {
            const int j = r.J0 + (int)k;
            // With all four J zero, j and -j give the same cosine, so its coefficient is twice the
            // form's value, except at j = 0, which is its own mirror. In the first row at j = 1
            // the form gives b/2 = 0.27793..., and the table has 0.55586...
            const long double v = FORMVALUE(*F, j, B, TPART::DIRECT) * (SHAPEZERO(r.S) && j != 0 ? 2 : 1);
            // The table's values carry 16 decimals.
            EXPECT_NEAR((double)v, (double)r.AT05[k], 1e-15) << r.FORMULA << ", j = " << j;
        }
    }
}

// The canonical indirect coefficients of a part, by monomial and canonical argument.
using TINDMAP = std::map<std::pair<std::array<int, 4>, std::array<int, 6>>, mpq_class>;

// Turns the indirect terms of a part into a map that can be compared whole, whatever order the
// forms come in. The power of alpha is left out of the key; TheIndirectPartsToPowerTwo checks it
// separately.
TINDMAP INDIRECTS(const std::vector<TFORM> &FS, TPART P, int MAXPOW)
{
    TINDMAP m;
    for (const TFORM &F : FS) {
        if (F.S.POW[0] + F.S.POW[1] + F.S.POW[2] + F.S.POW[3] > MAXPOW) continue;
        for (const TINDTERM &x : INDIRECTOF(F, P)) {
            // The order is lambda', lambda, varpi', varpi, Omega', Omega. The multiplier of lambda
            // follows from the shape: for e with J = (0, -1, 0, 0), SHAPEK is 1, so J0 = -1 gives
            // (-1, 2, 0, -1, 0, 0), which the loop below turns into (1, -2, 0, 1, 0, 0).
            std::array<int, 6> a{x.J0, SHAPEK(F.S) - x.J0, F.S.J[0], F.S.J[1], F.S.J[2], F.S.J[3]};
            for (int v : a)
                if (v != 0) {
                    // The first non-zero multiplier decides the sign. A cosine is even, so
                    // negating the whole vector leaves the coefficient alone. The break must
                    // follow at once, since the loop runs over the array just changed.
                    if (v < 0)
                        for (int &u : a) u = -u;
                    break;
                }
            // Added, not assigned: two terms can meet on one key. For a shape with J zero, J0 = 1
            // and J0 = -1 both become (1, -1, 0, 0, 0, 0). A new entry starts from the rational 0.
            m[{{F.S.POW[0], F.S.POW[1], F.S.POW[2], F.S.POW[3]}, a}] += x.C;
        }
    }
    return m;
}

// GMP's constructor from two integers does not reduce the fraction, and its comparison expects
// reduced operands, hence canonicalize. The denominator d must not be zero.
mpq_class Q(long n, long d = 1)
{
    mpq_class q(n, d);
    q.canonicalize();
    return q;
}

TEST(CLOSEDFORM, TheIndirectPartsToPowerTwo)
{
    // T/alpha (inner body) and alpha^2 T' (outer body), every term of power <= 2.
    const TINDMAP sigmas = {
        {{{0, 2, 0, 0}, {1, -1, 0, 0, 0, 0}}, Q(1)},   {{{0, 2, 0, 0}, {1, 1, 0, 0, 0, -2}}, Q(-1)},
        {{{0, 0, 0, 2}, {1, -1, 0, 0, 0, 0}}, Q(1)},   {{{0, 0, 0, 2}, {1, 1, 0, 0, -2, 0}}, Q(-1)},
        {{{0, 1, 0, 1}, {1, -1, 0, 0, -1, 1}}, Q(-2)}, {{{0, 1, 0, 1}, {1, 1, 0, 0, -1, -1}}, Q(2)},
    };
    // The entries follow from the product of the two bodies' elliptic expansions. For e e', the
    // constant -3/2 e of the inner body times 2 e' of the outer, with the minus sign in front,
    // gives 3 cos(2 lambda' - varpi' - varpi); 1/2 e times 2 e' gives -1.
    TINDMAP inner = {
        {{{0, 0, 0, 0}, {1, -1, 0, 0, 0, 0}}, Q(-1)},     {{{1, 0, 0, 0}, {1, 0, 0, -1, 0, 0}}, Q(3, 2)},
        {{{1, 0, 0, 0}, {1, -2, 0, 1, 0, 0}}, Q(-1, 2)},  {{{0, 0, 1, 0}, {2, -1, -1, 0, 0, 0}}, Q(-2)},
        {{{2, 0, 0, 0}, {1, -1, 0, 0, 0, 0}}, Q(1, 2)},   {{{2, 0, 0, 0}, {1, 1, 0, -2, 0, 0}}, Q(-1, 8)},
        {{{2, 0, 0, 0}, {1, -3, 0, 2, 0, 0}}, Q(-3, 8)},  {{{1, 0, 1, 0}, {2, 0, -1, -1, 0, 0}}, Q(3)},
        {{{1, 0, 1, 0}, {2, -2, -1, 1, 0, 0}}, Q(-1)},    {{{0, 0, 2, 0}, {1, -1, 0, 0, 0, 0}}, Q(1, 2)},
        {{{0, 0, 2, 0}, {1, 1, -2, 0, 0, 0}}, Q(-1, 8)},  {{{0, 0, 2, 0}, {3, -1, -2, 0, 0, 0}}, Q(-27, 8)},
    };
    // The powers keep their places, e and sigma first, so the roles change: the coefficient -2
    // stands at e here and at e' in the inner list, and -27/8 moves from e'^2 to e^2.
    TINDMAP outer = {
        {{{0, 0, 0, 0}, {1, -1, 0, 0, 0, 0}}, Q(-1)},     {{{0, 0, 1, 0}, {0, 1, -1, 0, 0, 0}}, Q(3, 2)},
        {{{0, 0, 1, 0}, {2, -1, -1, 0, 0, 0}}, Q(-1, 2)}, {{{1, 0, 0, 0}, {1, -2, 0, 1, 0, 0}}, Q(-2)},
        {{{0, 0, 2, 0}, {1, -1, 0, 0, 0, 0}}, Q(1, 2)},   {{{0, 0, 2, 0}, {1, 1, -2, 0, 0, 0}}, Q(-1, 8)},
        {{{0, 0, 2, 0}, {3, -1, -2, 0, 0, 0}}, Q(-3, 8)}, {{{1, 0, 1, 0}, {0, 2, -1, -1, 0, 0}}, Q(3)},
        {{{1, 0, 1, 0}, {2, -2, -1, 1, 0, 0}}, Q(-1)},    {{{2, 0, 0, 0}, {1, -1, 0, 0, 0, 0}}, Q(1, 2)},
        {{{2, 0, 0, 0}, {1, 1, 0, -2, 0, 0}}, Q(-1, 8)},  {{{2, 0, 0, 0}, {1, -3, 0, 2, 0, 0}}, Q(-27, 8)},
    };
    // The sigma terms are the same for both bodies. insert keeps an entry that is already there,
    // but no key can clash: the two lists above have no power of sigma or sigma'.
    inner.insert(sigmas.begin(), sigmas.end());
    outer.insert(sigmas.begin(), sigmas.end());
    // Equality of the maps also fails on a term too many, so the lists must be complete up to
    // power 2.
    EXPECT_EQ(INDIRECTS(FORMS4(), TPART::INNER, 2), inner);
    EXPECT_EQ(INDIRECTS(FORMS4(), TPART::OUTER, 2), outer);
    // INDIRECTS drops the power of alpha, so it is checked here: alpha for the inner body,
    // alpha^-2 for the outer, over the forms to power 4.
    for (const TFORM &F : FORMS4())
        for (const TINDTERM &x : F.INNER) EXPECT_EQ(x.APOW, 1);
    for (const TFORM &F : FORMS4())
        for (const TINDTERM &x : F.OUTER) EXPECT_EQ(x.APOW, -2);
}

TEST(CLOSEDFORM, TheIndirectPartsOfTheTwoBodiesAreMirrorImages)
{
    // alpha^2 T' is T/alpha with the bodies' elements exchanged, at every power; and neither has a
    // secular term (the vector 0).
    const TINDMAP inner = INDIRECTS(FORMS4(), TPART::INNER, 4), outer = INDIRECTS(FORMS4(), TPART::OUTER, 4);
    TINDMAP swapped;
    for (const auto &[k, c] : inner) {
        // The exchange swaps (e, sigma) with (e', sigma') and, in the argument, the two
        // multipliers of each pair of angles.
        std::array<int, 4> p{k.first[2], k.first[3], k.first[0], k.first[1]};
        std::array<int, 6> a{k.second[1], k.second[0], k.second[3], k.second[2], k.second[5], k.second[4]};
        // The exchange can bring a negative multiplier to the front: (1, -1, 0, 0, 0, 0) becomes
        // (-1, 1, 0, 0, 0, 0). Without the same sign rule as in INDIRECTS the keys would not
        // match.
        for (int v : a)
            if (v != 0) {
                if (v < 0)
                    for (int &u : a) u = -u;
                break;
            }
        swapped[{p, a}] = c;
    }
    EXPECT_EQ(swapped, outer);
    // Two empty maps would also be equal; this keeps the comparison above from passing on nothing.
    EXPECT_GT(inner.size(), 100u);
    for (const auto &[k, c] : inner) EXPECT_NE(k.second, (std::array<int, 6>{0, 0, 0, 0, 0, 0}));
}

TEST(CLOSEDFORM, TheFamiliesThatCollectVerifiesAreTheSameRationals)
{
    // disturb-collect's classical families as alpha-series (long double from their own recurrences)
    // against the exact Taylor series of the forms, |j| <= 12, to alpha^24.
    const int JMAX = 12, NMAX = 24;
    const std::vector<TCLASSICAL> cl = CLASSICALFAMILIES(JMAX, NMAX);
    const auto T = LAPLACETAYLOR(2, NMAX, NMAX);
    ASSERT_FALSE(cl.empty());
    for (const TCLASSICAL &c : cl) {
        // The collector's key holds the six multipliers with lambda' and lambda first; the last
        // four are the J of a shape, and that of lambda' is j.
        TSHAPE S{{c.KEY.POW[0], c.KEY.POW[1], c.KEY.POW[2], c.KEY.POW[3]},
                 {c.KEY.ARG[2], c.KEY.ARG[3], c.KEY.ARG[4], c.KEY.ARG[5]}};
        int j = c.KEY.ARG[0];
        const TFORM *F = FIND(FORMS4(), S);
        // The forms hold a cosine in one sign, which need not be the key's. Negating J and j
        // together gives the same cosine: J = (0, 1, 0, 0) with j = 1 is looked up again as (0,
        // -1, 0, 0) with j = -1.
        if (F == nullptr) {
            for (int &v : S.J) v = -v;
            j = -j;
            F = FIND(FORMS4(), S);
        }
        ASSERT_NE(F, nullptr) << c.NAME;
        const std::vector<mpq_class> ex = FORMTAYLOR(*F, j, T, NMAX);
        for (int n = 0; n <= NMAX; ++n) {
            const long double e = QTOLD(ex[(size_t)n]) * (SHAPEZERO(S) && j != 0 ? 2 : 1);
            // A series shorter than NMAX + 1 counts as zero from its end on, so the exact
            // coefficient must vanish there too.
            const long double w = (size_t)n < c.COEF.size() ? c.COEF[(size_t)n] : 0.0L;
            // The tolerance is absolute up to 1 and relative above. From 1/16 up it is less than
            // the spacing of doubles, so both values must round to the same double.
            EXPECT_NEAR((double)e, (double)w, 1e-17 * std::max(1.0, std::fabs((double)w))) << c.NAME << ", alpha^" << n;
        }
    }
}

TEST(ALLFORMS, TheThreadsChangeNothing)
{
    // THREADCOUNT is global to the program; it is put back at the end so that the tests that run
    // later see their own setting.
    const int keep = THREADCOUNT;
    TLAPSELECT S;
    S.NMAX = 6;
    S.PART = TPART::INNER;
    THREADCOUNT = 1;
    // The CSV text shows a changed order of the forms as well as a changed coefficient.
    const std::string one = FORMSCSV(ALLFORMS(6), S);
    THREADCOUNT = 4;
    const std::string four = FORMSCSV(ALLFORMS(6), S);
    THREADCOUNT = keep;
    EXPECT_EQ(one, four);
    EXPECT_GT(one.size(), 100000u);
}

std::string WRITTEN;
// Collects the pieces in the order they are handed over, so a piece written out of turn shows as
// different text. WRITTEN must be cleared before each run.
void TOWRITTEN(const std::string &T)
{
    WRITTEN += T;
}
int PROGRESSCALLS = 0;
double LASTSHARE = 0;
bool SHARESRISE = true;
// SHARESRISE stays false once a share falls below the one before or exceeds 1; equal shares in a
// row are allowed. The three variables must be reset before a run, or its first share is compared
// with the last run's 1.
void SHARE(double S)
{
    ++PROGRESSCALLS;
    SHARESRISE = SHARESRISE && S >= LASTSHARE && S <= 1;
    LASTSHARE = S;
}

TEST(WRITEFORMS, TheTextOfEveryFormAsTheWholeOutputHasIt)
{
    // Made and written in turn on 1, 2 and 7 threads: the bytes of the output made from every form
    // at once, in each format and part, and the secular forms alone.
    const int keep = THREADCOUNT;
    const TCLOSEDCTX c = CLOSEDCTX(6);
    const std::vector<TFORM> all = ALLFORMS(6);
    std::vector<TSHAPE> sh = SHAPES(6), k0;
    std::vector<TFORM> fk0;
    // The secular run takes the shapes with SHAPEK 0, in which the multipliers of lambda' and
    // lambda are j and -j and both vanish at j = 0. The forms are filtered by the same rule, in
    // the same order, to give the text expected.
    for (const TSHAPE &x : sh)
        if (SHAPEK(x) == 0) k0.push_back(x);
    for (const TFORM &f : all)
        if (SHAPEK(f.S) == 0) fk0.push_back(f);
    for (const TPART part : {TPART::DIRECT, TPART::INNER, TPART::OUTER})
        for (const char format : {'t', 'c', 'j'})
            for (const int threads : {1, 2, 7}) {
                TLAPSELECT S;
                S.NMAX = 6;
                S.PART = part;
                THREADCOUNT = threads;
                // Captures S by reference and makes the whole output at once, through the same
                // three formats, as the text to compare with.
                const auto whole = [&](const std::vector<TFORM> &F) {
                    return format == 'c' ? FORMSCSV(F, S) : format == 'j' ? FORMSJSON(F, S) : FORMSTEXT(F, S);
                };
                WRITTEN.clear();
                PROGRESSCALLS = 0;
                LASTSHARE = 0;
                SHARESRISE = true;
                WRITEFORMS(c, sh, S, format, TOWRITTEN, SHARE);
                EXPECT_EQ(WRITTEN, whole(all)) << PARTNAME(part) << " " << format << " " << threads;
                EXPECT_GT(PROGRESSCALLS, 0);
                EXPECT_TRUE(SHARESRISE);
                // The last share reported must be 1, so the progress ends complete.
                EXPECT_DOUBLE_EQ(LASTSHARE, 1.0);
                WRITTEN.clear();
                // A null progress function is allowed: the secular run passes none.
                WRITEFORMS(c, k0, S, format, TOWRITTEN, nullptr);
                EXPECT_EQ(WRITTEN, whole(fk0)) << "secular " << PARTNAME(part) << " " << format << " " << threads;
            }
    THREADCOUNT = keep;
}

TEST(LDFORMVALUES, TheValuesOfTheRoundedFormsOnAnyThreadsAreThoseOfTheForms)
{
    // Bit for bit: each value is one thread's sum in the form's order, whatever the threads.
    const int keep = THREADCOUNT;
    const std::vector<TFORM> all = ALLFORMS(6);
    THREADCOUNT = 1;
    const std::vector<TLAPVALUE> one = FORMVALUES(all, 5, false, 0.7L, TPART::INNER);
    for (const int threads : {2, 7}) {
        THREADCOUNT = threads;
        // The other route to the same numbers: the coefficients are rounded to long double in
        // LDFORMS before alpha is applied, where FORMVALUES starts from the rational forms.
        const std::vector<TLAPVALUE> v = LDFORMVALUES(LDFORMS(CLOSEDCTX(6), SHAPES(6), TPART::INNER), 5, false, 0.7L);
        ASSERT_EQ(v.size(), one.size());
        for (size_t k = 0; k < v.size(); ++k) {
            EXPECT_EQ(v[k].VALUE, one[k].VALUE) << k;
            EXPECT_EQ(FAMNAME(v[k].KEY, true), FAMNAME(one[k].KEY, true)) << k;
        }
    }
    THREADCOUNT = keep;
}

TEST(ALLFORMS, EveryFormIsCanonicalAndNoneIsEmpty)
{
    for (const TFORM &F : ALLFORMS(6)) {
        const int k = SHAPEK(F.S);
        // Negating j and J together gives the same cosine and turns the sign of SHAPEK, so a shape
        // with SHAPEK >= 0 can stand for both. At SHAPEK 0 that leaves a tie, which the first
        // non-zero J, taken positive, settles.
        EXPECT_GE(k, 0);
        if (k == 0)
            for (int v : F.S.J)
                if (v != 0) {
                    EXPECT_GT(v, 0);
                    break;
                }
        EXPECT_FALSE(F.T.empty() && F.INNER.empty() && F.OUTER.empty());
        // alpha comes as alpha^(i+k) D^k, s = i + 1/2 with 2i <= the power of sigma, sigma'.
        for (const TLAPTERM &x : F.T) EXPECT_LE(2 * x.I, F.S.POW[1] + F.S.POW[3]);
    }
}

TEST(INDIRECTFORMS, TheIndirectPartsOfTheFullForms)
{
    // Compares in order, so the two lists must also be sorted alike.
    const auto same = [](const std::vector<TINDTERM> &A, const std::vector<TINDTERM> &B) {
        if (A.size() != B.size()) return false;
        for (size_t i = 0; i < A.size(); ++i)
            if (A[i].J0 != B[i].J0 || A[i].APOW != B[i].APOW || A[i].C != B[i].C) return false;
        return true;
    };
    // Keyed by the four powers and then the four J. The values point into the vector declared
    // next, which must not change while the map is used.
    std::map<std::vector<int>, const TFORM *> full;
    const std::vector<TFORM> all = ALLFORMS(6);
    for (const TFORM &F : all)
        if (!F.INNER.empty() || !F.OUTER.empty())
            full[{F.S.POW[0], F.S.POW[1], F.S.POW[2], F.S.POW[3], F.S.J[0], F.S.J[1], F.S.J[2], F.S.J[3]}] = &F;
    const std::vector<TFORM> ind = INDIRECTFORMS(6);
    // The equal counts, with each shape found below, show that no form with an indirect part is
    // left out.
    EXPECT_EQ(ind.size(), full.size());
    for (const TFORM &F : ind) {
        EXPECT_TRUE(F.T.empty());
        const auto it = full.find({F.S.POW[0], F.S.POW[1], F.S.POW[2], F.S.POW[3], F.S.J[0], F.S.J[1], F.S.J[2], F.S.J[3]});
        ASSERT_NE(it, full.end());
        EXPECT_TRUE(same(F.INNER, it->second->INNER) && same(F.OUTER, it->second->OUTER));
    }
}

TEST(QTOLD, RoundsOnceToTheNearest)
{
    // Against the processor's division of two exact long doubles, which rounds once.
    for (long p = -70; p <= 70; ++p)
        for (long q = 1; q <= 70; ++q)
            EXPECT_EQ(QTOLD(mpq_class(p, q)), (long double)p / (long double)q) << p << "/" << q;
    // Ties and near ties above 2^64: 2^64 + 1 lies half-way between two long doubles, 2^64 + 1 + 2^-10
    // just above it.
    const mpz_class two64 = mpz_class(1) << 64;
    const long double at = std::ldexp(1.0L, 64);
    // A long double with 64 bits of significand has spacing 2 just above 2^64. The tie 2^64 + 1
    // goes to the even neighbour 2^64, and 2^64 + 3 to 2^64 + 4. The cases 2^-10 off the tie catch
    // a double rounding: rounded first to 2^64 + 1, the third would end at 2^64 instead of 2^64 +
    // 2.
    struct {
        mpq_class Q;
        long double WANT;
    } cases[] = {
        {mpq_class(two64 + 1), at},
        {mpq_class(two64 + 3), at + 4},
        {mpq_class((two64 + 1) * 1024 + 1, 1024), at + 2},
        {mpq_class((two64 + 1) * 1024 - 1, 1024), at},
        {mpq_class(-(two64 + 1) * 1024 - 1, 1024), -(at + 2)},
    };
    for (auto &c : cases) {
        c.Q.canonicalize();
        EXPECT_EQ(QTOLD(c.Q), c.WANT) << c.Q.get_str();
    }
}

TEST(SINFORMS, SigmaAsASeriesInSinI)
{
    for (int p : {1, 2, 3, 5})
        for (long double s : {0.05L, 0.1L}) {
            // Cut at s^30: what is cut is below s^(32 - p) relative, 1e-27 here.
            const TQPOLY x = SIGMAINS(p, 30);
            long double v = 0;
            // Horner's rule from the highest power down; the test k-- > 0 ends the loop before the
            // unsigned index can wrap.
            for (size_t k = x.size(); k-- > 0;) v = v * s + QTOLD(x[k]);
            // sigma = sin(I/2) and s = sin I, so sigma^p is the p-th power of sin(asin(s)/2).
            const long double want = std::pow(std::sin(std::asin(s) / 2), (long double)p);
            // The quotient is compared because the values are small: sigma^5 at s = 0.05 is about
            // 1e-8, and an absolute bound of 1e-17 would say little.
            EXPECT_NEAR((double)(v / want), 1.0, 1e-17) << "p = " << p << ", s = " << (double)s;
        }
}

TEST(SINFORMS, TheLowOrdersInSinI)
{
    const std::vector<TFORM> fs = SINFORMS(FORMS4());
    // s^2 (secular): -1/8 alpha b_(3/2)^(1), that is the summand below at j = 0; s s' cos(Omega' - Omega): 1/4 alpha b_(3/2)^(1).
    const TFORM *a = FIND(fs, {{0, 2, 0, 0}, {0, 0, 0, 0}});
    const TFORM *b = FIND(fs, {{0, 1, 0, 1}, {0, 0, 1, -1}});
    ASSERT_TRUE(a && b);
    // sigma^2 = s^2/4 + ... turns -1/4 alpha into -1/16 alpha, and sigma sigma' = s s'/4 + ...
    // turns alpha into 1/4 alpha.
    EXPECT_EQ(FORMTEXT(*a), "[-1/16 alpha] b_{3/2}^(j-1) + [-1/16 alpha] b_{3/2}^(j+1)");
    EXPECT_EQ(FORMTEXT(*b), "[1/4 alpha] b_{3/2}^(j+1)");
    // s^4 mixes the orders: s^4 = 16 sigma^4 + ... from sigma^2 = s^2/4 + s^4/16 + ...
    const TFORM *c = FIND(fs, {{0, 4, 0, 0}, {0, 0, 0, 0}}), *d = FIND(FORMS4(), {{0, 4, 0, 0}, {0, 0, 0, 0}}),
                *e = FIND(FORMS4(), {{0, 2, 0, 0}, {0, 0, 0, 0}});
    ASSERT_TRUE(c && d && e);
    const TLAPTABLE B = LAPTABLE(0.4L, 2, 6, 4, 1);
    // The s^4 form takes 1/16 from sigma^4 = s^4/16 + ... and 1/16 from the second term of
    // sigma^2, so it is the sum of both sigma forms over 16. It holds b_{5/2} and b_{3/2}
    // together, and comparing values avoids spelling out the mixed text.
    EXPECT_NEAR((double)FORMVALUE(*c, 1, B, TPART::DIRECT),
                (double)(FORMVALUE(*d, 1, B, TPART::DIRECT) / 16 + FORMVALUE(*e, 1, B, TPART::DIRECT) / 16), 1e-17);
}

} // namespace
