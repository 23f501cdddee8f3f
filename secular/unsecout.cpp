// What disturb-secular writes: forms and values as text, CSV or JSON (unsecout.h).
#include "secular/unsecout.h"

#include <cstdio>
#include <cstdlib>

#ifndef DISTURB_VERSION
// Used only when the build does not define DISTURB_VERSION itself. The value is joined with
// neighbouring strings into the text head and the JSON "version" field, so it has to be a string
// literal.
#define DISTURB_VERSION "unknown"
#endif

namespace {

// Column and key names for CSV and JSON, in the order of TSECTERM::P; VECTEXT holds the text
// spelling at the same indices, so the two arrays must change together. Entry 0 is e, while P[0]
// counts powers of e^2: the writers double it.
const char *VECVARS[6] = {"e", "e_out", "e_dot_u_out", "e_dot_n_out", "j_dot_u_out", "j_dot_n_out"};
const char *VECTEXT[6] = {"e", "e'", "(e.u')", "(e.n')", "(j.u')", "(j.n')"};
// Indexed like TELEMTERM::P, with ELTEXT in parallel. Here entry 0 is the power of e itself and is
// written undoubled.
const char *ELVARS[6] = {"e", "e_out", "sin_i", "cos_i", "sin_i_out", "cos_i_out"};
const char *ELTEXT[6] = {"e", "e'", "sin(i)", "cos(i)", "sin(i')", "cos(i')"};
// The order of TELEMTERM::J, omega before Omega. POINTOUT lists its angles the other way round,
// Omega first, so the two orders must not be mixed.
const char *ELANGLES[4] = {"omega", "Omega", "omega_out", "Omega_out"};
const char *ELANGTEXT[4] = {"omega", "Omega", "omega'", "Omega'"};
// The element form's canonical basis, named in its head.
const char *ELBASIS = "cos i and cos i' to the first power at most (cos^2 = 1 - sin^2 applied), equal terms merged; "
                      "Omega and Omega' only as Omega - Omega' (the multiplier of Omega_out is minus that of Omega), "
                      "the first non-zero multiplier positive";

// An exponent of 1 is left out ("e"), others follow a caret ("e^4"). A zero would come out as
// "^0", so callers skip zero powers first.
std::string POWTEXT(const char *v, int p) { return p == 1 ? v : std::string(v) + "^" + std::to_string(p); }

std::string HEADTEXT(const std::string &what, int N)
{
    return std::string("disturb-secular ") + DISTURB_VERSION + ": " + what + ", degrees 0.." + std::to_string(N) +
           ", exact rationals\n";
}

const char PREFACTOR[] =
    "term n = alpha^n (1 - e'^2)^(-(2n-1)/2) Q_n for n >= 1 (alpha = a/a', a' = 1); term 0 = Q_0 = 1 (the mean of "
    "a'/r'); term 1 = 0\n";

// The head of degree n's terms in the text.
std::string DEGREEHEAD(int n)
{
    // Degrees 0 and 1 are complete in the head itself, which is why the text writers list
    // monomials only from degree 2 on.
    if (n == 0) return "1";
    if (n == 1) return "0";
    return "alpha^" + std::to_string(n) + " (1 - e'^2)^(-" + std::to_string(SECJPOWER(n)) + "/2) times";
}

// Names are quoted as they stand, without escaping, so they may hold no quotes or backslashes.
std::string JSONLIST(const char *const *names, int n)
{
    std::string s = "[";
    for (int i = 0; i < n; ++i) s += std::string(i ? ", " : "") + "\"" + names[i] + "\"";
    return s + "]";
}

std::string LD(long double x)
{
    char b[64];
    // One digit before the point and 20 after make 21 significant digits, enough to read an 80-bit
    // long double back exactly. Sign, digits and exponent take about 30 characters, well inside
    // the buffer.
    std::snprintf(b, sizeof b, "%.20Le", x);
    return b;
}

} // namespace

// GMP writes "p/q" in base 10, or just "p" when the denominator is 1, so integer coefficients
// carry no "/1".
std::string RATTEXT(const mpq_class &X) { return X.get_str(); }

