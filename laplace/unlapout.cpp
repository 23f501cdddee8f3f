// The closed forms as text, CSV and JSON, and their values at one alpha in the same outputs.
#include "laplace/unlapout.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>

#include "collect/uncolout.h"
#include "laplace/unlapval.h"
#include "runtime/unfaults.h"
#include "runtime/unthreads.h"

#ifndef DISTURB_VERSION
// Used when the build sets no version. A build that does set one must give a quoted string
// literal, since HEADLINE and JSONHEAD join it to std::string text.
#define DISTURB_VERSION "unknown"
#endif

// A value other than INNER and OUTER reads "direct". The same words fill the kind column of the
// CSV and the "part" field of the JSON, so changing one changes the output formats.
const char *PARTNAME(TPART P)
{
    return P == TPART::INNER ? "inner" : P == TPART::OUTER ? "outer" : "direct";
}

namespace {

// The first index is the SINI flag, the second the place in TSHAPE::POW. POWIDS must keep the same
// order, or text and CSV would name different variables.
const char *const POWS[2][4] = {{"e", "sigma", "e'", "sigma'"}, {"e", "s", "e'", "s'"}};
// In the order of TSHAPE::J, where the primed angle comes first, while in POW the unprimed
// variables come first.
const char *const ANGLES[4] = {"varpi'", "varpi", "Omega'", "Omega"};
// The names of CSV columns and JSON keys: identifiers (e_out for e').
const char *const POWIDS[2][4] = {{"e", "sigma", "e_out", "sigma_out"}, {"e", "s", "e_out", "s_out"}};
// The last four follow the order of ANGLES; the two longitudes stand before them, as in the six
// multipliers that VALUESTEXT writes.
const char *const ANGLEIDS[6] = {"lambda_out", "lambda", "varpi_out", "varpi", "Omega_out", "Omega"};

// The CSV columns of the powers: "pow_e,pow_sigma,pow_e_out,pow_sigma_out,".
std::string POWCOLUMNS(bool SINI)
{
    std::string t;
    for (int i = 0; i < 4; ++i) t += std::string("pow_") + POWIDS[SINI][i] + ",";
    return t;
}

// Zero powers are left out and a power of 1 has no exponent: {2, 0, 1, 0} gives "e^2 e'". With all
// powers zero the result is empty, which SHAPENAME tests before it adds a space.
std::string MONOMIAL(const int POW[4], bool SINI)
{
    std::string m;
    for (int i = 0; i < 4; ++i) {
        if (POW[i] == 0) continue;
        if (!m.empty()) m += " ";
        m += POWS[SINI][i];
        if (POW[i] != 1) m += "^" + std::to_string(POW[i]);
    }
    return m;
}

// " + x" or " - x" after a first item, "x" or "-x" as the first.
std::string SIGNED(bool first, bool neg, const std::string &x)
{
    // The sign comes from neg alone, so x must be an absolute value: a later -3/4 arrives as neg
    // with "3/4" and gives " - 3/4".
    return first ? (neg ? "-" : "") + x : (neg ? " - " : " + ") + x;
}

// The fraction is not reduced, which suits the odd numerators 2 I + 1 that FORMTEXT passes.
std::string HALF(int twos)
{
    return std::to_string(twos) + "/2";
}

// A negative q is negated before printing because the text already has its minus: q = -2 gives
// "j-2".
std::string INDEXTEXT(int q)
{
    return q == 0 ? "j" : q > 0 ? "j+" + std::to_string(q) : "j-" + std::to_string(-q);
}

// alpha^n D^k as "alpha^2 D^2", "" for n = k = 0.
std::string ALPHAD(int n, int k)
{
    std::string t;
    if (n > 0) t = n == 1 ? "alpha" : "alpha^" + std::to_string(n);
    if (k > 0) t += std::string(t.empty() ? "" : " ") + (k == 1 ? "D" : "D^" + std::to_string(k));
    return t;
}

std::string JPOW(int p)
{
    return p == 0 ? "" : p == 1 ? "j" : "j^" + std::to_string(p);
}

// A polynomial in j, the higher powers first: "1/2 j^2 - 5/8 j".
std::string JPOLYTEXT(const std::vector<const TLAPTERM *> &T)
{
    std::string t;
    // The terms come with P rising, so the walk from the end puts the highest power first. The
    // test before the decrement lets the unsigned k stop at 0.
    for (size_t k = T.size(); k-- > 0;) {
        const mpq_class a = abs(T[k]->C);
        const std::string jp = JPOW(T[k]->P);
        // A factor 1 is dropped only beside a power of j: C = 1, P = 1 gives "j", but C = -1, P =
        // 0 must still give "-1".
        const std::string num = a == 1 && !jp.empty() ? "" : a.get_str();
        t += SIGNED(t.empty(), sgn(T[k]->C) < 0, num + (num.empty() || jp.empty() ? "" : " ") + jp);
    }
    return t;
}

// The terms of one derivative order, c(j) alpha^n D^k: "(1/2 j - 1/4) alpha D", "-1/2 alpha D", "1/2 j^2 - 5/8 j".
std::string DERIVTEXT(bool first, const std::vector<const TLAPTERM *> &T)
{
    const std::string ad = ALPHAD(T[0]->I + T[0]->K, T[0]->K);
    if (ad.empty()) return (first ? "" : " + ") + JPOLYTEXT(T);
    // A single term needs no parentheses and its sign can join the outer sum. Here a factor 1 can
    // go even without a power of j, since the alpha and D factor still follows.
    if (T.size() == 1) {
        const mpq_class a = abs(T[0]->C);
        const std::string jp = JPOW(T[0]->P);
        const std::string num = a == 1 ? "" : a.get_str();
        std::string x = num;
        if (!jp.empty()) x += (x.empty() ? "" : " ") + jp;
        return SIGNED(first, sgn(T[0]->C) < 0, x + (x.empty() ? "" : " ") + ad);
    }
    return (first ? "" : " + ") + std::string("(") + JPOLYTEXT(T) + ") " + ad;
}

std::string HEADLINE(const TLAPSELECT &S)
{
    return std::string("disturb-laplace ") + DISTURB_VERSION + ": a'/Delta in closed form, total power <= " +
           std::to_string(S.NMAX) + " in " + (S.SINI ? "e, s, e', s' (s = sin I)" : "e, sigma, e', sigma' (sigma = sin(I/2))") +
           ", part " + PARTNAME(S.PART);
}

std::string JSONSTR(const std::string &s)
{
    // Only quotes and backslashes are escaped; control characters pass through unchanged, so the
    // strings given here must hold none.
    std::string r = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') r += '\\';
        r += c;
    }
    return r + "\"";
}

