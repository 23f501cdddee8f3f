// Selection of the families and the three output forms.
#include "collect/uncolout.h"
#include "options/unoption.h"

#include "collect/unfamerr.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#ifndef DISTURB_VERSION
#define DISTURB_VERSION "unknown"
#endif

// Splits TEXT at white space and fills a local array, so ARG keeps its old content when the text
// is refused. The six multipliers are then brought to the canonical sign in which the families are
// stored: "-2 1 0 1 0 0" becomes 2 -1 0 -1 0 0 and finds the same family.
bool PARSEARGUMENT(const std::string &TEXT, int16_t ARG[NUMCLA], std::string &WHY)
{
    std::istringstream in(TEXT);
    std::string t;
    int k = 0;
    int16_t a[NUMCLA];
    while (in >> t) {
        // Tested before the token is stored, so a seventh one cannot be written past the end of a.
        if (k == NUMCLA) {
            WHY = "more than six multipliers";
            return false;
        }
        std::string why;
        long long m = 0;
        if (!READWHOLE(t, -255, 255, m, why)) {
            WHY = "multiplier " + SHOWVALUE(t) + " is not a whole number in -255..255";
            return false;
        }
        a[k++] = (int16_t)m;
    }
    if (k != NUMCLA) {
        WHY = "six multipliers of lambda', lambda, varpi', varpi, Omega', Omega wanted, " + std::to_string(k) + " given";
        return false;
    }
    // CLACANON wants an amplitude to flip for a sine; with 'C' it leaves this dummy alone. The
    // selection compares multipliers and has no use for a sign.
    long double one = 1;
    CLACANON(a, one, 'C');
    for (int i = 0; i < NUMCLA; ++i) ARG[i] = a[i];
    return true;
}

// Refuses both ends of the interval; TAILBOUND, for one, divides by 1 - alpha. The tests are
// written as !(x > 0) and !(x < 1) so that a NaN fails them as well. X is set on success alone.
bool PARSEALPHA(const std::string &TEXT, long double &X, std::string &WHY)
{
    long double x = 0;
    if (!READDECIMAL(TEXT, x, WHY) || !(x > 0) || !(x < 1)) {
        WHY = "alpha = a/a' must be a number with 0 < alpha < 1, not " + SHOWVALUE(TEXT);
        return false;
    }
    X = x;
    return true;
}

// Reads into a long long and narrows it after the check against LIMIT, itself an int, so the cast
// loses nothing. V is unchanged on failure.
bool PARSEWHOLE(const std::string &TEXT, int LIMIT, int &V, std::string &WHY)
{
    long long v = 0;
    if (!READWHOLE(TEXT, 0, LIMIT, v, WHY)) return false;
    V = (int)v;
    return true;
}

// The one test of whether a family is shown. The three output forms, the count in the head and
// LAPLACENOTE all go through it, so they agree on the same set; a new kind of selection belongs
// here.
bool SELECTED(const TFAMKEY &K, const TCOLSELECT &S)
{
    if (S.SECULAR && (K.ARG[0] != 0 || K.ARG[1] != 0)) return false;
    if (S.MAXPOWER >= 0 && FAMPOWER(K) > S.MAXPOWER) return false;
    // FCS is not compared, so a cosine and a sine family of the same argument both pass.
    if (S.HASARG)
        for (int i = 0; i < NUMCLA; ++i)
            if (K.ARG[i] != S.ARG[i]) return false;
    return true;
}

// Horner's rule from the highest degree down, with extra factors of X where degrees are missing.
// For F = {1: a, 3: b}, v starts as b, is multiplied by X twice, gains a, and gets one last
// factor: a X + b X^3. It relies on F being ordered by degree and on no degree being negative.
long double FAMVALUE(const TFAMILY &F, long double X)
{
    if (F.empty()) return 0;
    long double v = 0;
    int prev = F.rbegin()->first;
    for (auto it = F.rbegin(); it != F.rend(); ++it) {
        for (int i = it->first; i < prev; ++i) v *= X;
        v += it->second;
        prev = it->first;
    }
    // The lowest degree need not be 0: this supplies the factors still lacking.
    for (int i = 0; i < prev; ++i) v *= X;
    return v;
}

