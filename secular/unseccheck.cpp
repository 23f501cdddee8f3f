// The secular forms against the closed form's secular families, exactly (unseccheck.h).
#include "secular/unseccheck.h"

#include <array>
#include <map>
#include <vector>

#include "laplace/unclosed.h"
#include "laplace/unlapver.h"
#include "secular/unsecelem.h"
#include "secular/unsecform.h"
#include "secular/unsecout.h"

namespace {

using TSECFAMILY = std::array<int, 8>;  // powers of e, sigma, e', sigma'; multipliers of varpi', varpi, Omega', Omega

// Readable name of a family for the difference lines. Zero powers and zero multipliers are left
// out, so {2, 0, 1, 0, 1, -1, 0, 0} gives "e^2 e_out cos(varpi_out - varpi)", and the all-zero key
// gives "1".
std::string FAMILYNAME(const TSECFAMILY &k)
{
    static const char *pv[4] = {"e", "sigma", "e_out", "sigma_out"};  // (s, s_out with --sin)
    static const char *av[4] = {"varpi_out", "varpi", "Omega_out", "Omega"};
    std::string s;
    for (int i = 0; i < 4; ++i)
        if (k[i]) s += std::string(s.empty() ? "" : " ") + pv[i] + (k[i] > 1 ? "^" + std::to_string(k[i]) : "");
    std::string a;
    for (int i = 0; i < 4; ++i)
        if (k[4 + i]) {
            const int m = k[4 + i];
            // The first angle takes a bare minus or nothing, later ones a spaced sign, and a
            // multiplier of size 1 is not printed: -2, 0, 0, 1 becomes "-2 varpi_out + Omega".
            a += (a.empty() ? (m < 0 ? "-" : "") : (m < 0 ? " - " : " + ")) +
                 (std::abs(m) != 1 ? std::to_string(std::abs(m)) + " " : "") + av[i];
        }
    return (s.empty() ? "1" : s) + (a.empty() ? "" : " cos(" + a + ")");
}

} // namespace

// Compares two expansions of the same terms: the closed form's, gathered once for all degrees, and
// the secular forms', expanded degree by degree. Both are keyed by the same eight integers. TEXT
// is overwritten with the report, and the result is true only if no coefficient differs in any
// degree.
bool SERIESCHECK(int N, int P, std::string &TEXT, bool SIN)
{
    std::vector<TFORM> fs = ALLFORMS(P);
    // Both sides must use the same inclination variable: SIN converts the closed form here and is
    // passed on to SECSERIES below.
    if (SIN) fs = SINFORMS(fs);
    const auto T = LAPLACETAYLOR(P / 2, N, N);
    // The closed form's coefficient of alpha^n for every secular family.
    std::map<TSECFAMILY, std::vector<mpq_class>> lap;
    for (const TFORM &F : fs) {
        if (SHAPEK(F.S) != 0) continue;
        const TSECFAMILY k{F.S.POW[0], F.S.POW[1], F.S.POW[2], F.S.POW[3], F.S.J[0], F.S.J[1], F.S.J[2], F.S.J[3]};
        // Assigned, not added, so each family has to come from a single form. The entry is later
        // read as c[n] for n up to N.
        lap[k] = FORMTAYLOR(F, 0, T, N);
    }
    const auto Q = SECFORMS(N);
    bool pass = true;
    std::vector<std::string> diffs;
    const std::string vars = SIN ? "e, s, e_out, s_out (s = sin i)" : "e, sigma, e_out, sigma_out (sigma = sin(i/2))";
    TEXT = "disturb-secular: the forms of degrees 0.." + std::to_string(N) + " in " + vars + " to total power " +
           std::to_string(P) + " against the secular families of the closed form in Laplace coefficients (alpha^n)\n";
    for (int n = 0; n <= N; ++n) {
        std::map<TSECFAMILY, mpq_class> mine;
        for (const TSERIESTERM &t : SECSERIES(Q[n], n, P, SIN))
            mine[{t.P[0], t.P[1], t.P[2], t.P[3], t.J[0], t.J[1], t.J[2], t.J[3]}] = t.C;
        long compared = 0, failed = 0;
        // Equality of rationals is exact, with no tolerance. Every difference is counted, but only
        // the first 20 over all degrees are kept for listing.
        auto compare = [&](const TSECFAMILY &k, const mpq_class &a, const mpq_class &b) {
            ++compared;
            if (a == b) return;
            ++failed;
            if (diffs.size() < 20)
                diffs.push_back("degree " + std::to_string(n) + ", " + FAMILYNAME(k) + ": secular form " + RATTEXT(a) +
                                ", closed form " + RATTEXT(b));
        };
        // A family absent from the secular form's expansion counts as coefficient 0: it agrees
        // only if the closed form's value at this degree is 0 too.
        for (const auto &[k, c] : lap) {
            auto it = mine.find(k);
            compare(k, it == mine.end() ? mpq_class(0) : it->second, c[n]);
        }
        // Covers the other direction, and only keys the first loop did not visit, so no family is
        // counted twice.
        for (const auto &[k, c] : mine)
            if (!lap.count(k)) compare(k, c, 0);
        if (failed) pass = false;
        TEXT += "degree " + std::to_string(n) + ": " + std::to_string(compared) + " coefficients, " +
                (failed ? std::to_string(failed) + " differ" : std::string("all agree")) + "\n";
    }
    for (const std::string &d : diffs) TEXT += "differs: " + d + "\n";
    TEXT += pass ? "every coefficient agrees\n" : "a coefficient differs\n";
    return pass;
}
