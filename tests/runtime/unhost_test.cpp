// The core inside a host process: every kind of fault comes back as an exception on the calling
// thread with its structure, the process's floating-point environment and handlers are as before the
// call, and runs after a fault give the bits of the program.
#include <gtest/gtest.h>

#include <cfenv>
#include <csignal>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "options/unoption.h"
#include "record/unrunrec.h"
#include "run/uninproc.h"
#include "runtime/unhost.h"
#include "runtime/unthreads.h"
#include "testsupport.h"

namespace fs = std::filesystem;

// A narrowing that does not fit: a fault at a place in the source (outside the anonymous namespace,
// whose name would be part of the routine's).
[[gnu::noinline]] static int8_t NARROWTOOFAR(long long v)
{
    return TOI8(v);
}

namespace {

volatile long double ZERO = 0.0L, ONE = 1.0L, SINK = 0;

void SENTINELFPE(int) {}
void SENTINELINT(int) {}
void NOMOREMEMORY() { throw std::bad_alloc(); }

void TASKFAULTS(void *CTX, int I)
{
    const int kind = *static_cast<const int *>(CTX);
    if (I != 2) return;
    if (kind == 1) FAULT("TASK", "task 2 failed");
    if (kind == 2) SINK = ONE / ZERO;
}

struct THOSTCASE {
    const char *NAME;
    void (*BODY)();
    const char *ROUTINE, *FILE;
    long LINE;
    const char *WHAT, *TEXT;
};

const THOSTCASE HOSTCASES[] = {
    {"a fault on the calling thread", [] { FAULT("ROUTINE", "what went wrong"); }, "ROUTINE", "", 0,
     "what went wrong", "disturb: ROUTINE: what went wrong"},
    {"a fault at a line of a file", [] { FAULTFILE("REATXTONE", "out/pol05.txt", 7, "amplitude \"1.5x\""); },
     "REATXTONE", "out/pol05.txt", 7, "amplitude \"1.5x\"", "disturb: REATXTONE: out/pol05.txt line 7: amplitude \"1.5x\""},
    {"a fault at a whole file", [] { FAULTFILE("WRTTXTONE", "puf05.txt", 0, "cannot write the file"); }, "WRTTXTONE",
     "puf05.txt", 0, "cannot write the file", "disturb: WRTTXTONE: puf05.txt: cannot write the file"},
    {"a narrowing", [] { SINK = NARROWTOOFAR(300); }, "NARROWTOOFAR", "", 0, "integer 300 does not fit int8", nullptr},
    {"a trapped division on the calling thread", [] { FAULTPLACE = "products"; SINK = ONE / ZERO; }, "products", "",
     0, "floating-point division by zero", "disturb: products: floating-point division by zero"},
    {"a fault in a task of the pool", [] { static const int k = 1; THREADCOUNT = 4; RUNTASKS(4, TASKFAULTS, (void *)&k); },
     "TASK", "", 0, "task 2 failed", "disturb: TASK: task 2 failed"},
    {"a trap in a task of the pool",
     [] { static const int k = 2; THREADCOUNT = 4; FAULTPLACE = "products"; RUNTASKS(4, TASKFAULTS, (void *)&k); },
     "products", "", 0, "floating-point division by zero", "disturb: products: floating-point division by zero"},
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // The sanitizers' allocators report a request this size themselves.
    {"a failed allocation", [] { FAULTPLACE = "products"; std::vector<char> v((size_t)1 << 62); SINK = v[1]; },
     "products", "", 0, "memory allocation failed", "disturb: products: memory allocation failed"},
#endif
    {"an interrupt", [] { std::raise(SIGINT); POLLSTOP(); }, "interrupt", "", 0, "interrupted",
     "disturb: interrupt: interrupted"},
};

// The process's state that a call must give back.
struct TPROCESSSTATE {
    TFPENV ENV;
    void (*FPE)(int), (*INT)(int), (*PIPE)(int);
    std::new_handler NEWHANDLER;
    TFAULTHANDLER HANDLER;
    int TRAPS;
    static TPROCESSSTATE NOW()
    {
        TPROCESSSTATE s;
        GETFPENV(s.ENV);
        struct sigaction a;
        sigaction(SIGFPE, nullptr, &a);
        s.FPE = a.sa_handler;
        sigaction(SIGINT, nullptr, &a);
        s.INT = a.sa_handler;
        sigaction(SIGPIPE, nullptr, &a);
        s.PIPE = a.sa_handler;
        s.NEWHANDLER = std::get_new_handler();
        s.HANDLER = FAULTHANDLER;
        s.TRAPS = fegetexcept();
        return s;
    }
};

void EXPECTSAME(const TPROCESSSTATE &A, const TPROCESSSTATE &B)
{
    EXPECT_EQ(A.ENV.X87, B.ENV.X87) << "x87 control word";
    EXPECT_EQ(A.ENV.MXCSR & ~0x3fu, B.ENV.MXCSR & ~0x3fu) << "MXCSR controls";
    EXPECT_EQ(A.TRAPS, B.TRAPS) << "enabled traps";
    EXPECT_EQ(A.FPE, B.FPE) << "SIGFPE handler";
    EXPECT_EQ(A.INT, B.INT) << "SIGINT handler";
    EXPECT_EQ(A.PIPE, B.PIPE) << "SIGPIPE handler";
    EXPECT_EQ(A.NEWHANDLER, B.NEWHANDLER) << "new-handler";
    EXPECT_EQ(A.HANDLER, B.HANDLER) << "fault handler";
}

// A host's own settings, unlike the run's: upward rounding, its own handlers.
struct THOSTSETTINGS {
    THOSTSETTINGS()
    {
        std::signal(SIGFPE, SENTINELFPE);
        std::signal(SIGINT, SENTINELINT);
        std::set_new_handler(NOMOREMEMORY);
        std::fesetround(FE_UPWARD);
    }
    ~THOSTSETTINGS()
    {
        std::fesetround(FE_TONEAREST);
        std::set_new_handler(nullptr);
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGFPE, SIG_DFL);
    }
};

