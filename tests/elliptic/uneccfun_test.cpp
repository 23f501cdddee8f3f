// The eccentricity stage: console lines, the "pec" files and their terms, and the value of every file
// against (1/r')(r/r')^n computed from Kepler's equation for both bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <vector>

#include "elliptic/UnExpIni.h"
#include "elliptic/uneccfun.h"
#include "keplerexact.h"
#include "store/unallvar.h"
#include "store/unrowpow.h"
#include "testsupport.h"
#include "text/unrowtxt.h"

namespace {

const long double EPS = LDBL_EPSILON;

// Term counts of the files of degree 0..27 in the reference run.
const int32_t REFCOUNTS[28] = {31, 481, 481, 222, 250, 254, 254, 110, 110, 110, 110, 110, 110, 38,
                               38, 38,  38,  38,  38,  38,  38,  38,  38,  38,  38,  38,  38,  38};

std::vector<std::string> LINES(const std::string &text)
{
    std::vector<std::string> v;
    std::istringstream s(text);
    for (std::string l; std::getline(s, l);) v.push_back(l);
    return v;
}

std::vector<std::string> FILESHERE()
{
    std::vector<std::string> v;
    for (const auto &e : std::filesystem::directory_iterator(".")) v.push_back(e.path().filename().string());
    std::sort(v.begin(), v.end());
    return v;
}

class FORECCFUNTest : public testing::Test {
protected:
    SCRATCHDIR DIR;
    void SetUp() override
    {
        FRESHSTORE();
        FIXCLOCK();
    }
    void TearDown() override { RESTORECLOCK(); }
    // Runs the stage; returns what it printed.
    static std::string RUN(uint8_t maxpow)
    {
        testing::internal::CaptureStdout();
        FORECCFUN(maxpow);
        return testing::internal::GetCapturedStdout();
    }
};

} // namespace

// The header, then per degree the product's summary line and the count line; the series of degree 0
// comes from the product of the set-up, so its count line follows the first summary line.
TEST_F(FORECCFUNTest, ConsoleLines)
{
    const struct {
        int maxpow;
        const char *header;
    } cases[] = {{3, "(1/r\")*(r/r\")^n  where maximum value for n = 3"},
                 {0, "(1/r\")*(r/r\")^n  where maximum value for n = 0"}};
    for (const auto &c : cases) {
        const std::vector<std::string> lines = LINES(RUN((uint8_t)c.maxpow));
        ASSERT_EQ(lines.size(), 1u + 2u * (c.maxpow + 1)) << "MAXPOW " << c.maxpow;
        EXPECT_EQ(lines[0], c.header);
        EXPECT_EQ(lines[0].size(), 46u);
        for (int n = 0; n <= c.maxpow; ++n) {
            EXPECT_EQ(lines[1 + 2 * n].rfind("to multiply", 0), 0u) << lines[1 + 2 * n];
            EXPECT_EQ(lines[2 + 2 * n], "for n= " + std::to_string(n) + " there are " + std::to_string(REFCOUNTS[n]) + " terms");
        }
    }
}

// One file per degree and nothing else; each file's count is that of its count line.
TEST_F(FORECCFUNTest, OneFilePerDegree)
{
    for (int maxpow : {0, 3}) {
        for (const auto &f : FILESHERE()) std::filesystem::remove(f);
        RUN((uint8_t)maxpow);
        std::vector<std::string> want;
        for (int n = 0; n <= maxpow; ++n) want.push_back(TXTFILENAME((uint8_t)n, "pec"));
        EXPECT_EQ(FILESHERE(), want) << "MAXPOW " << maxpow;
        for (int n = 0; n <= maxpow; ++n) {
            REATXTONE((uint8_t)n, "pec", MECFUR, ROWFUR);
            EXPECT_EQ(MECFUR, REFCOUNTS[n]) << "degree " << n;
        }
    }
}

// Degree 0 is 1/r' as the expansion builds it at the order 10, in its order and without a cut; the
// file and its count line are the same whatever the highest degree.
// Tolerance: the file keeps 17 significant digits (half a unit of the 17th is 5e-17 relative) and
// reading rounds once more; 1e-16 relative covers both.
TEST_F(FORECCFUNTest, DegreeZeroIsOneOverRPrime)
{
    const std::string out0 = RUN(0), file0 = READALL("pec00.txt");
    const std::string out3 = RUN(3), file3 = READALL("pec00.txt");
    EXPECT_EQ(file0, file3);
    EXPECT_EQ(LINES(out0)[2], LINES(out3)[2]);

    REATXTONE(0, "pec", MECFUR, ROWFUR);
    MAXSUM = 10;
    BEXPANDRATV(MECFIV, ROWFIV);
    ASSERT_EQ(MECFUR, MECFIV);
    for (int32_t t = 1; t <= MECFUR; ++t) {
        const TROWVAR &got = ROWFUR[t], &want = ROWFIV[t];
        EXPECT_EQ(got.MEC[1], 0) << "term " << t;
        for (int i : {1, 2, 3, 5, 6}) EXPECT_EQ(got.MAR[i], 0) << "term " << t << " MAR " << i;
        for (int i = 1; i <= 6; ++i) {
            EXPECT_EQ(got.MEC[i], want.MEC[i]) << "term " << t << " MEC " << i;
            EXPECT_EQ(got.MAR[i], want.MAR[i]) << "term " << t << " MAR " << i;
        }
        EXPECT_EQ(got.FCS, want.FCS) << "term " << t;
        EXPECT_NEARL(got.AMP, want.AMP, 1e-16L * std::fabs(want.AMP)) << "term " << t;
    }
}

