// The size of a run before it starts, from the size model.
#include "plan/unplan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/stat.h>

#include "options/unoption.h"

namespace {

// One order of the model, fitted by bench/sizemodel.py to runs at that order for every degree (orders
// 0..10 to degree 27, 11..16 to degrees 13..8): the pec count once it no longer grows with the degree,
// the counts of pol01 (cos H) and puf01, and the lines pol(n) ~ B (n - D), puf(n) ~ B' (n - D').
struct TSIZEROW {
    int ORDER;
    double PEC, COSH, PUF1, POLB, POLD, PUFB, PUFD;
};
constexpr TSIZEROW SIZEROWS[] = {
    { 0,      1,      1,      1,       0.5, -1.50,       0.5, -1.50},
    { 1,      3,      5,      4,       2.5, -0.70,       2.5, -1.10},
    { 2,      9,     21,     18,      12.5, -0.46,      12.5, -0.78},
    { 3,     19,     63,     51,      42.5, -0.09,      42.5, -0.56},
    { 4,     38,    162,    135,     127.5,  0.12,     127.5, -0.38},
    { 5,     66,    350,    292,     325.5,  0.37,     325.5, -0.23},
    { 6,    110,    701,    604,     759.5,  0.55,     759.5, -0.09},
    { 7,    170,   1283,   1113,    1617.5,  0.74,    1617.5,  0.04},
    { 8,    255,   2248,   1993,    3235.0,  0.90,    3235.0,  0.16},
    { 9,    365,   3712,   3314,    6095.0,  1.06,    6095.0,  0.27},
    {10,    511,   5955,   5398,   10971.1,  1.20,   10971.0,  0.38},
    {11,    693,   9157,   8351,   18962.2,  1.36,   18606.0,  0.56},
    {12,    924,  13790,  12715,   31548.8,  1.47,   32128.0,  0.95},
    {13,   1204,  20114,  18640,   51596.8,  1.73,   51100.8,  0.89},
    {14,   1548,  28873,  26976,   81043.6,  1.85,   82886.2,  1.19},
    {15,   1950,  40423,  37926,  124267.0,  1.99,  128357.2,  1.44},
    {16,   2420,  55876,  52752,  173418.9,  1.74,  191428.9,  1.51},
};
constexpr int TOPORDER = 16;

// The fitted row of ORDER; above the fitted orders each figure grows by its ratio from 14 to 16 for
// every two orders more.
TSIZEROW ROWOF(int ORDER)
{
    if (ORDER <= TOPORDER) return SIZEROWS[std::max(ORDER, 0)];
    const TSIZEROW &a = SIZEROWS[TOPORDER - 2], &b = SIZEROWS[TOPORDER];
    const double k = (ORDER - TOPORDER) / 2.0;
    auto grow = [&](double x, double y) { return y * std::pow(y / x, k); };
    return {ORDER, grow(a.PEC, b.PEC), grow(a.COSH, b.COSH), grow(a.PUF1, b.PUF1), grow(a.POLB, b.POLB), b.POLD,
            grow(a.PUFB, b.PUFB), b.PUFD};
}

// Bytes of a term line (CR LF included) and of the three head lines.
constexpr double LINEBYTES = 80, HEADBYTES = 250;
// Resident memory: the program itself, and per term of the largest series (its work series, the
// product's key index and the file text), on one thread and on several (fitted to the default run,
// the runs of every order 2, 4 and 6 above the default, "+2" = --orders 12:2,10:6,8:12,6, "+4" =
// 14:2,12:6,10:12,8, "+6" = 16:2,14:6,12:12,10, and --degree 99 --orders 6).
constexpr double BASEBYTES1 = 10e6, TERMBYTES1 = 0.95e3, BASEBYTESN = 20e6, TERMBYTESN = 1.2e3;
// Time on one thread of this machine kind: per pair of terms within the order that a product forms,
// per term written or read, and the start. Loose: the products keep being made faster.
constexpr double PAIRSECONDS = 0.55e-9, TERMSECONDS = 2.0e-7, STARTSECONDS = 0.01;
// On several threads: the start of the threads and the writer, and the share of the work that runs on
// them (measured idle on the +2, +4 and +6 runs).
constexpr double STARTSECONDSN = 0.07;
// The share of the pairs of two series of order N whose total power is within N, the terms of a
// series spread over the powers p = 0..N as (p + 1)^2.
double WITHINORDER(int N)
{
    double all = 0, within = 0;
    for (int p = 0; p <= N; ++p)
        for (int q = 0; q <= N; ++q) {
            const double w = (p + 1.0) * (p + 1.0) * (q + 1.0) * (q + 1.0);
            all += w;
            if (p + q <= N) within += w;
        }
    return within / all;
}
// The speed-up of the products on T threads: the share that runs on threads, measured on the larger runs.
constexpr double THREADSHARE = 0.9;

std::string HUMAN(double BYTES)
{
    char t[32];
    if (BYTES >= 1e9) std::snprintf(t, sizeof t, "%.1f GB", BYTES / 1e9);
    else if (BYTES >= 1e6) std::snprintf(t, sizeof t, "%.0f MB", BYTES / 1e6);
    else std::snprintf(t, sizeof t, "%.0f kB", BYTES / 1e3);
    return t;
}

std::string SECONDSTEXT(double S)
{
    char t[32];
    if (S < 100) std::snprintf(t, sizeof t, "%.2g s", S);
    else if (S < 6000) std::snprintf(t, sizeof t, "%.0f min", S / 60);
    else std::snprintf(t, sizeof t, "%.1f h", S / 3600);
    return t;
}

} // namespace

