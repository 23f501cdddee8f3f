// Shared test fixtures.
#include "testsupport.h"

#include "store/unallcon.h"
#include "store/unrowpow.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "store/unallvar.h"
#include "store/ungetmem.h"
#include "store/unrowini.h"
#include "text/ungetida.h"
#include "runtime/unthreads.h"

// The tests run on the threads they ask for, whatever the machine's load: ctest runs them side by
// side, and the paths of several threads must be taken however busy the machine is. (The load watch
// has tests of its own, which switch it on.)
[[maybe_unused]] static const bool THREADSASASKED = (WATCHLOAD = false, true);

// A null ROWONE.P stands for a store not yet allocated, so later calls keep the buffers and only
// reset the shared limits and series, which a previous test may have changed.
void FRESHSTORE()
{
    if (ROWONE.P == nullptr) GETROWMEM();
    RECNULLO();
    ORDERTABLE = DEFAULTORDERS;
    RUNCUT = DEFAULTAMPLIM;
    AMPLIM = DEFAULTAMPLIM;
    MAXSUM = 10;
    ROWNULLO();
}

static void FIXEDTIME(std::tm &T)
{
    T = std::tm{};
    T.tm_mday = 21;
    // Months count from 0, so 11 is December; years count from 1900, so tm_year becomes 124.
    T.tm_mon = 11;
    T.tm_year = 2024 - 1900;
    T.tm_hour = 1;
    T.tm_min = 58;
    T.tm_sec = 7;
}

void FIXCLOCK()
{
    // The hook is global and outlasts the test, so each call needs a RESTORECLOCK.
    READLOCALTIME = FIXEDTIME;
}

void RESTORECLOCK()
{
    READLOCALTIME = SYSTEMLOCALTIME;
}

// The current folder belongs to the whole process, so nested instances must end in reverse order.
// mkdtemp replaces the X's in place, which is why it gets the string's own writable buffer.
SCRATCHDIR::SCRATCHDIR()
{
    OLD = std::filesystem::current_path().string();
    std::string tmpl = (std::filesystem::temp_directory_path() / "disturb-test-XXXXXX").string();
    char *p = mkdtemp(tmpl.data());
    if (p == nullptr) std::abort();
    PATH = p;
    std::filesystem::current_path(PATH);
}

SCRATCHDIR::~SCRATCHDIR()
{
    // Leave the folder before deleting it; the error_code overload keeps a failed removal from
    // throwing out of the destructor.
    std::filesystem::current_path(OLD);
    std::error_code ec;
    std::filesystem::remove_all(PATH, ec);
}

std::string READALL(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

std::vector<std::string> USERDOCUMENTS()
{
    std::vector<std::string> pages;
    std::error_code ec;
    for (const auto &e : std::filesystem::directory_iterator(DISTURB_SOURCE_DIR "/docs", ec))
        if (e.path().extension() == ".md") pages.push_back("docs/" + e.path().filename().string());
    // Directory order is unspecified, hence the sort; README.md goes in afterwards so that it
    // stays first.
    std::sort(pages.begin(), pages.end());
    pages.insert(pages.begin(), "README.md");
    return pages;
}

std::string USERDOCUMENTSTEXT()
{
    std::string text;
    for (const std::string &d : USERDOCUMENTS()) text += READALL(std::string(DISTURB_SOURCE_DIR "/") + d) + "\n";
    return text;
}

std::vector<std::string> SERIESBODIES(const std::string &DIR)
{
    std::vector<std::string> names;
    for (const auto &e : std::filesystem::directory_iterator(DIR))
        if (e.path().extension() == ".txt") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> out;
    for (const std::string &n : names) {
        const std::string t = READALL(DIR + "/" + n);
        // Without a newline, find gives npos and npos + 1 wraps to 0, so the whole text is kept.
        out.push_back(n + "\n" + t.substr(t.find('\n') + 1));
    }
    return out;
}

void WRITEALL(const std::string &path, const std::string &text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
}

int RUNCOMMAND(const std::string &cmd, std::string &out, std::string &err)
{
    std::string o = (std::filesystem::temp_directory_path() / "disturb-cmd-XXXXXX").string();
    char *p = mkdtemp(o.data());
    if (p == nullptr) return -1;
    std::string dir = p;
    // The redirections bind to the last command of the line: with "a; b" only b's output would be
    // captured.
    int rc = std::system((cmd + " >" + dir + "/out 2>" + dir + "/err").c_str());
    out = READALL(dir + "/out");
    err = READALL(dir + "/err");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (rc == -1 || !WIFEXITED(rc)) return -1;
    return WEXITSTATUS(rc);
}

int RUNCHILD(const std::function<void()> &F, std::string &OUT, std::string &ERR, const std::string &OUTPATH)
{
    std::string o = (std::filesystem::temp_directory_path() / "disturb-child-XXXXXX").string();
    char *p = mkdtemp(o.data());
    if (p == nullptr) return -1;
    const std::string dir = p, out = OUTPATH.empty() ? dir + "/out" : OUTPATH;
    // Flush before the fork, or text still buffered here would be copied into the child and
    // written twice.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen((dir + "/err").c_str(), "w", stderr)) _exit(99);
        // Unbuffered, so that messages written before a crash still reach the file.
        setvbuf(stderr, nullptr, _IONBF, 0);
        F();
        std::fflush(stdout);
        // _exit skips the exit handlers and static destructors inherited from the test program,
        // and also stdio's flush, hence the explicit one above.
        _exit(0);
    }
    int st = 0;
    // After a failed fork pid is -1, which waitpid would take as any child, so the test on pid
    // comes first.
    const bool waited = pid > 0 && waitpid(pid, &st, 0) == pid;
    OUT = OUTPATH.empty() ? READALL(out) : "";
    ERR = READALL(dir + "/err");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (!waited || !WIFEXITED(st)) return -1;
    return WEXITSTATUS(st);
}

// Missing trailing values stay 0: a mec of {3, 1} sets the first two entries only. The lists may
// hold at most NUMSEL and MAXARG values, since the copy does not check, and each value must fit
// int8_t, -128 to 127.
TROWVAR TERM(long double amp, std::initializer_list<int> mec, std::initializer_list<int> mar, char fcs)
{
    TROWVAR t = RECNUL;
    t.NPA = t.NPB = 0;
    t.AMP = amp;
    for (int i = 0; i < NUMSEL; ++i) t.MEC.V[i] = 0;
    for (int i = 0; i < MAXARG; ++i) t.MAR.V[i] = 0;
    int i = 0;
    for (int v : mec) t.MEC.V[i++] = (int8_t)v;
    i = 0;
    for (int v : mar) t.MAR.V[i++] = (int8_t)v;
    t.FCS = fcs;
    return t;
}