// What every term of degree n must be: a^n a'^-(n+1), no inclination, multiples of l and l' only, a
// cosine, within the order of the degree, above the cut from degree 1 on (degree 0 is not cut); and
// the counts of the reference run at every degree.
TEST_F(FORECCFUNTest, TermsOfEveryDegree)
{
    RUN(27);
    for (int n = 0; n <= 27; ++n) {
        REATXTONE((uint8_t)n, "pec", MECFUR, ROWFUR);
        EXPECT_EQ(MECFUR, REFCOUNTS[n]) << "degree " << n;
        int bad = 0;
        for (int32_t t = 1; t <= MECFUR; ++t) {
            const TROWVAR &T = ROWFUR[t];
            const bool ok = T.MEC[5] == n && T.MEC[6] == -(n + 1) && T.MEC[2] == 0 && T.MEC[4] == 0 &&
                            T.MAR[2] == 0 && T.MAR[3] == 0 && T.MAR[5] == 0 && T.MAR[6] == 0 && T.FCS == 'C' &&
                            T.MEC[1] + T.MEC[3] <= TOGETMAXSUM((uint8_t)n) &&
                            (n == 0 || std::fabs(T.AMP) > AMPLIM);
            if (!ok && bad++ < 3) ADD_FAILURE() << "degree " << n << " term " << t;
        }
        EXPECT_EQ(bad, 0) << "degree " << n;
    }
}

// ---- Against (1/r')(r/r')^n from Kepler's equation ----

namespace {

struct TPOINT {
    long double a, ap, e, ep;
};
const TPOINT POINTS[] = {{1.0L, 1.3L, 0.02L, 0.015L}, {0.7L, 1.3L, 0.03L, 0.01L}};
const long double ANGLES[] = {0.4L, 2.3L, 4.1L};
const long double ANGLESP[] = {1.1L, 3.5L, 5.6L};

// (1/r')(r/r')^n at e, e', l, l'.
template <class T>
T FUNCTION(int n, long double a, long double ap, T e, T ep, long double l, long double lp)
{
    const T r = a * KEPLERAT(e, l).ROVERA, rpinv = KEPLERAT(ep, lp).AOVERR / ap;
    T v = rpinv;
    for (int i = 0; i < n; ++i) v *= r * rpinv;
    return v;
}

long double FILEAT(const TPOINT &p, long double l, long double lp, long double &abssum)
{
    const long double X[6] = {p.e, 1, p.ep, 1, p.a, p.ap}, TH[6] = {l, 0, 0, lp, 0, 0};
    return SERIESAT(MECFUR, ROWFUR, X, TH, abssum);
}

// Keys a term of total power N or less can have: powers p of e and q of e' with p + q <= N, a multiple
// of l in 0..p and of l' in -q..q (a multiple never exceeds the power that comes with it, in r, in 1/r'
// and so in their products), the first non-zero multiple positive.
long double KEYS(int N)
{
    long double k = 0;
    for (int p = 0; p <= N; ++p)
        for (int q = 0; p + q <= N; ++q) k += (p + 1) * (2 * q + 1) - q;
    return k;
}

} // namespace