TEST(HOSTCALL, EveryFaultIsAnExceptionWithItsPartsAndTheProcessIsAsBefore)
{
    THOSTSETTINGS host;
    for (const THOSTCASE &c : HOSTCASES) {
        SCOPED_TRACE(c.NAME);
        const TPROCESSSTATE before = TPROCESSSTATE::NOW();
        bool thrown = false;
        try {
            HOSTCALL([](void *CTX) { static_cast<const THOSTCASE *>(CTX)->BODY(); }, (void *)&c);
        } catch (const TFAULTERROR &e) {
            thrown = true;
            EXPECT_EQ(e.FAULT.PROGRAM, "disturb");
            EXPECT_EQ(e.FAULT.ROUTINE, c.ROUTINE);
            EXPECT_EQ(e.FAULT.FILE, c.FILE);
            EXPECT_EQ(e.FAULT.LINE, c.LINE);
            EXPECT_EQ(e.FAULT.WHAT, c.WHAT);
            if (c.TEXT != nullptr) {
                EXPECT_EQ(std::string(e.what()), c.TEXT);
                EXPECT_TRUE(e.FAULT.SOURCE.empty());
            } else {
                // A check in the source names its file and line.
                EXPECT_NE(e.FAULT.SOURCE.find("unhost_test.cpp"), std::string::npos) << e.FAULT.SOURCE;
                EXPECT_GT(e.FAULT.SOURCELINE, 0u);
            }
            EXPECT_EQ(BOOINTERRUPT(e.FAULT), std::string(c.ROUTINE) == "interrupt");
        }
        EXPECT_TRUE(thrown);
        EXPECTSAME(TPROCESSSTATE::NOW(), before);
        EXPECT_EQ(std::fegetround(), FE_UPWARD);
        // The call after a fault runs, with the run's environment inside it.
        int traps = -1, round = -1;
        HOSTDO([&] {
            traps = fegetexcept();
            round = std::fegetround();
        });
        EXPECT_EQ(traps, FE_OVERFLOW | FE_DIVBYZERO | FE_INVALID);
        EXPECT_EQ(round, FE_TONEAREST);
    }
}