double MODELTERMS(const std::string &KIND, int N, int ORDER)
{
    const TSIZEROW r = ROWOF(ORDER);
    if (KIND == "pec" || (KIND == "puf" && N == 0)) {
        // 1/r' alone at degree 0: a series in e' whose terms grow as the square of the order.
        if (N == 0) return ORDER * ORDER / 4.0 + ORDER / 2.0 + 1;
        return r.PEC;
    }
    if (KIND == "pol") return N == 0 ? 1 : std::max(r.COSH, r.POLB * (N - r.POLD));
    return std::max(r.PUF1, r.PUFB * (N - r.PUFD));
}

namespace {

// The seconds on one thread that the model gives each file of a run, in the order the run writes them:
// pec 0..M, pol 0..M, puf 0..M; with the terms of each kind and the largest series.
struct TSTEPS {
    std::vector<double> PEC, POL, PUF;  // seconds of each file's work
    double PECTERMS = 0, POLTERMS = 0, PUFTERMS = 0, MAXTERMS = 0;
};

TSTEPS RUNSTEPS(int M, const std::vector<TORDERITEM> &T)
{
    TSTEPS S;
    double prevpol = 1;
    // cos H is built at the order of degree 0, written as pol01 whatever the order of degree 1, and
    // serves every degree of the Legendre recurrence.
    const double cosh = MODELTERMS("pol", 1, ORDEROF(T, 0));
    for (int n = 0; n <= M; ++n) {
        const int N = ORDEROF(T, (uint8_t)n);
        const double pec = MODELTERMS("pec", n, N), pol = n == 1 ? cosh : MODELTERMS("pol", n, N),
                     puf = MODELTERMS("puf", n, N);
        S.PECTERMS += pec;
        S.POLTERMS += pol;
        S.PUFTERMS += puf;
        S.MAXTERMS = std::max({S.MAXTERMS, pec, pol, puf});
        // Every file is written once, and pol, pec read back once. The product stage forms pol x pec,
        // the Legendre stage cos H x P_(n-1).
        const double share = WITHINORDER(N);
        const double legendre = n >= 2 ? cosh * prevpol * share : 0;
        S.PEC.push_back(2 * pec * TERMSECONDS);
        S.POL.push_back(2 * pol * TERMSECONDS + legendre * PAIRSECONDS);
        S.PUF.push_back(puf * TERMSECONDS + pol * pec * share * PAIRSECONDS);
        prevpol = pol;
    }
    // A run of degree 0 writes pol01 too.
    if (M == 0) S.POLTERMS += cosh;
    return S;
}

} // namespace

TRUNSIZE RUNSIZE(int M, const std::vector<TORDERITEM> &T, int THREADS)
{
    TRUNSIZE S;
    S.THREADS = std::max(THREADS, 1);
    const TSTEPS st = RUNSTEPS(M, T);
    S.PEC = st.PECTERMS;
    S.POL = st.POLTERMS;
    S.PUF = st.PUFTERMS;
    S.MAXTERMS = st.MAXTERMS;
    const double terms = S.PEC + S.POL + S.PUF;
    S.DISKBYTES = terms * LINEBYTES + 3 * (M + 1) * HEADBYTES;
    S.PEAKBYTES = S.THREADS > 1 ? BASEBYTESN + S.MAXTERMS * TERMBYTESN : BASEBYTES1 + S.MAXTERMS * TERMBYTES1;
    double work = 0;
    for (const std::vector<double> *v : {&st.PEC, &st.POL, &st.PUF})
        for (double x : *v) work += x;
    S.SECONDS1 = STARTSECONDS + work;
    auto on = [&](int T) { return T > 1 ? STARTSECONDSN + work * (THREADSHARE / T + (1 - THREADSHARE)) : S.SECONDS1; };
    S.SECONDSN = on(S.THREADS);
    return S;
}