// Asks Q for one degree at a time, in ascending order, and hands PUT that degree's finished text
// before asking for the next, so only one degree's terms are held here. PUT's pieces must be
// joined in the order they come. KIND 'c' gives CSV and 'j' JSON; other values take the text
// branch.
void FORMSSTREAM(int N, const std::function<std::vector<TSECTERM>(int)> &Q, char KIND,
                 const std::function<void(const std::string &)> &PUT)
{
    size_t count = 0;
    std::string s;
    if (KIND == 'c') {
        s = "degree,jpower";
        for (const char *v : VECVARS) s += std::string(",pow_") + v;
        PUT(s + ",coefficient\n");
    } else if (KIND == 'j') {
        PUT(std::string("{\"program\": \"disturb-secular\", \"version\": \"") + DISTURB_VERSION +
            "\", \"form\": \"vector\", \"degree\": " + std::to_string(N) + ",\n \"variables\": " + JSONLIST(VECVARS, 6) +
            ", \"angles\": [],\n \"term\": \"alpha^degree (1 - e_out^2)^(-jpower/2) sum of coefficient * product of "
            "variable^pow_variable\",\n \"terms\": [");
    } else {
        s = HEADTEXT("the secular part of a'/Delta (its mean over both mean anomalies)", N);
        s += "variables: e, e' and the scalar products (e.u'), (e.n'), (j.u'), (j.n'): e = e P and j = sqrt(1 - e^2) n "
             "(Milankovitch's vectors of the inner orbit), u' towards the outer pericentre, n' the outer orbit's normal\n";
        PUT(s + PREFACTOR);
    }
    for (int n = 0; n <= N; ++n) {
        const std::vector<TSECTERM> F = Q(n);
        count += F.size();
        s.clear();
        if (KIND == 'c') {
            for (const TSECTERM &t : F) {
                // P[0] is the exponent of e^2, the column that of e: P[0] = 3 is written as 6.
                s += std::to_string(n) + "," + std::to_string(SECJPOWER(n)) + "," + std::to_string(2 * t.P[0]);
                for (int i = 1; i < 6; ++i) s += "," + std::to_string(t.P[i]);
                s += "," + RATTEXT(t.C) + "\n";
            }
        } else if (KIND == 'j') {
            for (const TSECTERM &t : F) {
                // The comma goes before a term, and only degree 0 omits it. This relies on degree
                // 0 giving exactly one term, as Q_0 = {1} does; with none or two the list would
                // not be valid JSON.
                s += std::string(n == 0 ? "\n  " : ",\n  ") + "{\"degree\": " + std::to_string(n) +
                     ", \"jpower\": " + std::to_string(SECJPOWER(n));
                for (int i = 0; i < 6; ++i)
                    s += std::string(", \"pow_") + VECVARS[i] + "\": " + std::to_string(i == 0 ? 2 * t.P[0] : t.P[i]);
                s += ", \"coefficient\": \"" + RATTEXT(t.C) + "\"}";
            }
        } else {
            s += "\ndegree " + std::to_string(n) + ": " + DEGREEHEAD(n) + "\n";
            if (n >= 2)
                for (const TSECTERM &t : F) {
                    s += "  " + RATTEXT(t.C);
                    for (int i = 0; i < 6; ++i) {
                        const int p = i == 0 ? 2 * t.P[0] : t.P[i];
                        if (p) s += " " + POWTEXT(VECTEXT[i], p);
                    }
                    s += "\n";
                }
        }
        PUT(s);
    }
    if (KIND == 'j') PUT("\n ]}\n");
    else if (KIND == 't') PUT("\n" + std::to_string(count) + " terms\n");
}

std::string FORMSOUT(const std::vector<std::vector<TSECTERM>> &F, char KIND)
{
    std::string s;
    // The top degree is the last index of F, so F must hold an entry for each degree from 0, empty
    // ones included (degree 1).
    FORMSSTREAM((int)F.size() - 1, [&](int n) { return F[n]; }, KIND, [&](const std::string &t) { s += t; });
    return s;
}