TEST(HOSTCALL, AnExceptionOfTheBodyPassesThroughAndRestoresTheProcess)
{
    THOSTSETTINGS host;
    const TPROCESSSTATE before = TPROCESSSTATE::NOW();
    EXPECT_THROW(HOSTDO([] { throw std::runtime_error("the host's own"); }), std::runtime_error);
    EXPECTSAME(TPROCESSSTATE::NOW(), before);
}

// Every series file of a folder, its first line (the clock stamp) left out; the record's files with
// their counts and the digests of their bodies.
std::vector<std::string> FILESOF(const std::string &dir)
{
    std::vector<std::string> out = SERIESBODIES(dir);
    TRUNREC rec;
    std::string why;
    EXPECT_TRUE(PARSERUNREC(READALL(dir + "/" + RUNRECNAME), rec, why)) << dir << ": " << why;
    for (const TRUNFILE &f : rec.FILES)
        out.push_back("record: " + f.NAME + " " + std::to_string(f.TERMS) + " " + f.SHA256BODY);
    out.push_back("record: " + rec.ORDERS + " " + rec.CUT + " " + std::to_string(rec.DEGREE));
    return out;
}

TEST(RUNINPROCESS, RunsAfterAFaultedRunGiveTheProgramsBits)
{
    SCRATCHDIR scratch;
    std::string o, e;
    ASSERT_EQ(RUNCOMMAND(std::string(DISTURBEXE()) + " --degree 5 --orders 8:2,6 --cut 1e-12 --out prog", o, e), 0) << e;
    TRUNCHOICE c;
    c.DEGREE = 5;
    ASSERT_TRUE(PARSEORDERS("8:2,6", c.ORDERS, e));
    ASSERT_TRUE(PARSECUT("1e-12", c.CUT, e));
    c.CUTTEXT = "1e-12";
    std::string why;
    ASSERT_TRUE(BOORUNCHOICE(c, why)) << why;
    for (int threads : {1, 3}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        c.THREADS = threads;
        // A run that stops halfway: a folder where a file of the Legendre stage should go.
        fs::create_directories("broken/pol03.txt");
        c.FOLDER = "broken";
        try {
            HOSTDO([&] { RUNINPROCESS(c); });
            ADD_FAILURE() << "the run into a blocked name did not fault";
        } catch (const TFAULTERROR &f) {
            EXPECT_EQ(f.FAULT.ROUTINE, "WRTTXTONE");
            EXPECT_EQ(f.FAULT.FILE, "broken/pol03.txt");
        }
        for (const char *dir : {"first", "second"}) {
            fs::create_directory(dir);
            c.FOLDER = dir;
            HOSTDO([&] { RUNINPROCESS(c); });
            EXPECT_EQ(FILESOF(dir), FILESOF("prog")) << dir;
            fs::remove_all(dir);
        }
        fs::remove_all("broken");
    }
}

TEST(RUNINPROCESS, RefusesWhatTheProgramRefuses)
{
    TRUNCHOICE c;
    std::string why;
    c.DEGREE = 99;
    c.ORDERS = {{30, 255}};
    EXPECT_FALSE(BOORUNCHOICE(c, why));
    EXPECT_NE(why.find("multipliers of degree 99 can reach 129"), std::string::npos) << why;
    c.DEGREE = 100;
    EXPECT_FALSE(BOORUNCHOICE(c, why));
    c.DEGREE = 27;
    c.ORDERS = DEFAULTORDERS;
    EXPECT_TRUE(BOORUNCHOICE(c, why)) << why;
}

} // namespace
