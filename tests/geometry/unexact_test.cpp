// The exact functions: Kepler's equation (real and complex), the orbits, cos H, the Legendre
// polynomials and 1/Delta, against closed forms and against each other.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <numbers>

#include "check/uncheck.h"
#include "check/checkpoint.h"
#include "check/uncoeff.h"
#include "geometry/unexact.h"


TEST(KEPLERE, SolvesKeplersEquationToRounding)
{
    // Tolerance: a few units of the 64-bit mantissa of |l|, the rounding of E - e sin E itself.
    const struct { long double e, l; } cases[] = {
        {0, 1.25L}, {0.01L, 0.3L}, {0.1L, -2.9L}, {0.3L, PI}, {0.6L, 1e-6L}, {0.9L, 0.05L}, {0.99L, 3.1L},
        {0.2L, 40.0L}, {0.5L, -13.0L}};
    for (auto c : cases) {
        long double E = KEPLERE(c.e, c.l);
        EXPECT_NEAR((double)(E - c.e * std::sin(E) - c.l), 0.0, (double)(8 * LDBL_EPSILON * (1 + std::fabs(c.l))))
            << "e " << (double)c.e << " l " << (double)c.l;
    }
}

TEST(GEOMAT, CircularPlanarOrbitsGiveTheDifferenceOfTheLongitudes)
{
    // e = e' = 0 and s = s' = 0: r = a, r' = a', and cos H = cos(l + g + h - l' - g' - h').
    // Tolerance 1e-17: a handful of roundings of values of size 1.
    const long double angles[][6] = {{0, 0, 0, 0, 0, 0},         {0.3L, 1.1L, -0.4L, 2.0L, 0.7L, 5.9L},
                                     {PI, 0, 0, 0, 0, 0},         {1.0L, 2.0L, 3.0L, 4.0L, 5.0L, 6.0L},
                                     {6.1L, 0.2L, 3.3L, 0.2L, 6.1L, 3.3L}};
    for (auto &a : angles) {
        TCHKPOINT P = POINT({0, 0, 0, 0, 0.5L, 1.0L}, {a[0], a[1], a[2], a[3], a[4], a[5]});
        TCHKGEOM G = GEOMAT(P);
        EXPECT_EQ(G.R1, 0.5L);
        EXPECT_EQ(G.R2, 1.0L);
        EXPECT_NEAR((double)G.COSH, (double)std::cos(a[0] + a[1] + a[2] - a[3] - a[4] - a[5]), 1e-17)
            << "angles " << (double)a[0] << " " << (double)a[1] << " " << (double)a[2];
    }
}

TEST(GEOMAT, TwoBodiesOnTheSameOrbitAtTheSamePlaceAreAligned)
{
    // Both bodies use the same orientation, so equal elements give H = 0 whatever the inclination and
    // the eccentricity. Tolerance 1e-17 as above.
    const long double el[][5] = {{0.1L, 0.3L, 0.4L, 1.0L, 2.0L}, {0.6L, 0.9L, 5.0L, -1.0L, 0.1L}, {0, 0.5L, 2.5L, 0, 0}};
    for (auto &b : el) {
        TCHKPOINT P = POINT({b[0], b[1], b[0], b[1], 1.0L, 2.0L}, {b[2], b[3], b[4], b[2], b[3], b[4]});
        TCHKGEOM G = GEOMAT(P);
        EXPECT_NEAR((double)G.COSH, 1.0, 1e-17);
        EXPECT_NEAR((double)(G.R2 / G.R1), 2.0, 1e-17);
    }
}

TEST(BODYAT, InclinedCircularOrbitAtItsReferencePoints)
{
    // e = 0 so u = l + g. At u = 0 the body stands out of the reference plane by z/r = -s and lies
    // along (w cos h, w sin h); at u = 90 degrees it is on the node, at (-sin h, cos h, 0).
    // Tolerance 1e-18: one or two roundings of values of size 1.
    const long double s = 0.6L, w = 0.8L, h = 0.7L;
    TBODY<long double> B = BODYAT<long double>(0, s, 0.25L, -0.25L, h);
    EXPECT_EQ(B.ROVERA, 1.0L);
    EXPECT_NEAR((double)B.UNIT[0], (double)(w * std::cos(h)), 1e-18);
    EXPECT_NEAR((double)B.UNIT[1], (double)(w * std::sin(h)), 1e-18);
    EXPECT_NEAR((double)B.UNIT[2], (double)-s, 1e-18);
    B = BODYAT<long double>(0, s, PI / 2, 0, h);
    EXPECT_NEAR((double)B.UNIT[0], (double)-std::sin(h), 1e-18);
    EXPECT_NEAR((double)B.UNIT[1], (double)std::cos(h), 1e-18);
    EXPECT_NEAR((double)B.UNIT[2], 0.0, 1e-18);
}

TEST(LEGENDREP, ClosedFormsAndEndValues)
{
    // Tolerance 1e-18: the recurrence against the closed forms at |x| <= 1.
    for (long double x : {-1.0L, -0.3L, 0.0L, 0.45L, 0.99L}) {
        EXPECT_EQ(LEGENDREP(0, x), 1.0L);
        EXPECT_EQ(LEGENDREP(1, x), x);
        EXPECT_NEAR((double)LEGENDREP(2, x), (double)((3 * x * x - 1) / 2), 1e-18);
        EXPECT_NEAR((double)LEGENDREP(3, x), (double)((5 * x * x * x - 3 * x) / 2), 1e-18);
        EXPECT_NEAR((double)LEGENDREP(4, x), (double)((35 * x * x * x * x - 30 * x * x + 3) / 8), 1e-18);
    }
    for (int n : {5, 13, 27}) {
        EXPECT_NEAR((double)LEGENDREP(n, 1.0L), 1.0, 1e-17) << n;
        EXPECT_NEAR((double)LEGENDREP(n, -1.0L), n % 2 ? -1.0 : 1.0, 1e-17) << n;
    }
}