// The geometric sum of X^n over n > M, that is X^(M+1) / (1 - X), for 0 < X < 1. The loop runs M +
// 1 times: M = 2 and X = 0.5 give 0.125 / 0.5 = 0.25.
long double TAILBOUND(int M, long double X)
{
    long double p = 1;
    for (int i = 0; i <= M; ++i) p *= X;
    return p / (1 - X);
}

namespace {

const char *const ANGLENAMES[NUMCLA] = {"lambda'", "lambda", "varpi'", "varpi", "Omega'", "Omega"};

// The column names of the CSV and JSON, identifiers in every language: e_out for e', lambda_out for
// lambda'.
const char *const ANGLEIDS[NUMCLA] = {"lambda_out", "lambda", "varpi_out", "varpi", "Omega_out", "Omega"};

const char *POWID(int i, bool sigma)
{
    static const char *const S[NUMPOW] = {"e", "s", "e_out", "s_out"};
    static const char *const G[NUMPOW] = {"e", "sigma", "e_out", "sigma_out"};
    return sigma ? G[i] : S[i];
}

const char *POWNAME(int i, bool sigma)
{
    static const char *const S[NUMPOW] = {"e", "s", "e'", "s'"};
    static const char *const G[NUMPOW] = {"e", "sigma", "e'", "sigma'"};
    return sigma ? G[i] : S[i];
}

// One digit before the point and 16 after it make the 17 that HELP promises: 0.5 becomes
// 5.0000000000000000e-01. An infinite or NaN value comes out as a word that JSON does not accept,
// so JSONTEXT tests a family's bound and estimate before calling this.
std::string AMP17(long double x)
{
    char b[48];
    std::snprintf(b, sizeof b, "%.16Le", x);
    return b;
}

// An error figure for CSV: 4 digits, "inf" where none holds.
std::string FIGURE(long double x)
{
    char b[48];
    std::snprintf(b, sizeof b, "%.3Le", x);
    return b;
}

std::string JSONSTRING(const std::string &s)
{
    std::string r = "\"";
    // Unsigned, because a plain char may be signed, and a byte from 128 up would then count as
    // below 32.
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            r += '\\';
            r += (char)c;
        } else if (c < 32) {
            char b[8];
            std::snprintf(b, sizeof b, "\\u%04x", c);
            r += b;
        } else {
            r += (char)c;
        }
    }
    return r + "\"";
}

// A folder name for the table and the CSV head: control characters shown as '?', so that a head
// line stays one line.
std::string PRINTABLE(const std::string &s)
{
    std::string r;
    for (unsigned char c : s) r += c < 32 || c == 127 ? '?' : (char)c;
    return r;
}

std::string TYPENAME(char f)
{
    return f == 'S' ? "sin" : "cos";
}

size_t SHOWNCOUNT(const TCOLRUN &R, const TCOLSELECT &S)
{
    size_t n = 0;
    for (const auto &f : R.FAMILIES) n += SELECTED(f.first, S);
    return n;
}

// The head facts every form records, as "key: value" lines.
std::vector<std::pair<std::string, std::string>> HEADFACTS(const TCOLRUN &R, const TCOLSELECT &S)
{
    // TABLETEXT prints these in the order they are pushed. JSONTEXT writes its own keys, so a new
    // fact has to be added there as well.
    std::vector<std::pair<std::string, std::string>> h;
    h.push_back({"folder", PRINTABLE(R.DIR)});
    h.push_back({"degree", std::to_string(R.DEGREE)});
    h.push_back({"orders", ORDERSTEXT(R.ORDERS)});
    h.push_back({"cut", R.CUT.empty() ? "1e-9 assumed (no run record)" : R.CUT + " (run record)"});
    h.push_back({"terms", std::to_string(R.TERMS)});
    h.push_back({"node shift", std::to_string(R.SHIFTED) + " terms changed sign"});
    std::string vars, angles;
    for (int i = 0; i < NUMPOW; ++i) vars += std::string(i ? ", " : "") + POWID(i, R.SIGMA);
    for (int i = 0; i < NUMCLA; ++i) angles += std::string(i ? ", " : "") + ANGLEIDS[i];
    h.push_back({"variables", vars + (R.SIGMA ? " (sigma = sin(I/2))" : " (s = sin I)")});
    h.push_back({"angles", angles});
    h.push_back({"families", std::to_string(R.FAMILIES.size()) + ", shown " + std::to_string(SHOWNCOUNT(R, S))});
    std::string sel;
    if (S.SECULAR) sel += " secular";
    if (S.HASARG) {
        sel += " argument";
        for (int i = 0; i < NUMCLA; ++i) sel += " " + std::to_string(S.ARG[i]);
    }
    if (S.MAXPOWER >= 0) sel += " max-power " + std::to_string(S.MAXPOWER);
    h.push_back({"selection", sel.empty() ? "all" : sel.substr(1)});
    return h;
}