// The head fields every JSON output opens with: program, version, variables, angles, part, max_power.
std::string JSONHEAD(const TLAPSELECT &S)
{
    // The fields come without the opening brace and without a comma at the end; FORMSHEAD and
    // VALUESTEXT add both and their own fields.
    std::string t = "\"program\": \"disturb-laplace\", \"version\": " + JSONSTR(DISTURB_VERSION) + ", \"variables\": [";
    for (int i = 0; i < 4; ++i) t += std::string(i ? ", " : "") + JSONSTR(POWIDS[S.SINI][i]);
    t += "], \"angles\": [";
    for (int i = 0; i < 6; ++i) t += std::string(i ? ", " : "") + JSONSTR(ANGLEIDS[i]);
    return t + "], \"part\": " + JSONSTR(PARTNAME(S.PART)) + ", \"max_power\": " + std::to_string(S.NMAX);
}

} // namespace

std::string SHAPENAME(const TSHAPE &S, bool SINI)
{
    // The multiplier of lambda is k - j. For k = 0 it is written " - j lambda" instead of "(0 -
    // j)"; a negative k stays inside the parentheses, as in "(-2 - j) lambda".
    const int k = SHAPEK(S);
    std::string a = "j lambda'";
    if (k == 0) a += " - j lambda";
    else a += " + (" + std::to_string(k) + " - j) lambda";
    for (int i = 0; i < 4; ++i) {
        const int v = S.J[i];
        if (v == 0) continue;
        const int u = v < 0 ? -v : v;
        // The joining sign carries the sign of v, so the number is printed without it and left out
        // when it is 1: -2 at place 0 gives " - 2 varpi'".
        a += (v > 0 ? " + " : " - ") + (u != 1 ? std::to_string(u) + " " : std::string()) + ANGLES[i];
    }
    const std::string m = MONOMIAL(S.POW, SINI);
    return (m.empty() ? "" : m + " ") + "cos(" + a + ")";
}