TEST(RECDISTANCE, IsTheLegendreSumOfTheExactTermsWithinItsTail)
{
    // Sum over n = 0..40 of EXACTOF("puf") against 1/Delta: what is left is below LEGENDRETAIL(40),
    // and the sum to 27 is within LEGENDRETAIL(27), the bound the sum of a run is checked against.
    TCHKPOINT P = POINT({0.05L, 0.1L, 0.02L, 0.2L, 0.5L, 1.0L}, {0.4L, 1.3L, 2.2L, 5.1L, 0.6L, 3.0L});
    TCHKGEOM G = GEOMAT(P);
    long double sum = 0, sum27 = 0;
    for (int n = 0; n <= 40; ++n) {
        sum += EXACTOF("puf", n, G);
        if (n == 27) sum27 = sum;
        EXPECT_EQ(EXACTOF("puf", n, G), EXACTOF("pec", n, G) * EXACTOF("pol", n, G));
    }
    long double x = RECDISTANCE(G);
    EXPECT_LE(std::fabs(sum - x), LEGENDRETAIL(40, G) + 1e-18L);
    EXPECT_LE(std::fabs(sum27 - x), LEGENDRETAIL(27, G));
}


TEST(KEPLERE, ComplexSolverIsTheRealOneOnTheRealAxis)
{
    // A real e as a complex number: the same root to a few units of the mantissa, no imaginary part.
    for (long double e : {0.0L, 0.01L, 0.1L, 0.3L, 0.45L, 0.6L})
        for (long double l : {-3.0L, -1.0L, 0.2L, 1.5L, 3.1L, 9.0L}) {
            const TCPLX z = KEPLERE<TCPLX>(TCPLX(e, 0), l);
            const long double x = KEPLERE<long double>(e, l);
            EXPECT_LE(std::fabs(z.real() - x), 4 * LDBL_EPSILON * (1 + std::fabs(x))) << e << " " << l;
            EXPECT_EQ(z.imag(), 0.0L) << e << " " << l;
        }
}

TEST(KEPLERE, ComplexSolverStaysOnTheBranchContinuedFromZero)
{
    // E(e) followed from e = 0 along the ray in 400 small steps, each Newton from the last, is the
    // analytic continuation; the solver must land on it at |e| up to RTAIL for every phase.
    // Tolerance 1e-16: a few roundings of values of size up to 4.
    for (int ph = 0; ph < 12; ++ph)
        for (long double l : {0.3L, 1.7L, 2.9L, -2.2L}) {
            const TCPLX d = std::polar(1.0L, 2 * PI * ph / 12);
            TCPLX E = l;
            for (int k = 1; k <= 400; ++k) {
                const TCPLX e = d * (RTAIL * k / 400);
                for (int it = 0; it < 8; ++it) E -= (E - e * std::sin(E) - TCPLX(l)) / (TCPLX(1) - e * std::cos(E));
            }
            const TCPLX got = KEPLERE<TCPLX>(d * RTAIL, l);
            EXPECT_LE(std::abs(got - E), 1e-16L) << "phase " << ph << " l " << l;
        }
}

TEST(BODYAT, ComplexOrbitIsTheRealOneOnTheRealAxis)
{
    // Every field of a complex orbit at real e and s against the real orbit; tolerance 1e-17.
    for (long double e : {0.0L, 0.05L, 0.3L})
        for (long double s : {0.0L, 0.2L, 0.5L}) {
            const TBODY<long double> R = BODYAT<long double>(e, s, 0.7L, 2.1L, -0.4L);
            const TBODY<TCPLX> C = BODYAT<TCPLX>(TCPLX(e), TCPLX(s), 0.7L, 2.1L, -0.4L);
            EXPECT_NEAR((double)(C.ROVERA.real() - R.ROVERA), 0.0, 1e-17);
            EXPECT_NEAR((double)(C.COSV.real() - R.COSV), 0.0, 1e-17);
            EXPECT_NEAR((double)(C.SINV.real() - R.SINV), 0.0, 1e-17);
            for (int i = 0; i < 3; ++i) EXPECT_NEAR((double)(C.UNIT[i].real() - R.UNIT[i]), 0.0, 1e-17);
            // The true anomaly: cos^2 v + sin^2 v = 1.
            EXPECT_NEAR((double)(R.COSV * R.COSV + R.SINV * R.SINV), 1.0, 1e-17);
        }
}

TEST(KEPLERE, NewtonThatDoesNotSettleStopsTheCheck)
{
    // An eccentricity that is no number (or a Newton that wanders): a fault with its line, not a value.
    EXPECT_DEATH(KEPLERE<TCPLX>(TCPLX(NAN, 0), 1.0L), "KEPLERE: Newton's method does not settle");
    EXPECT_DEATH(KEPLERE<long double>(NAN, 1.0L), "KEPLERE: Newton's method does not settle");
}