// The eccentricities at which the tail of a'/Delta is given.
const long double TAILECCS[] = {0, 0.01L, 0.05L, 0.1L, 0.2L, 0.3L};

// The estimate above which the collector points to the closed form.
const long double LAPLACELIMIT = 1e-6L;

// Gives the bound at e = e' for the values in TAILECCS. With alpha = 0.6, e = 0.2 gives q = 0.6 *
// 1.2 / 0.8 = 0.9 and a finite bound, while e = 0.3 gives q = 0.6 * 1.3 / 0.7 = 1.11 and the entry
// "none".
std::string TAILTEXT(const TCOLRUN &R, const TCOLSELECT &S)
{
    char b[512];
    std::snprintf(b, sizeof b,
                  "what the degrees above %d can add to a'/Delta itself (the sum of all families at a point, not "
                  "any one family): at most (a'/r') q^%d/(1 - q), |P_n| <= 1, r/r' <= q = alpha (1 + e)/(1 - e'), "
                  "a'/r' <= 1/(1 - e'); at e = e' =",
                  R.DEGREE, R.DEGREE + 1);
    std::string t = b;
    for (long double e : TAILECCS) {
        const long double q = RATIOBOUND(S.ALPHA, e, e), v = SUMTAILBOUND(R.DEGREE, S.ALPHA, e, e);
        if (std::isfinite(v))
            std::snprintf(b, sizeof b, " %.3Lg: %.3Le;", e, v);
        else
            std::snprintf(b, sizeof b, " %.3Lg: none, q = %.3Lg >= 1 (the Legendre series need not converge);", e, q);
        t += b;
    }
    t.pop_back();
    return t;
}

// The error figures of a family at S.ALPHA: the proven bound and the estimate of what the degrees
// above its last complete one can add.
struct TFAMERR {
    long double BOUND, ESTIMATE;
};
TFAMERR FAMERR(const TCOLRUN &R, const TFAMKEY &K, const TFAMILY &F, const TCOLSELECT &S)
{
    // A file's order may lie below this family's power, so the last complete degree depends on the
    // power and can be lower than R.DEGREE. Both figures start from the same M.
    const int M = FAMLASTDEGREE(R, FAMPOWER(K));
    return {FAMBOUND(K.POW, R.SIGMA, M, S.ALPHA), FAMESTIMATE(K, F, M, S.ALPHA)};
}

// Where a family's estimate at S.ALPHA exceeds 1e-6: one sentence that names disturb-laplace, which
// gives such families exactly at that alpha (to total power 16); empty where none does.
std::string LAPLACENOTE(const TCOLRUN &R, const TCOLSELECT &S)
{
    // Without --alpha there is no point to estimate at. Otherwise the loop counts the selected
    // families over the limit and keeps the largest power and |j1| among them, so that one
    // suggested command can serve them together.
    if (!S.HASALPHA) return "";
    int count = 0, power = 0, jmax = 0;
    long double worst = 0;
    TFAMKEY worstkey{};
    for (const auto &[K, F] : R.FAMILIES) {
        if (!SELECTED(K, S)) continue;
        const long double e = FAMERR(R, K, F, S).ESTIMATE;
        // Written so that a NaN estimate is skipped too; an infinite one counts.
        if (!(e > LAPLACELIMIT)) continue;
        ++count;
        power = std::max(power, FAMPOWER(K));
        jmax = std::max(jmax, std::abs((int)K.ARG[0]));
        if (e > worst) {
            worst = e;
            worstkey = K;
        }
    }
    if (count == 0) return "";
    char b[512];
    std::snprintf(b, sizeof b, "the estimates of %d famil%s exceed %.0Le at alpha = %.17Lg (the largest %.3Le, %s): ",
                  count, count == 1 ? "y" : "ies", LAPLACELIMIT, S.ALPHA, worst, FAMNAME(worstkey, R.SIGMA).c_str());
    std::string t = b;
    std::snprintf(b, sizeof b, "%.17Lg", S.ALPHA);
    // disturb-laplace values |j1| <= 8 unless told more.
    if (jmax > 8) std::snprintf(b + std::strlen(b), sizeof b - std::strlen(b), " --jmax %d", jmax);
    // A largest power of 18, say, is beyond disturb-laplace, so the command is then held to 16 and
    // the sentence promises the lower families alone.
    if (power <= 16)
        t += std::string("disturb-laplace --alpha ") + b + " --max-power " + std::to_string(power) +
             (R.SIGMA ? "" : " --sin") + " gives their exact values";
    else
        t += "disturb-laplace gives those of total power 16 or less exactly (--alpha " + std::string(b) +
             " --max-power 16" + (R.SIGMA ? "" : " --sin") + ")";
    return t;
}

