// A run folder read and collected into families of the classical variables.
#include "collect/uncolrun.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "options/unoption.h"
#include "record/unfolder.h"
#include "record/unrunrec.h"
#include "runtime/unshow.h"
#include "runtime/unthreads.h"
#include "store/unallcon.h"
#include "store/unallvar.h"
#include "runtime/unfaults.h"
#include "runtime/unhost.h"
#include "store/ungetmem.h"
#include "store/unrowini.h"
#include "text/unforstr.h"
#include "text/ungetida.h"
#include "check/unkeys.h"
#include "text/untxtbyt.h"
#include "text/untxtrea.h"
#include "text/unsername.h"

const char *BADINPUTNAME = "disturb-collect";

void BADINPUT(const std::string &WHAT)
{
    // Inside a host process the input's fault is the caller's to handle, as bad input.
    if (HOSTCALLING()) {
        const INPUTFAULTS input;
        FAULT("COLLECTRUN", WHAT);
    }
    ONEREPORTER();
    std::fflush(stdout);
    SHOWHALT();
    std::fprintf(stderr, "%s: %s\n", BADINPUTNAME, WHAT.c_str());
    std::_Exit(EXITBADARGS);
}

std::string FOLDERRUN(const std::string &DIR)
{
    std::vector<TORDERITEM> orders = DEFAULTORDERS;
    long double cut = DEFAULTAMPLIM;
    std::string cuttext = "1e-9";
    if (!HOLDTOREAD(DIR)) BADINPUT(SHOWVALUE(DIR) + " is being written by a run: collect it when the run has ended");
    if (TOOLRUNREC(DIR, false, orders, false, cut, cuttext, AFFINITYCORES())) return cuttext;
    const std::vector<TFOLDERFILE> files = FOLDERFILES(DIR);
    const std::vector<std::string> mixed = MIXEDSTAMPS(files);
    if (!mixed.empty())
        BADINPUT(SHOWVALUE(DIR) + " mixes runs: " + mixed[0] + "; collect a folder that one run wrote");
    const std::string stopped = STOPPEDRUN(files);
    if (!stopped.empty()) BADINPUT(SHOWVALUE(DIR) + ": " + STOPPEDRUNTEXT + " (" + stopped + ")");
    return "";
}

int FAMPOWER(const TFAMKEY &K)
{
    return K.POW[0] + K.POW[1] + K.POW[2] + K.POW[3];
}

bool TFAMORDER::operator()(const TFAMKEY &A, const TFAMKEY &B) const
{
    int pa = FAMPOWER(A), pb = FAMPOWER(B);
    if (pa != pb) return pa < pb;
    for (int i = 0; i < NUMCLA; ++i)
        if (A.ARG[i] != B.ARG[i]) return A.ARG[i] < B.ARG[i];
    for (int i = 0; i < NUMPOW; ++i)
        if (A.POW[i] != B.POW[i]) return A.POW[i] > B.POW[i];
    return A.FCS < B.FCS;
}

void ADDFAMILY(TCOLRUN &R, const TCLATERM &X)
{
    TFAMKEY K;
    std::memcpy(K.POW, X.POW, sizeof K.POW);
    std::memcpy(K.ARG, X.ARG, sizeof K.ARG);
    K.FCS = X.FCS;
    TFAMILY &F = R.FAMILIES[K];
    auto it = F.find(X.N);
    if (it == F.end())
        F.emplace(X.N, X.AMP);
    else
        it->second += X.AMP;
}