// A degree of the element form can be hundreds of MB of text: handed on by the megabyte.
static void FLUSHBIG(std::string &S, const std::function<void(const std::string &)> &PUT)
{
    // The limit is 1 MiB, tested after each term, so the buffer passes it by less than one term's
    // text. What stays below the limit is left for the caller to put at the end of the degree.
    if (S.size() >= (size_t(1) << 20)) {
        PUT(S);
        S.clear();
    }
}

// Unlike FORMSSTREAM, which receives a whole degree as a vector, this one passes Q a callback that
// takes the terms one by one, so a degree need never be held complete here.
void ELEMSTREAM(int N, const std::function<void(int, const std::function<void(const TELEMTERM &)> &)> &Q, char KIND,
                const std::function<void(const std::string &)> &PUT)
{
    size_t count = 0;
    std::string s;
    if (KIND == 'c') {
        s = "degree,jpower";
        for (const char *v : ELVARS) s += std::string(",pow_") + v;
        PUT(s + ",j1,j2,j3,j4,coefficient\n");
    } else if (KIND == 'j') {
        PUT(std::string("{\"program\": \"disturb-secular\", \"version\": \"") + DISTURB_VERSION +
            "\", \"form\": \"elements\", \"degree\": " + std::to_string(N) + ",\n \"variables\": " + JSONLIST(ELVARS, 6) +
            ", \"angles\": " + JSONLIST(ELANGLES, 4) +
            ",\n \"orientation\": \"P = (cos Omega cos omega - sin Omega sin omega cos i, sin Omega cos omega + cos Omega "
            "sin omega cos i, sin omega sin i)\",\n \"basis\": \"" + ELBASIS + "\",\n \"term\": \"alpha^degree (1 - e_out^2)^(-jpower/2) sum of coefficient * "
            "product of variable^pow_variable * cos(multipliers . angles)\",\n \"terms\": [");
    } else {
        s = HEADTEXT("the secular part of a'/Delta (its mean over both mean anomalies) in the classical elements", N);
        s += "variables: e, e', sin(i), cos(i), sin(i'), cos(i'); angles: omega, Omega, omega', Omega' (radians), "
             "the orientation P = (cos Omega cos omega - sin Omega sin omega cos i, sin Omega cos omega + cos Omega sin "
             "omega cos i, sin omega sin i) towards the pericentre, n = (sin Omega sin i, -cos Omega sin i, cos i) the "
             "normal, the same for the outer orbit; i, Omega from the reference plane and its x axis\n";
        s += std::string("basis: ") + ELBASIS + "\n";
        PUT(s + PREFACTOR);
    }
    for (int n = 0; n <= N; ++n) {
        s.clear();
        // The head has to enter the buffer before Q runs, because the callback may already flush
        // part of the degree.
        if (KIND == 't') s += "\ndegree " + std::to_string(n) + ": " + DEGREEHEAD(n) + "\n";
        // The callback captures s, count and n by reference and without locking: Q must call it
        // one term at a time and not keep it after returning.
        Q(n, [&](const TELEMTERM &t) {
            ++count;
            if (KIND == 'c') {
                s += std::to_string(n) + "," + std::to_string(SECJPOWER(n));
                for (int i = 0; i < 6; ++i) s += "," + std::to_string(t.P[i]);
                for (int i = 0; i < 4; ++i) s += "," + std::to_string(t.J[i]);
                s += "," + RATTEXT(t.C) + "\n";
            } else if (KIND == 'j') {
                s += std::string(n == 0 ? "\n  " : ",\n  ") + "{\"degree\": " + std::to_string(n) +
                     ", \"jpower\": " + std::to_string(SECJPOWER(n));
                for (int i = 0; i < 6; ++i) s += std::string(", \"pow_") + ELVARS[i] + "\": " + std::to_string(t.P[i]);
                s += ", \"multipliers\": [" + std::to_string(t.J[0]) + ", " + std::to_string(t.J[1]) + ", " +
                     std::to_string(t.J[2]) + ", " + std::to_string(t.J[3]) + "], \"coefficient\": \"" + RATTEXT(t.C) + "\"}";
            } else if (n >= 2) {
                s += "  " + RATTEXT(t.C);
                for (int i = 0; i < 6; ++i)
                    if (t.P[i]) s += " " + POWTEXT(ELTEXT[i], t.P[i]);
                std::string a;
                for (int i = 0; i < 4; ++i)
                    if (t.J[i]) {
                        const int m = t.J[i];
                        // The first angle shown takes only a bare minus, later ones a spaced sign,
                        // and a multiplier of size 1 is not printed. J = {2, -1, 0, 1} gives "2
                        // omega - Omega + Omega'".
                        a += (a.empty() ? (m < 0 ? "-" : "") : (m < 0 ? " - " : " + ")) +
                             (std::abs(m) != 1 ? std::to_string(std::abs(m)) + " " : "") + ELANGTEXT[i];
                    }
                // With all four multipliers zero the cosine is 1, so the factor is left out.
                if (!a.empty()) s += " cos(" + a + ")";
                s += "\n";
            }
            FLUSHBIG(s, PUT);
        });
        PUT(s);
    }
    if (KIND == 'j') PUT("\n ]}\n");
    else if (KIND == 't') PUT("\n" + std::to_string(count) + " terms\n");
}