std::string FORMTEXT(const TFORM &F)
{
    // Terms come sorted by I, Q, K, P: one bracket per Laplace coefficient, in it one part per K.
    std::string t;
    size_t a = 0;
    while (a < F.T.size()) {
        size_t b = a;
        while (b < F.T.size() && F.T[b].I == F.T[a].I && F.T[b].Q == F.T[a].Q) ++b;
        std::string br;
        for (size_t k = a; k < b;) {
            std::vector<const TLAPTERM *> d;
            size_t m = k;
            // The pointers refer into F.T, so no rational is copied; they are used up within this
            // pass.
            for (; m < b && F.T[m].K == F.T[k].K; ++m) d.push_back(&F.T[m]);
            br += DERIVTEXT(k == a, d);
            k = m;
        }
        // The lower index is I + 1/2: I = 1 with Q = -1 gives "b_{3/2}^(j-1)".
        t += (t.empty() ? "" : " + ") + std::string("[") + br + "] b_{" + HALF(2 * F.T[a].I + 1) + "}^(" +
             INDEXTEXT(F.T[a].Q) + ")";
        a = b;
    }
    // A form without Laplace terms, such as one with indirect terms alone, still gets a formula
    // line.
    return t.empty() ? "0" : t;
}

std::string FORMSHEAD(size_t NFORMS, const TLAPSELECT &S, char FORMAT)
{
    // The CSV's header first (every CSV reader takes it as it is); the head of the text and JSON says the rest.
    if (FORMAT == 'c') return POWCOLUMNS(S.SINI) + "j3,j4,j5,j6,k,kind,twos,q,apow,dpow,jpow,j0,coefficient\n";
    // The object and its "forms" array stay open here; FORMSTAIL closes both, so the two must
    // change together.
    if (FORMAT == 'j')
        return "{" + JSONHEAD(S) + ", \"maxpower\": " + std::to_string(S.NMAX) +
               ",\n \"term\": \"c j^jpow alpha^apow D^dpow b_(twos/2)^(j+q)\",\n \"forms\": [";
    std::string t = HEADLINE(S) + "\n";
    t += "a form F(j): a'/Delta" +
         std::string(S.PART == TPART::INNER ? " - (r . r'/r'^3) a'" : S.PART == TPART::OUTER ? " - (r . r'/r^3) a'" : "") +
         " = sum over the forms and all integer j of F(j) cos(j lambda' + (k - j) lambda + j3 varpi' + j4 varpi"
         " + j5 Omega' + j6 Omega); the coefficient of the cosine itself is F(j), twice F(j) for j != 0 in the"
         " forms without varpi, Omega (there j and -j name one cosine)\n";
    t += "b_{s}^(j+q) = b_s^(j+q)(alpha), alpha = a/a' < 1, D = d/dalpha; b_s^(-n) = b_s^(n)\n";
    // The count stands before the blocks, so the caller must know it before any form is written.
    t += std::to_string(NFORMS) + " forms\n";
    return t;
}