std::string FAMERRTEXT(const char *head)
{
    return std::string(head) +
           "bound: a proven bound of what the degrees above the family's last complete one (the last whose order "
           "reaches its power) add to it at alpha, from Cauchy's estimate on a polydisc of e, s, e', s' or, for powers "
           "0 to 2, from the largest values of the Taylor coefficients (often far above the truth); estimate: the same from the family's own last degrees (a Laplace coefficient's "
           "alpha-series times a polynomial in n through them, summed above), not a bound\n";
}

} // namespace

std::string CSVNOTE(const TCOLRUN &R, const TCOLSELECT &S)
{
    return LAPLACENOTE(R, S);
}

// Joins the non-zero powers and the non-zero multipliers, leaving out an exponent or factor of 1.
// Powers 1 0 2 0 with multipliers 2 -1 0 -1 0 0 and type C give "e e'^2 cos(2 lambda' - lambda -
// varpi)".
std::string FAMNAME(const TFAMKEY &K, bool SIGMA)
{
    std::string m;
    for (int i = 0; i < NUMPOW; ++i) {
        if (K.POW[i] == 0) continue;
        if (!m.empty()) m += " ";
        m += POWNAME(i, SIGMA);
        if (K.POW[i] != 1) m += "^" + std::to_string(K.POW[i]);
    }
    std::string a;
    for (int i = 0; i < NUMCLA; ++i) {
        int v = K.ARG[i];
        if (v == 0) continue;
        // The sign goes into the separator, or stands alone before a negative first term, so the
        // number after it is written without one.
        if (!a.empty()) a += v > 0 ? " + " : " - ";
        else if (v < 0) a += "-";
        int u = v < 0 ? -v : v;
        if (u != 1) a += std::to_string(u) + " ";
        a += ANGLENAMES[i];
    }
    // With all multipliers zero, cos(0) = 1 is dropped, leaving the monomial, or "1" if that is
    // empty too; a sine is kept as sin(0) so that it shows.
    if (a.empty()) return K.FCS == 'S' ? (m.empty() ? "" : m + " ") + "sin(0)" : (m.empty() ? "1" : m);
    return (m.empty() ? "" : m + " ") + TYPENAME(K.FCS) + "(" + a + ")";
}

