// The element form against the vector form at rational points, exactly, and its canonical shape.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "secular/unsecelem.h"
#include "secular/unsecform.h"

namespace {

// A rational point of the unit circle: (cos, sin) = ((1 - t^2), 2t) / (1 + t^2).
struct TANGLE {
    mpq_class C, S;
};
TANGLE ANGLE(mpq_class t)
{
    t.canonicalize();
    const mpq_class d = 1 + t * t;
    return {(1 - t * t) / d, 2 * t / d};
}

mpq_class POW(const mpq_class &x, int p)
{
    mpq_class r = 1;
    for (int k = 0; k < p; ++k) r *= x;
    return r;
}

// The orientation of the forms: P towards the pericentre, n the normal.
void DIRS(const TANGLE &i, const TANGLE &O, const TANGLE &w, mpq_class P[3], mpq_class N[3])
{
    P[0] = O.C * w.C - O.S * w.S * i.C;
    P[1] = O.S * w.C + O.C * w.S * i.C;
    P[2] = w.S * i.S;
    N[0] = O.S * i.S;
    N[1] = -O.C * i.S;
    N[2] = i.C;
}
mpq_class DOT(const mpq_class *a, const mpq_class *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Q_n of the vector form at the point; j enters in even powers, so (1 - e^2) takes its square.
mpq_class VECTORVALUE(const std::vector<TSECTERM> &Q, const mpq_class &e, const mpq_class &eo, const TANGLE ang[6])
{
    mpq_class P[3], N[3], Po[3], No[3];
    DIRS(ang[0], ang[1], ang[2], P, N);
    DIRS(ang[3], ang[4], ang[5], Po, No);
    const mpq_class eu = e * DOT(P, Po), en = e * DOT(P, No), nu = DOT(N, Po), nn = DOT(N, No);
    mpq_class r = 0;
    for (const TSECTERM &t : Q) {
        EXPECT_EQ((t.P[4] + t.P[5]) % 2, 0);
        r += t.C * POW(e * e, t.P[0]) * POW(eo, t.P[1]) * POW(eu, t.P[2]) * POW(en, t.P[3]) * POW(nu, t.P[4]) *
             POW(nn, t.P[5]) * POW(1 - e * e, (t.P[4] + t.P[5]) / 2);
    }
    return r;
}

// The element form at the point: cos(J . angles) as the real part of a product of unit Gaussian rationals.
mpq_class ELEMENTVALUE(const std::vector<TELEMTERM> &F, const mpq_class &e, const mpq_class &eo, const TANGLE ang[6])
{
    // angles in the order of J: omega, Omega, omega', Omega'
    const TANGLE *a[4] = {&ang[2], &ang[1], &ang[5], &ang[4]};
    const mpq_class var[6] = {e, eo, ang[0].S, ang[0].C, ang[3].S, ang[3].C};
    std::map<std::vector<int>, mpq_class> cosines;
    mpq_class r = 0;
    for (const TELEMTERM &t : F) {
        const std::vector<int> J(t.J, t.J + 4);
        auto it = cosines.find(J);
        if (it == cosines.end()) {
            mpq_class re = 1, im = 0;
            for (int k = 0; k < 4; ++k)
                for (int m = 0; m < std::abs(J[k]); ++m) {
                    const mpq_class s = J[k] > 0 ? a[k]->S : mpq_class(-a[k]->S);
                    const mpq_class nre = re * a[k]->C - im * s;
                    im = re * s + im * a[k]->C;
                    re = nre;
                }
            it = cosines.emplace(J, re).first;
        }
        mpq_class m = t.C * it->second;
        for (int v = 0; v < 6; ++v) m *= POW(var[v], t.P[v]);
        r += m;
    }
    return r;
}

// Every degree to 8 equals the vector form exactly at rational points of every orientation (retrograde
// and Omega' away from zero included): the reductions by cos^2 = 1 - sin^2 and by the rotation about
// the reference axis lose nothing. Each term is canonical: cos i and cos i' at most to the first power,
// Omega and Omega' only as Omega - Omega', the first multiplier positive, no two terms alike.
TEST(SECELEMFORM, EqualsTheVectorFormAtRationalPoints)
{
    constexpr int NMAX = 8;
    const auto Q = SECFORMS(NMAX);
    std::mt19937 g(33);
    std::uniform_int_distribution<int> num(-9, 9), den(1, 7);
    for (int n = 2; n <= NMAX; ++n) {
        const std::vector<TELEMTERM> F = SECELEMFORM(Q[n]);
        ASSERT_FALSE(F.empty()) << "degree " << n;
        std::set<std::vector<int>> seen;
        for (const TELEMTERM &t : F) {
            EXPECT_LE(t.P[3], 1) << "degree " << n;
            EXPECT_LE(t.P[5], 1) << "degree " << n;
            EXPECT_EQ(t.J[3], -t.J[1]) << "degree " << n;
            const int *first = std::find_if(t.J, t.J + 4, [](int j) { return j != 0; });
            EXPECT_TRUE(first == t.J + 4 || *first > 0) << "degree " << n;
            EXPECT_NE(sgn(t.C), 0);
            std::vector<int> key(t.P, t.P + 6);
            key.insert(key.end(), t.J, t.J + 4);
            EXPECT_TRUE(seen.insert(key).second) << "degree " << n << ": a term twice";
        }
        for (int p = 0; p < (n <= 5 ? 4 : 2); ++p) {
            TANGLE ang[6];
            for (TANGLE &a : ang) a = ANGLE(mpq_class(num(g), den(g)));
            mpq_class e(1 + p, 9 + p), eo(2, 7 + p);
            e.canonicalize();
            eo.canonicalize();
            EXPECT_EQ(ELEMENTVALUE(F, e, eo, ang), VECTORVALUE(Q[n], e, eo, ang)) << "degree " << n << " point " << p;
        }
    }
}

// The first, literal element form of degrees 0..3 (sin i and cos i apart, Omega and Omega' apart, as
// the program wrote it before the reductions; its CSV kept beside this test) equals the canonical one
// at rational points.
TEST(SECELEMFORM, EqualsTheLiteralFormItReplaces)
{
    std::ifstream in(std::string(DISTURB_SOURCE_DIR) + "/tests/secular/literal_elements3.csv");
    ASSERT_TRUE(in) << "literal_elements3.csv";
    std::string line;
    std::getline(in, line);
    std::vector<std::vector<TELEMTERM>> old(4);
    while (std::getline(in, line)) {
        std::stringstream row(line);
        std::string f[13];
        for (std::string &x : f) std::getline(row, x, ',');
        TELEMTERM t;
        t.C = mpq_class(f[12]);
        t.C.canonicalize();
        for (int i = 0; i < 6; ++i) t.P[i] = std::stoi(f[2 + i]);
        for (int i = 0; i < 4; ++i) t.J[i] = std::stoi(f[8 + i]);
        old.at(std::stoi(f[0])).push_back(t);
    }
    ASSERT_FALSE(old[3].empty());
    const auto Q = SECFORMS(3);
    std::mt19937 g(5);
    std::uniform_int_distribution<int> num(-9, 9), den(1, 7);
    for (int n = 2; n <= 3; ++n) {
        const std::vector<TELEMTERM> F = SECELEMFORM(Q[n]);
        EXPECT_LT(F.size(), old[n].size()) << "degree " << n;
        for (int p = 0; p < 4; ++p) {
            TANGLE ang[6];
            for (TANGLE &a : ang) a = ANGLE(mpq_class(num(g), den(g)));
            mpq_class e(2 + p, 11), eo(1, 3 + p);
            e.canonicalize();
            eo.canonicalize();
            EXPECT_EQ(ELEMENTVALUE(F, e, eo, ang), ELEMENTVALUE(old[n], e, eo, ang)) << "degree " << n << " point " << p;
        }
    }
}

}  // namespace