namespace {

// The line of a file that a diagnostic names.
std::string AT(const std::string &name, long line)
{
    return name + " line " + std::to_string(line) + ": ";
}

// The fault handler while the reader reads, put back by READFAULT and after the reading.
TFAULTHANDLER READSAVED = nullptr;

// The reader's faults are bad input here, told by their file and line: "puf03.txt line 7: what".
void READFAULT(const TFAULT &F, bool)
{
    FAULTHANDLER = READSAVED;
    if (F.FILE.empty()) BADINPUT(FAULTWORDS(F));
    BADINPUT(F.FILE + (F.LINE > 0 ? " line " + std::to_string(F.LINE) : std::string()) + ": " + F.WHAT);
}

// The whole file, read as the program's reader reads it (a regular file, no more than its size); a
// fault there is bad input here.
std::string_view READWHOLE(const std::string &path)
{
    READSAVED = FAULTHANDLER;
    FAULTHANDLER = READFAULT;
    size_t size = 0;
    const char *data = REATXTBYTES(path, size);
    FAULTHANDLER = READSAVED;
    return std::string_view(data, size);
}

// The lines of a text, without their ends (LF, or CR LF); a last line without an end counts.
std::vector<std::string_view> LINESOF(std::string_view data)
{
    std::vector<std::string_view> lines;
    size_t p = 0;
    while (p < data.size()) {
        size_t q = data.find('\n', p);
        size_t e = q == std::string_view::npos ? data.size() : q;
        size_t b = e;
        if (b > p && data[b - 1] == '\r' && q != std::string_view::npos) --b;
        lines.emplace_back(data.data() + p, b - p);
        if (q == std::string_view::npos) break;
        p = q + 1;
    }
    return lines;
}

bool DIGITS(std::string_view s, size_t at, size_t n)
{
    if (at + n > s.size()) return false;
    for (size_t i = at; i < at + n; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

std::string_view TRIM(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The puf files of DIR by degree; a series name of a degree past the run's last is refused.
std::map<int, std::string> FINDPUF(const std::string &dir)
{
    std::map<int, std::string> found;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    if (ec) BADINPUT("cannot read the folder '" + dir + "': " + ec.message());
    for (const auto &d : it) {
        const std::string name = d.path().filename().string();
        std::string kind;
        int degree = 0;
        if (!BOOSERIESNAME(name, kind, degree) || kind != "puf") continue;
        if (degree > MAXDEGREE)
            BADINPUT(name + " in '" + dir + "': not a name the run writes (two digits, degrees 00.." +
                     std::to_string(MAXDEGREE) + ")");
        found[degree] = d.path().string();
    }
    return found;
}

} // namespace

namespace {

// One series file of the run, prefix S and degree N, read through the program's reader and checked
// as far as its own lines tell: the head line of its prefix and degree, its stamp, the order of its
// count line, one term a line. The terms are left in ROWONE[1..TERMS]; the stamp as LINESTAMP gives
// it in KEY.
TPUFFILE READRUNFILE(const std::string &path, const std::string &S, int N, long long &KEY)
{
    const std::string name = TXTFILENAME(TOU8(N), S);
    const std::string_view data = READWHOLE(path);
    const std::vector<std::string_view> lines = LINESOF(data);
    TPUFFILE F{name, "", N, 0, 0};

    // Line 1: the stamp and the formula of this degree.
    const std::string formula = TXTEXPRESSION(TOU8(N), S);
    std::string_view l1 = lines.empty() ? std::string_view() : lines[0];
    size_t at = l1.find(formula);
    if (at == std::string_view::npos || TRIM(l1.substr(at + formula.size())).size() != 0)
        BADINPUT(AT(name, 1) + "not the head line of a degree-" + std::to_string(N) + " " + S + " file (expected \"" +
                 std::string(TRIM(formula)) + "\")");
    F.STAMP = std::string(TRIM(l1.substr(0, at)));
    KEY = LINESTAMP(l1);
    if (KEY < 0) BADINPUT(AT(name, 1) + "the stamp \"" + F.STAMP + "\" is not DD.MM.YYYY  HHhMMmSSs");

    // Line 2: the count (read by the reader below) and the order of the degree.
    if (lines.size() < 2) BADINPUT(AT(name, 2) + "the file ends before its count line");
    std::string_view count, ot;
    if (!COUNTFIELDS(data, count, ot) || ot.empty() || ot.size() > 2 || !DIGITS(ot, 0, ot.size()) || std::stoi(std::string(ot)) > MAXORDER)
        BADINPUT(AT(name, 2) + "no order 0.." + std::to_string(MAXORDER) + " after the count");
    F.ORDER = std::stoi(std::string(ot));

    // The terms, through the series reader; a fault of the reader is bad input here.
    READSAVED = FAULTHANDLER;
    FAULTHANDLER = READFAULT;
    int32_t M = 0;
    REATXTTEXT(data.data(), data.size(), name, M, ROWONE);
    FAULTHANDLER = READSAVED;
    // One term a line, nothing else: then term k stands on line k + 3 and a diagnostic can say so.
    long termlines = (long)lines.size() - 3;
    if (termlines != M)
        BADINPUT(name + ": " + std::to_string(termlines < 0 ? 0 : termlines) + " lines after the head for " +
                 std::to_string(M) + " terms (one term a line)");
    F.TERMS = M;
    return F;
}

// The keys of the terms ROWONE[1..F.TERMS] of F, of prefix S, as the checker judges them.
void KEYSSOUND(const TPUFFILE &F, const std::string &S)
{
    const std::string k = KEYFAULT(S, F.N, F.ORDER, &ROWONE[1], F.TERMS);
    if (!k.empty()) BADINPUT(F.NAME + ": " + k);
}

} // namespace

void COLLECTRUN(const std::string &DIR, TCOLRUN &R)
{
    R = TCOLRUN();
    R.DIR = DIR;
    std::map<int, std::string> paths = FINDPUF(DIR);
    if (paths.empty()) BADINPUT("no puf files (puf00.txt, puf01.txt, ...) in '" + DIR + "'");
    int n = 0;
    for (const auto &p : paths) {
        if (p.first != n)
            BADINPUT("puf" + BYTETOFIXSTR(TOU8(n), 2) + ".txt is missing in '" + DIR +
                     "': the degrees must run from 00 without a gap, and puf" + BYTETOFIXSTR(TOU8(p.first), 2) +
                     ".txt is there");
        ++n;
    }
    if (ROWONE.P == nullptr) GETROWMEM();
    RECNULLO();
    // The pec and pol files of every degree first, as the run wrote them: a folder whose files do not
    // all come from one run (stamps falling in the order of writing, orders that differ by prefix, a
    // file missing) is refused before anything is collected.
    const int top = paths.rbegin()->first;
    long long lastkey = -1, key = -1;
    std::string lastname;
    std::vector<int> orders;
    for (const char *S : {"pec", "pol"})
        for (int N = 0; N <= top; ++N) {
            const std::string name = TXTFILENAME(TOU8(N), S);
            const std::string path = (std::filesystem::path(DIR) / name).string();
            std::error_code ec;
            if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
                BADINPUT(name + " is missing in '" + DIR + "': the puf files are read beside the pec and pol files of their run");
            const TPUFFILE F = READRUNFILE(path, S, N, key);
            if (key < lastkey)
                BADINPUT(AT(name, 1) + "written " + F.STAMP + ", before " + lastname + ": the files are of different runs");
            if (S[1] == 'o' && F.ORDER != orders[(size_t)N])
                BADINPUT(AT(name, 2) + "order " + std::to_string(F.ORDER) + ", not the order " +
                         std::to_string(orders[(size_t)N]) + " of pec" + BYTETOFIXSTR(TOU8(N), 2) +
                         ".txt: the files are of different runs");
            if (S[1] == 'e') orders.push_back(F.ORDER);
            KEYSSOUND(F, S);
            lastkey = key;
            lastname = name + " (" + F.STAMP + ")";
        }
    for (const auto &[N, path] : paths) {
        TPUFFILE F = READRUNFILE(path, "puf", N, key);
        const std::string &name = F.NAME;
        if (key < lastkey)
            BADINPUT(AT(name, 1) + "written " + F.STAMP + ", before " + lastname + ": the files are of different runs");
        lastkey = key;
        lastname = name + " (" + F.STAMP + ")";
        if (!R.FILES.empty() && F.ORDER > R.FILES.back().ORDER)
            BADINPUT(AT(name, 2) + "order " + std::to_string(F.ORDER) + " above the order " +
                     std::to_string(R.FILES.back().ORDER) + " of " + R.FILES.back().NAME +
                     ": the files are of different runs");
        if (F.ORDER != orders[(size_t)N])
            BADINPUT(AT(name, 2) + "order " + std::to_string(F.ORDER) + ", not the order " +
                     std::to_string(orders[(size_t)N]) + " of pec" + BYTETOFIXSTR(TOU8(N), 2) +
                     ".txt: the files are of different runs");
        const int32_t M = F.TERMS;
        for (int32_t k = 1; k <= M; ++k) {
            const TROWVAR &X = ROWONE[k];
            const long line = k + 3;
            if (X.MEC[5] != N || X.MEC[6] != -(N + 1))
                BADINPUT(AT(name, line) + "the powers of a, a' are " + std::to_string(X.MEC[5]) + ", " +
                         std::to_string(X.MEC[6]) + ", not " + std::to_string(N) + ", " + std::to_string(-(N + 1)) +
                         " of degree " + std::to_string(N));
            int p = 0;
            for (int i = 1; i <= 4; ++i) {
                if (X.MEC[i] < 0) BADINPUT(AT(name, line) + "a negative power of e, s, e' or s'");
                p += X.MEC[i];
            }
            if (p > F.ORDER)
                BADINPUT(AT(name, line) + "total power " + std::to_string(p) + " beyond the file's order " +
                         std::to_string(F.ORDER));
        }
        // Canonical and distinct keys, as the checker wants them, before any term is collected: a key
        // given twice would otherwise be added into its family unseen.
        KEYSSOUND(F, "puf");
        for (int32_t k = 1; k <= M; ++k) {
            TCLATERM Y;
            bool shifted;
            std::string why;
            if (!TOCLASSIC(ROWONE[k], N, Y, shifted, why)) BADINPUT(AT(name, k + 3) + why);
            R.SHIFTED += shifted;
            ADDFAMILY(R, Y);
        }
        R.TERMS += M;
        R.FILES.push_back(F);
    }
    R.DEGREE = R.FILES.back().N;
    for (const TPUFFILE &F : R.FILES) {
        if (!R.ORDERS.empty() && R.ORDERS.back().ORDER == F.ORDER)
            R.ORDERS.back().UPTO = TOU8(F.N);
        else
            R.ORDERS.push_back({TOI8(F.ORDER), TOU8(F.N)});
    }
    R.ORDERS.back().UPTO = 255;
}

void SIGMARUN(const TCOLRUN &S, TCOLRUN &R)
{
    R = S;
    R.SIGMA = true;
    R.FAMILIES.clear();
    std::vector<TCLATERM> out;
    for (const auto &[K, F] : S.FAMILIES) {
        for (const auto &[N, A] : F) {
            TCLATERM X;
            X.AMP = A;
            std::memcpy(X.POW, K.POW, sizeof X.POW);
            std::memcpy(X.ARG, K.ARG, sizeof X.ARG);
            X.FCS = K.FCS;
            X.N = N;
            out.clear();
            TOSIGMA(X, S.FILES[N].ORDER, out);
            for (const TCLATERM &Y : out) ADDFAMILY(R, Y);
        }
    }
}