// Each file is the Taylor polynomial, to its total power N = TOGETMAXSUM(n) in e and e', of the
// function, less what the amplitude cut removed. Tolerance, the sum of:
// - truncation: Cauchy's estimate for g(t) = F(t e, t e') on circles with t max(e, e') = 0.1 .. 0.45
//   (inside the Laplace limit), the smallest bound over the radii (keplerexact.h);
// - the cut: a removed term has |AMP| <= 1e-9 and at least one power of e or e' (the constant key has
//   amplitude 1), so it is worth at most 1e-9 max(e, e') a^n a'^-(n+1) here; one product removes at most
//   the keys of its order that it does not keep; and what is missing from degree n - 1 or from the
//   ratio series comes back through the next product at most multiplied by the absolute sum of the
//   other factor. That gives E(n) <= SR E(n-1) + DR (S(n-1) + E(n-1)) + C(n), with SR the absolute sum
//   of the ratio series at the point, DR its own cut bound, S(n-1) the absolute sum of the file of n - 1;
// - rounding: 17 digits of every amplitude in the file (1e-16 of the absolute sum) and the sums.
TEST_F(FORECCFUNTest, FilesEqualTheFunctionWithinTruncationAndCut)
{
    RUN(27);
    const int32_t MECRATIO = MECONE;
    for (const TPOINT &p : POINTS)
        for (long double l : ANGLES)
            for (long double lp : ANGLESP) {
                const long double eps = std::fmax(p.e, p.ep);
                long double ratioabs;
                {
                    const long double X[6] = {p.e, 1, p.ep, 1, p.a, p.ap}, TH[6] = {l, 0, 0, lp, 0, 0};
                    SERIESAT(MECRATIO, ROWONE, X, TH, ratioabs);
                }
                const long double dratio = 1e-9L * eps * (KEYS(10) - MECRATIO) * p.a / p.ap;
                // the largest |g| on each circle, per degree, from one pair of Kepler solutions a point
                const long double radii[] = {0.1L, 0.2L, 0.3L, 0.45L};
                long double mx[4][28] = {};
                for (int r = 0; r < 4; ++r) {
                    const long double rho = radii[r] / eps;
                    for (int j = 0; j < 128; ++j) {
                        const std::complex<long double> t = std::polar(rho, 2 * std::numbers::pi_v<long double> * j / 128);
                        const auto q = std::abs(FUNCTION(1, p.a, p.ap, t * p.e, t * p.ep, l, lp) /
                                                FUNCTION(0, p.a, p.ap, t * p.e, t * p.ep, l, lp));
                        long double v = std::abs(FUNCTION(0, p.a, p.ap, t * p.e, t * p.ep, l, lp));
                        for (int n = 0; n < 28; ++n, v *= q) mx[r][n] = std::fmax(mx[r][n], 2 * v);
                    }
                }
                long double cut = 0, prevabs = 0;
                for (int n = 0; n <= 27; ++n) {
                    const int N = TOGETMAXSUM((uint8_t)n);
                    REATXTONE((uint8_t)n, "pec", MECFUR, ROWFUR);
                    long double abssum;
                    const long double s = FILEAT(p, l, lp, abssum);
                    const long double f = FUNCTION(n, p.a, p.ap, p.e, p.ep, l, lp);
                    const long double unit = std::pow(p.a, (long double)n) / std::pow(p.ap, (long double)(n + 1));
                    if (n > 0)
                        cut = ratioabs * cut + dratio * (prevabs + cut) + 1e-9L * eps * (KEYS(N) - MECFUR) * unit;
                    long double tail = INFINITY;
                    for (int r = 0; r < 4; ++r) tail = std::fmin(tail, CAUCHYTAIL(mx[r][n], radii[r] / eps, N));
                    const long double round = (1e-16L + 64 * EPS) * abssum + 64 * (n + 1) * EPS * std::fabs(f);
                    EXPECT_NEARL(s, f, tail + cut + round) << "degree " << n << " a " << p.a << " e " << p.e << " e' " << p.ep
                                                           << " l " << l << " l' " << lp;
                    prevabs = abssum;
                }
            }
}

// The error of the order N is O(e^(N+1)) in e and e' together: halving both divides it by about
// 2^(N+1). One degree of each order, at eccentricities where the truncation error stays far above the
// cut and rounding even after halving. A wrong term of total power N - 2 or lower would give a ratio
// of 2^(N-1) at most, outside the band 2^(N+1)/4 .. 2^(N+1) 4.
TEST_F(FORECCFUNTest, TruncationErrorFallsWithTheOrder)
{
    RUN(27);
    const struct {
        int n;
        long double e, ep;
    } cases[] = {{1, 0.2L, 0.16L}, {3, 0.12L, 0.1L}, {7, 0.06L, 0.05L}, {13, 0.06L, 0.05L}};
    for (const auto &c : cases) {
        const int N = TOGETMAXSUM((uint8_t)c.n);
        REATXTONE((uint8_t)c.n, "pec", MECFUR, ROWFUR);
        auto maxerror = [&](long double e, long double ep) {
            long double worst = 0, abssum;
            for (long double l : ANGLES)
                for (long double lp : ANGLESP) {
                    const TPOINT p{0.7L, 1.3L, e, ep};
                    worst = std::fmax(worst, std::fabs(FILEAT(p, l, lp, abssum) - FUNCTION(c.n, p.a, p.ap, e, ep, l, lp)));
                }
            return worst;
        };
        const long double ratio = maxerror(c.e, c.ep) / maxerror(c.e / 2, c.ep / 2);
        const long double expect = std::ldexp(1.0L, N + 1);
        EXPECT_GT(ratio, expect / 4) << "degree " << c.n;
        EXPECT_LT(ratio, expect * 4) << "degree " << c.n;
    }
}