std::string FORMBLOCK(const TFORM &F, const TLAPSELECT &S, char FORMAT, bool FIRST)
{
    std::string t;
    if (FORMAT == 'c') {
        char h[128];
        std::snprintf(h, sizeof h, "%d,%d,%d,%d,%d,%d,%d,%d,%d,", F.S.POW[0], F.S.POW[1], F.S.POW[2], F.S.POW[3],
                      F.S.J[0], F.S.J[1], F.S.J[2], F.S.J[3], SHAPEK(F.S));
        // The two commas at the end leave the j0 column empty. I = 1, Q = -1, K = 1, P = 2, C =
        // 1/2 gives "b,3,-1,2,1,2,,1/2". The rational is appended as a string because its length
        // has no bound that would fit the buffer.
        for (const TLAPTERM &x : F.T) {
            char b[96];
            std::snprintf(b, sizeof b, "b,%d,%d,%d,%d,%d,,", 2 * x.I + 1, x.Q, x.I + x.K, x.K, x.P);
            t += h + std::string(b) + x.C.get_str() + "\n";
        }
        // An indirect term belongs to one j: twos and q stay empty, the powers of D and j are 0,
        // and J0 fills the column that Laplace terms leave empty.
        for (const TINDTERM &x : INDIRECTOF(F, S.PART)) {
            char b[96];
            std::snprintf(b, sizeof b, "%s,,,%d,0,0,%d,", PARTNAME(S.PART), x.APOW, x.J0);
            t += h + std::string(b) + x.C.get_str() + "\n";
        }
        return t;
    }
    if (FORMAT == 'j') {
        // The comma goes before a block, not after it, so a block can be made without knowing
        // whether another follows.
        t = FIRST ? "\n" : ",\n";
        char h[160];
        std::snprintf(h, sizeof h, "  {\"powers\": [%d, %d, %d, %d], \"shape\": [%d, %d, %d, %d], \"k\": %d, ",
                      F.S.POW[0], F.S.POW[1], F.S.POW[2], F.S.POW[3], F.S.J[0], F.S.J[1], F.S.J[2], F.S.J[3],
                      SHAPEK(F.S));
        t += h + std::string("\"name\": ") + JSONSTR(SHAPENAME(F.S, S.SINI)) + ",\n   \"terms\": [";
        for (size_t k = 0; k < F.T.size(); ++k) {
            const TLAPTERM &x = F.T[k];
            char b[128];
            std::snprintf(b, sizeof b, "%s{\"twos\": %d, \"q\": %d, \"apow\": %d, \"dpow\": %d, \"jpow\": %d, \"c\": ",
                          k ? ", " : "", 2 * x.I + 1, x.Q, x.I + x.K, x.K, x.P);
            // The rational is written as a JSON string, since a JSON number cannot hold 1/3
            // exactly.
            t += b + JSONSTR(x.C.get_str()) + "}";
        }
        t += "],\n   \"indirect\": [";
        const std::vector<TINDTERM> &in = INDIRECTOF(F, S.PART);
        for (size_t k = 0; k < in.size(); ++k) {
            char b[96];
            std::snprintf(b, sizeof b, "%s{\"j\": %d, \"apow\": %d, \"c\": ", k ? ", " : "", in[k].J0, in[k].APOW);
            t += b + JSONSTR(in[k].C.get_str()) + "}";
        }
        return t + "]}";
    }
    t = "\n" + SHAPENAME(F.S, S.SINI) + "\n  " + FORMTEXT(F) + "\n";
    for (const TINDTERM &x : INDIRECTOF(F, S.PART))
        t += "  + " + x.C.get_str() + " " + (x.APOW == 1 ? "alpha" : "alpha^" + std::to_string(x.APOW)) +
             " at j = " + std::to_string(x.J0) + " (indirect)\n";
    return t;
}

std::string FORMSTAIL(char FORMAT)
{
    return FORMAT == 'j' ? "\n ]}\n" : "";
}

namespace {

// Head, blocks and tail are the same pieces WRITEFORMS puts out, which keeps the two outputs
// equal; a change of format belongs in those pieces.
std::string FORMSIN(const std::vector<TFORM> &FS, const TLAPSELECT &S, char FORMAT)
{
    std::string t = FORMSHEAD(FS.size(), S, FORMAT);
    for (size_t k = 0; k < FS.size(); ++k) t += FORMBLOCK(FS[k], S, FORMAT, k == 0);
    return t + FORMSTAIL(FORMAT);
}

// The cost of a shape's form relative to the others, for the share of the work done: about 1.7 times
// more from each total power to the next but one (the forms of power 12 against those of power 10).
double SHAPECOST(const TSHAPE &S)
{
    // 1.3^2 = 1.69 gives the factor for two powers. The cost feeds the progress share alone; the
    // order of the work does not depend on it.
    return std::pow(1.3, S.POW[0] + S.POW[1] + S.POW[2] + S.POW[3]);
}

} // namespace

std::string FORMSTEXT(const std::vector<TFORM> &FS, const TLAPSELECT &S)
{
    return FORMSIN(FS, S, 't');
}

std::string FORMSCSV(const std::vector<TFORM> &FS, const TLAPSELECT &S)
{
    return FORMSIN(FS, S, 'c');
}