std::string TABLETEXT(const TCOLRUN &R, const TCOLSELECT &S)
{
    std::string t;
    t += "disturb-collect: a'/Delta in the classical angles, each family a polynomial in alpha = a/a'\n";
    for (const auto &[k, v] : HEADFACTS(R, S)) t += k + ": " + v + "\n";
    // front() and back() need at least one file in R.FILES.
    t += "stamps: " + R.FILES.front().NAME + " " + R.FILES.front().STAMP + " .. " + R.FILES.back().NAME + " " +
         R.FILES.back().STAMP + "\n";
    t += std::string("a family: A(alpha) ") + POWNAME(0, R.SIGMA) + "^i " + POWNAME(1, R.SIGMA) + "^j " +
         POWNAME(2, R.SIGMA) + "^k " + POWNAME(3, R.SIGMA) +
         "^l cos or sin(j1 lambda' + j2 lambda + j3 varpi' + j4 varpi + j5 Omega' + j6 Omega), "
         "A(alpha) = sum_n A_n alpha^n\n";
    if (S.HASALPHA) {
        char b[64];
        std::snprintf(b, sizeof b, "alpha: %.17Lg, value = A(alpha)\n", S.ALPHA);
        t += b;
        t += "tail: " + TAILTEXT(R, S) + "\n";
        t += FAMERRTEXT("");
        const std::string note = LAPLACENOTE(R, S);
        if (!note.empty()) t += "exact: " + note + "\n";
    }
    // The widths here repeat those of the row format below; change them together, or the headings
    // leave their columns.
    char line[256];
    std::snprintf(line, sizeof line, "\n%3s %3s %3s %3s %3s %4s %4s %4s %4s %4s %4s %2s %3s", "pow", "i", "j", "k",
                  "l", "j1", "j2", "j3", "j4", "j5", "j6", "f", "deg");
    t += line;
    if (S.HASALPHA) {
        std::snprintf(line, sizeof line, " %24s %10s %10s", "value", "bound", "estimate");
        t += line;
    }
    t += "   n: A_n ...\n";
    for (const auto &[K, F] : R.FAMILIES) {
        if (!SELECTED(K, S)) continue;
        // The deg column is the number of degrees the family has terms in, not its highest:
        // degrees 2, 4 and 6 give 3.
        std::snprintf(line, sizeof line, "%3d %3d %3d %3d %3d %4d %4d %4d %4d %4d %4d %2c %3zu", FAMPOWER(K), K.POW[0],
                      K.POW[1], K.POW[2], K.POW[3], K.ARG[0], K.ARG[1], K.ARG[2], K.ARG[3], K.ARG[4], K.ARG[5], K.FCS,
                      F.size());
        t += line;
        if (S.HASALPHA) {
            const TFAMERR e = FAMERR(R, K, F, S);
            std::snprintf(line, sizeof line, " %24.16Le %10.3Le %10.3Le", FAMVALUE(F, S.ALPHA), e.BOUND, e.ESTIMATE);
            t += line;
        }
        for (const auto &[n, a] : F) {
            std::snprintf(line, sizeof line, "  %2d:%24.16Le", n, a);
            t += line;
        }
        t += "\n";
    }
    return t;
}

// Writes a row per degree of a selected family. What is the same for the whole family is built
// once, as key before and value after, and repeated on its rows; so value, bound and estimate
// belong to the family and must not be summed over rows.
std::string CSVTEXT(const TCOLRUN &R, const TCOLSELECT &S)
{
    // The header is the first line, so that numpy, pandas and the csv module read the file as it is;
    // the run's provenance is in the table and the JSON.
    std::string t;
    for (int i = 0; i < NUMPOW; ++i) t += std::string("pow_") + POWID(i, R.SIGMA) + ",";
    for (int i = 1; i <= NUMCLA; ++i) t += "j" + std::to_string(i) + ",";
    t += "type,n,amplitude";
    if (S.HASALPHA) t += ",value,bound,estimate";
    t += "\n";
    for (const auto &[K, F] : R.FAMILIES) {
        if (!SELECTED(K, S)) continue;
        std::string key;
        for (int i = 0; i < NUMPOW; ++i) key += std::to_string(K.POW[i]) + ",";
        for (int i = 0; i < NUMCLA; ++i) key += std::to_string(K.ARG[i]) + ",";
        key += TYPENAME(K.FCS) + ",";
        std::string value;
        if (S.HASALPHA) {
            const TFAMERR e = FAMERR(R, K, F, S);
            value = "," + AMP17(FAMVALUE(F, S.ALPHA)) + "," + FIGURE(e.BOUND) + "," + FIGURE(e.ESTIMATE);
        }
        for (const auto &[n, a] : F) t += key + std::to_string(n) + "," + AMP17(a) + value + "\n";
    }
    return t;
}