double RUNSHARE(int M, const std::vector<TORDERITEM> &T, const std::string &KIND, int N)
{
    const TSTEPS st = RUNSTEPS(M, T);
    double done = 0, all = 0;
    const std::vector<double> *stages[] = {&st.PEC, &st.POL, &st.PUF};
    const int at = KIND == "pec" ? 0 : KIND == "pol" ? 1 : 2;
    for (int k = 0; k < 3; ++k)
        for (int n = 0; n <= M; ++n) {
            all += (*stages[k])[n];
            if (k < at || (k == at && n <= N)) done += (*stages[k])[n];
        }
    return all > 0 ? done / all : 1;
}

std::string DRYRUNTEXT(const TRUNSIZE &S, int M, const std::vector<TORDERITEM> &T, const std::string &CUT)
{
    char b[512];
    std::string t = "disturb --dry-run: degree " + std::to_string(M) + ", orders " + ORDERSTEXT(T) + ", cut " + CUT +
                    ": estimates of a model fitted to measured runs (at the cut 1e-9; a smaller cut keeps more "
                    "terms)\n";
    std::snprintf(b, sizeof b, "  terms       pec %.3g, pol %.3g, puf %.3g (the largest series %.3g)\n", S.PEC, S.POL,
                  S.PUF, S.MAXTERMS);
    t += b;
    t += "  memory      " + HUMAN(S.PEAKBYTES) + " at the peak\n";
    t += "  disk        " + HUMAN(S.DISKBYTES) + " of series files\n";
    t += "  time        ";
    // The model's times are those of the machine it was fitted on: said so, whatever machine this is.
    if (S.THREADS != 1) t += SECONDSTEXT(S.SECONDSN) + " on " + std::to_string(S.THREADS) + " threads, ";
    t += SECONDSTEXT(S.SECONDS1) + " on one (as on the 15-core machine the model was fitted on; loosely)\n";
    t += "nothing written\n";
    return t;
}

double FREEDISK(const std::string &DIR)
{
    // The folder, or the nearest one above it that exists (the run makes the folder there).
    std::string d = DIR.empty() ? "." : DIR;
    struct stat st;
    while (stat(d.c_str(), &st) != 0 && d != "." && d != "/") {
        const size_t slash = d.find_last_of('/');
        d = slash == std::string::npos ? "." : slash == 0 ? "/" : d.substr(0, slash);
    }
    struct statvfs v;
    if (statvfs(d.c_str(), &v) != 0) return -1;
    return (double)v.f_bavail * (double)v.f_frsize;
}

double FREEMEMORY()
{
    double avail = -1;
    std::ifstream in("/proc/meminfo");
    std::string key;
    double kb = 0;
    std::string unit;
    while (in >> key >> kb >> unit)
        if (key == "MemAvailable:") {
            avail = kb * 1024;
            break;
        }
    struct rlimit r;
    if (getrlimit(RLIMIT_AS, &r) == 0 && r.rlim_cur != RLIM_INFINITY) {
        const double lim = (double)r.rlim_cur;
        avail = avail < 0 ? lim : std::min(avail, lim);
    }
    return avail;
}

bool BOORUNFITSMACHINE(const TRUNSIZE &S, double DISK, double MEMORY, std::string &WHY)
{
    if (S.DISKBYTES <= CHECKDISK && S.PEAKBYTES <= CHECKMEMORY) return true;
    std::string t;
    if (DISK >= 0 && S.DISKBYTES > DISK)
        t = "needs about " + HUMAN(S.DISKBYTES) + " of disk, the folder has " + HUMAN(DISK) + " free";
    if (MEMORY >= 0 && S.PEAKBYTES > MEMORY)
        t += (t.empty() ? "needs about " : "; and about ") + HUMAN(S.PEAKBYTES) + " of memory, " + HUMAN(MEMORY) +
             " is available (the smaller of MemAvailable and the address-space limit)";
    if (t.empty()) return true;
    WHY = "the run is estimated too large for this machine: it " + t +
          " (disturb --dry-run shows the estimate; --force runs it anyway)";
    return false;
}