std::string FORMSJSON(const std::vector<TFORM> &FS, const TLAPSELECT &S)
{
    return FORMSIN(FS, S, 'j');
}

void WRITEFORMS(const TCLOSEDCTX &C, const std::vector<TSHAPE> &SH, const TLAPSELECT &S, char FORMAT,
                void (*PUT)(const std::string &), void (*PROGRESS)(double SHARE))
{
    PUT(FORMSHEAD(SH.size(), S, FORMAT));
    // The state shared by the tasks. It lies on this stack frame, so RUNTASKS must not return
    // while a task still runs.
    struct TCTX {
        const TCLOSEDCTX *C = nullptr;
        const std::vector<TSHAPE> *SH = nullptr;
        const TLAPSELECT *S = nullptr;
        char FORMAT = 't';
        void (*PUT)(const std::string &) = nullptr;
        void (*PROGRESS)(double) = nullptr;
        // Guards the counters, the flags, SLOT, READY and DONE; forms are made and text is put out
        // with it released.
        std::mutex M;
        std::condition_variable MOVED;
        // WRITTEN <= NEXT <= WRITTEN + WINDOW holds throughout, so two pending forms cannot share
        // the slot k % WINDOW. With 4 threads WINDOW is 128: form 128 is not begun until form 0 is
        // written, and then takes slot 0.
        size_t WINDOW = 0, NEXT = 0, WRITTEN = 0;
        bool WRITING = false, ABORT = false;
        std::vector<std::string> SLOT;
        std::vector<char> READY;
        double COST = 0, DONE = 0;
    } ctx;
    ctx.C = &C;
    ctx.SH = &SH;
    ctx.S = &S;
    ctx.FORMAT = FORMAT;
    ctx.PUT = PUT;
    ctx.PROGRESS = PROGRESS;
    // The window of forms made ahead of the one written next: enough that a costly form holds up no
    // thread, few enough that the held texts stay small beside the tables.
    ctx.WINDOW = 16 * (size_t)std::max(THREADCOUNT, 1) + 64;
    ctx.SLOT.resize(ctx.WINDOW);
    ctx.READY.assign(ctx.WINDOW, 0);
    for (const TSHAPE &x : SH) ctx.COST += SHAPECOST(x);
    RUNTASKS(
        std::max(THREADCOUNT, 1),
        [](void *P, int) {
            TCTX &c = *static_cast<TCTX *>(P);
            std::unique_lock<std::mutex> lock(c.M);
            try {
                for (;;) {
                    // A thread sleeps here when the window is full. It wakes when WRITTEN moves on
                    // or a fault sets ABORT.
                    c.MOVED.wait(lock, [&] { return c.ABORT || c.NEXT >= c.SH->size() || c.NEXT < c.WRITTEN + c.WINDOW; });
                    if (c.ABORT || c.NEXT >= c.SH->size()) return;
                    const size_t k = c.NEXT++;
                    lock.unlock();
                    TASKAT = k;
                    const TFORM f = CLOSEDFORM(*c.C, (*c.SH)[k]);
                    // The count of forms stands in the head, before them: every shape has a form.
                    if (f.T.empty() && f.INNER.empty() && f.OUTER.empty())
                        FAULT("WRITEFORMS", "the form of " + SHAPENAME(f.S, false) + " is empty");
                    std::string text = FORMBLOCK(f, *c.S, c.FORMAT, k == 0);
                    lock.lock();
                    c.SLOT[k % c.WINDOW] = std::move(text);
                    c.READY[k % c.WINDOW] = 1;
                    // The writer tests READY again under this same lock before it clears WRITING,
                    // so a form stored now is picked up by it and can be left to it.
                    if (c.WRITING) continue;
                    // One thread writes at a time, the forms in their order, the others making on.
                    c.WRITING = true;
                    while (!c.ABORT && c.WRITTEN < c.SH->size() && c.READY[c.WRITTEN % c.WINDOW]) {
                        std::string out;
                        size_t n = c.WRITTEN;
                        // Ready neighbours are joined into one write until the text reaches 1 MiB.
                        // Since out starts empty, at least one form is taken each time.
                        while (n < c.SH->size() && c.READY[n % c.WINDOW] && out.size() < ((size_t)1 << 20)) {
                            out += c.SLOT[n % c.WINDOW];
                            // The swap with an empty string releases the slot's memory, which
                            // clear() need not do.
                            std::string().swap(c.SLOT[n % c.WINDOW]);
                            c.READY[n % c.WINDOW] = 0;
                            c.DONE += SHAPECOST((*c.SH)[n]);
                            ++n;
                        }
                        const double share = c.DONE / c.COST;
                        // The lock is free during the output so that others can store forms;
                        // WRITING, still set, keeps a second writer out and the order intact.
                        lock.unlock();
                        c.PUT(out);
                        if (c.PROGRESS) c.PROGRESS(share);
                        lock.lock();
                        // Moved on only after PUT returns, so forms being written still count
                        // against the window and a slow output holds back the making of new ones.
                        c.WRITTEN = n;
                        c.MOVED.notify_all();
                    }
                    c.WRITING = false;
                }
            } catch (...) {
                // A fault ends this task: the others stop too, and nothing more is written.
                if (!lock.owns_lock()) lock.lock();
                c.ABORT = true;
                c.MOVED.notify_all();
                throw;
            }
        },
        &ctx);
    PUT(FORMSTAIL(FORMAT));
}