// Puts the JSON together by hand, so commas and brackets are this function's own duty. A family's
// bound or estimate that is not finite becomes null, since JSON has no infinity.
std::string JSONTEXT(const TCOLRUN &R, const TCOLSELECT &S)
{
    std::string t = "{\n  \"program\": \"disturb-collect\",\n  \"version\": " + JSONSTRING(DISTURB_VERSION) + ",\n";
    t += "  \"folder\": " + JSONSTRING(R.DIR) + ",\n";
    t += "  \"degree\": " + std::to_string(R.DEGREE) + ",\n";
    t += "  \"orders\": " + JSONSTRING(ORDERSTEXT(R.ORDERS)) + ",\n";
    t += "  \"cut\": " + JSONSTRING(R.CUT.empty() ? "1e-9" : R.CUT) + ",\n";
    t += std::string("  \"cut_from\": ") + (R.CUT.empty() ? "\"assumed: no run record\"" : "\"run record\"") + ",\n";
    t += "  \"terms\": " + std::to_string(R.TERMS) + ",\n";
    t += "  \"shifted\": " + std::to_string(R.SHIFTED) + ",\n";
    t += "  \"part\": \"direct\",\n";
    t += "  \"variables\": [";
    for (int i = 0; i < NUMPOW; ++i) t += std::string(i ? ", " : "") + JSONSTRING(POWID(i, R.SIGMA));
    t += "],\n  \"angles\": [";
    for (int i = 0; i < NUMCLA; ++i) t += std::string(i ? ", " : "") + JSONSTRING(ANGLEIDS[i]);
    t += "],\n  \"files\": [\n";
    for (size_t k = 0; k < R.FILES.size(); ++k) {
        const TPUFFILE &F = R.FILES[k];
        t += "    {\"name\": " + JSONSTRING(F.NAME) + ", \"stamp\": " + JSONSTRING(F.STAMP) +
             ", \"order\": " + std::to_string(F.ORDER) + ", \"terms\": " + std::to_string(F.TERMS) + "}" +
             (k + 1 < R.FILES.size() ? ",\n" : "\n");
    }
    t += "  ],\n";
    if (S.HASALPHA) {
        char b[64];
        std::snprintf(b, sizeof b, "%.17Lg", S.ALPHA);
        t += std::string("  \"alpha\": ") + b + ",\n";
        // The bound for circular orbits, where q = alpha and a'/r' = 1; tail_bounds extends it to
        // the eccentricities of TAILECCS.
        t += "  \"tail_bound\": " + AMP17(TAILBOUND(R.DEGREE, S.ALPHA)) + ",\n";
        // The same with the eccentricities: [e = e', bound], null where the Legendre series need not converge.
        t += "  \"tail_bounds\": [";
        for (size_t i = 0; i < std::size(TAILECCS); ++i) {
            const long double v = SUMTAILBOUND(R.DEGREE, S.ALPHA, TAILECCS[i], TAILECCS[i]);
            char e[32];
            std::snprintf(e, sizeof e, "%.3Lg", TAILECCS[i]);
            t += std::string(i ? ", [" : "[") + e + ", " + (std::isfinite(v) ? AMP17(v) : "null") + "]";
        }
        t += "],\n";
        const std::string note = LAPLACENOTE(R, S);
        if (!note.empty()) t += "  \"exact\": " + JSONSTRING(note) + ",\n";
    }
    t += "  \"families\": [";
    // Stays true if nothing is selected, and the array is then closed on the same line as [].
    bool first = true;
    for (const auto &[K, F] : R.FAMILIES) {
        if (!SELECTED(K, S)) continue;
        t += first ? "\n" : ",\n";
        first = false;
        t += "    {\"powers\": [";
        for (int i = 0; i < NUMPOW; ++i) t += (i ? ", " : "") + std::to_string(K.POW[i]);
        t += "], \"multipliers\": [";
        for (int i = 0; i < NUMCLA; ++i) t += (i ? ", " : "") + std::to_string(K.ARG[i]);
        t += "], \"type\": \"" + TYPENAME(K.FCS) + "\", \"amplitudes\": [";
        bool f1 = true;
        for (const auto &[n, a] : F) {
            t += (f1 ? "[" : ", [") + std::to_string(n) + ", " + AMP17(a) + "]";
            f1 = false;
        }
        t += "]";
        if (S.HASALPHA) {
            const TFAMERR e = FAMERR(R, K, F, S);
            t += ", \"value\": " + AMP17(FAMVALUE(F, S.ALPHA)) + ", \"bound\": " +
                 (std::isfinite(e.BOUND) ? AMP17(e.BOUND) : "null") + ", \"estimate\": " +
                 (std::isfinite(e.ESTIMATE) ? AMP17(e.ESTIMATE) : "null");
        }
        t += "}";
    }
    t += first ? "]\n}\n" : "\n  ]\n}\n";
    return t;
}
