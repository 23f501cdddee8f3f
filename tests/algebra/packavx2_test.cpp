// The four-pair walk against the portable one: whole runs with the pairs formed one at a time, as
// where the processor lacks AVX2, write the program's files bit for bit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "algebra/UnRowMul.h"
#include "algebra/packmul.h"
#include "algebra/producthooks.h"
#include "run/uninproc.h"
#include "options/unoption.h"
#include "runtime/unhost.h"
#include "store/unrowpow.h"
#include "testsupport.h"

namespace fs = std::filesystem;

TEST(PORTABLEWALK, RunsWithoutTheFourPairWalkWriteTheProgramsFiles)
{
    // The program takes the four-pair walk where the processor has AVX2 (as this one should); the
    // same runs in process with it switched off, on one thread and on three (the products divided by
    // slice and spread), and the run without options on the plain index path as well.
    EXPECT_EQ(WIDEWALK, __builtin_cpu_supports("avx2") != 0) << "the walk the processor allows";
    const struct {
        const char *what, *args;
        int degree;
        const char *orders;  // nullptr: the default table
        bool index;  // the index path too (quick enough)
    } runs[] = {
        {"the run without options", "", 27, nullptr, true},
        {"degree 99 at order 4: wide lanes", "--degree 99 --orders 4", 99, "4", false},
    };
    TPRODUCTHOOKS hooks;
    for (const auto &r : runs) {
        SCOPED_TRACE(r.what);
        SCRATCHDIR scratch;
        std::string out, err;
        ASSERT_EQ(RUNCOMMAND(std::string(DISTURBEXE()) + " " + r.args + " --out prog", out, err), 0) << err;
        const std::vector<std::string> want = SERIESBODIES("prog");
        ASSERT_FALSE(want.empty());
        TRUNCHOICE c;
        c.DEGREE = r.degree;
        if (r.orders != nullptr) {
            ASSERT_TRUE(PARSEORDERS(r.orders, c.ORDERS, err)) << err;
        }
        std::string why;
        ASSERT_TRUE(BOORUNCHOICE(c, why)) << why;
        const struct {
            const char *what;
            bool index;
            int threads;
        } paths[] = {{"one pair at a time, 1 thread", false, 1},
                     {"one pair at a time, 3 threads", false, 3},
                     {"index path", true, 1}};
        for (const auto &p : paths) {
            if (p.index && !r.index) continue;
            SCOPED_TRACE(p.what);
            WIDEWALK = false;
            INDEXPRODUCT = p.index;
            c.THREADS = p.threads;
            c.FOLDER = "walk";
            fs::create_directory(c.FOLDER);
            HOSTDO([&] { RUNINPROCESS(c); });
            EXPECT_EQ(SERIESBODIES(c.FOLDER), want);
            fs::remove_all(c.FOLDER);
        }
    }
}