std::string VALUESTEXT(const std::vector<TLAPVALUE> &V, const TLAPSELECT &S, int JMAX, bool ONLY, long double ALPHA,
                       char FORMAT)
{
    // This head serves the table and the JSON; the CSV goes without it and so does not state
    // alpha. A longer line would be cut at the buffer's size.
    char head[320];
    std::snprintf(head, sizeof head, "%s; values at alpha = %.18Lg %s %d, %zu cosines", HEADLINE(S).c_str(), ALPHA,
                  ONLY ? "at j =" : "for |j1| <=", JMAX, V.size());
    std::string t;
    if (FORMAT == 'c') {
        t = POWCOLUMNS(S.SINI) + "j1,j2,j3,j4,j5,j6,value\n";
        for (const TLAPVALUE &v : V) {
            char b[200];
            // 21 decimals after the leading digit make 22 significant digits, enough to read an
            // 80-bit long double back to the same bits.
            std::snprintf(b, sizeof b, "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%.21Le\n", v.KEY.POW[0], v.KEY.POW[1],
                          v.KEY.POW[2], v.KEY.POW[3], v.KEY.ARG[0], v.KEY.ARG[1], v.KEY.ARG[2], v.KEY.ARG[3],
                          v.KEY.ARG[4], v.KEY.ARG[5], v.VALUE);
            t += b;
        }
        return t;
    }
    if (FORMAT == 'j') {
        char at[96];
        // The key tells how to read the number: "j" for one single index, "jmax" for a bound on
        // |j1|.
        std::snprintf(at, sizeof at, ", \"alpha\": %.18Lg, \"%s\": %d", ALPHA, ONLY ? "j" : "jmax", JMAX);
        t = "{" + JSONHEAD(S) + at + ", \"head\": " + JSONSTR(head) + ",\n \"values\": [";
        for (size_t k = 0; k < V.size(); ++k) {
            const TLAPVALUE &v = V[k];
            char b[240];
            std::snprintf(b, sizeof b, "%s\n  {\"powers\": [%d, %d, %d, %d], \"multipliers\": [%d, %d, %d, %d, %d, %d], \"value\": %.21Le}",
                          k ? "," : "", v.KEY.POW[0], v.KEY.POW[1], v.KEY.POW[2], v.KEY.POW[3], v.KEY.ARG[0],
                          v.KEY.ARG[1], v.KEY.ARG[2], v.KEY.ARG[3], v.KEY.ARG[4], v.KEY.ARG[5], v.VALUE);
            t += b;
        }
        return t + "\n ]}\n";
    }
    t = std::string(head) + "\n";
    for (const TLAPVALUE &v : V) {
        char b[64];
        // The space flag keeps a column for the sign, so positive and negative values line up.
        std::snprintf(b, sizeof b, "% .21Le  ", v.VALUE);
        // FAMNAME takes the flag the other way round from MONOMIAL: true stands for sigma, hence
        // the negation.
        t += b + FAMNAME(v.KEY, !S.SINI) + "\n";
    }
    return t;
}