// TERMS[n] is the value of degree n. A negative TAIL signals that no tail bound holds: the degree
// values are still written, but the sum and the bound are withheld in JSON and text.
std::string POINTOUT(const std::vector<long double> &TERMS, long double TAIL, const std::string &POINT, char KIND)
{
    const int N = (int)TERMS.size() - 1;
    // The sum from the highest degree down: the smaller terms first.
    long double sum = 0;
    for (int n = N; n >= 0; --n) sum += TERMS[n];
    const bool conv = TAIL >= 0;
    std::string s;
    if (KIND == 'c') {
        // partial_sum: degrees 0..degree; tail_bound: the degrees above it (empty where no bound holds).
        s = "degree,value,partial_sum,tail_bound\n";
        // Added upwards from degree 0, since each row needs its own partial sum; the last row can
        // therefore differ from the downward sum of the other formats in the final digits.
        long double part = 0;
        for (int n = 0; n <= N; ++n) {
            part += TERMS[n];
            // The bound covers only the degrees above N, so it belongs to the last row alone;
            // earlier rows keep the field empty but still end with its comma.
            s += std::to_string(n) + "," + LD(TERMS[n]) + "," + LD(part) + "," + (n == N && conv ? LD(TAIL) : "") + "\n";
        }
        return s;
    }
    if (KIND == 'j') {
        s = std::string("{\"program\": \"disturb-secular\", \"version\": \"") + DISTURB_VERSION +
            "\", \"degree\": " + std::to_string(N) +
            ",\n \"variables\": [\"alpha\", \"e\", \"i\", \"e_out\", \"i_out\"], \"angles\": [\"Omega\", \"omega\", "
            "\"Omega_out\", \"omega_out\"],\n \"point\": \"" +
            POINT + "\",\n \"terms\": [";
        for (int n = 0; n <= N; ++n)
            s += std::string(n ? ", " : "") + "{\"degree\": " + std::to_string(n) + ", \"value\": " + LD(TERMS[n]) + "}";
        // JSON null stands for both numbers when the series does not converge, so a reader can
        // tell this from a sum of zero.
        s += "],\n \"converges\": " + std::string(conv ? "true" : "false") + ", \"sum\": " + (conv ? LD(sum) : "null") +
             ", \"tail_bound\": " + (conv ? LD(TAIL) : "null") + "}\n";
        return s;
    }
    s = std::string("disturb-secular ") + DISTURB_VERSION +
        ": the secular part of a'/Delta, degree by degree, in 80-bit precision (each degree rounded once)\n";
    s += "point: alpha e i Omega omega e_out i_out Omega_out omega_out = " + POINT + " (radians)\n";
    for (int n = 0; n <= N; ++n) s += "degree " + std::to_string(n) + ": " + LD(TERMS[n]) + "\n";
    if (conv) {
        s += "sum: " + LD(sum) + "\n";
        s += "tail_bound: " + LD(TAIL) + " (the degrees above " + std::to_string(N) + " together, at most)\n";
    } else {
        s += "sum: does not converge (alpha (1 + e) >= 1 - e_out: the orbits may cross)\n";
    }
    return s;
}
