// The sequence of a run: the steps the program adds come in their places between the sequence's own,
// the record only where asked for, and a folder held by another run touched not at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "options/unoption.h"
#include "run/unrunseq.h"
#include "runtime/unexits.h"
#include "testsupport.h"
#include "text/unheld.h"

namespace fs = std::filesystem;

namespace {

// What the steps saw, one line a step, written by the child at its end.
std::string SEEN;

std::string FILESNOW()
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator("f")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string t;
    for (const std::string &n : names) t += " " + n;
    return t;
}

void SAWREMOVED(const TRUNCHOICE &C)
{
    std::vector<std::string> r = C.REMOVED;
    std::sort(r.begin(), r.end());
    SEEN += "removed";
    for (const std::string &n : r) SEEN += " " + n;
    SEEN += ";" + FILESNOW() + "\n";
}
void SAWSTARTING() { SEEN += "starting;" + FILESNOW() + "\n"; }
void SAWENDED() { SEEN += "ended;" + FILESNOW() + "\n"; }

// A degree-2 run at order 4 into the folder f, which holds the files of an earlier run of degree 3.
TRUNCHOICE SMALLRUN()
{
    TRUNCHOICE c;
    c.DEGREE = 2;
    c.ORDERS = {{4, 255}};
    c.FOLDER = "f";
    c.THREADS = 1;
    fs::create_directory("f");
    for (const char *n : {"pec03.txt", "pol03.txt", "puf03.txt", "disturb-run.json", "notes.txt"})
        WRITEALL(std::string("f/") + n, "x\n");
    return c;
}

TEST(RUNSEQUENCE, TheProgramsStepsComeInTheirPlaces)
{
    SCRATCHDIR scratch;
    const std::string stale = "removed disturb-run.json pec03.txt pol03.txt puf03.txt; notes.txt\n";
    const std::string files =
        " notes.txt pec00.txt pec01.txt pec02.txt pol00.txt pol01.txt pol02.txt puf00.txt puf01.txt puf02.txt";
    const struct {
        const char *NAME;
        bool RECORD, STEPS;
        std::string SEEN;
    } cases[] = {
        {"the host's way", true, false, "after;" + std::string(" disturb-run.json") + files + "\n"},
        {"the program's steps and a record", true, true,
         stale + "starting; notes.txt\nended;" + files + "\nafter; disturb-run.json" + files + "\n"},
        {"the program's steps, no record", false, true,
         stale + "starting; notes.txt\nended;" + files + "\nafter;" + files + "\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.NAME);
        std::string out, err;
        EXPECT_EQ(RUNCHILD(
                      [&] {
                          FRESHSTORE();
                          TRUNCHOICE run = SMALLRUN();
                          TRUNWAY way;
                          way.RECORD = c.RECORD;
                          if (c.STEPS) {
                              way.REMOVED = SAWREMOVED;
                              way.STARTING = SAWSTARTING;
                              way.ENDED = SAWENDED;
                          }
                          RUNSEQUENCE(run, way, std::time(nullptr));
                          SEEN += "after;" + FILESNOW() + "\n";
                          std::fputs(SEEN.c_str(), stdout);
                      },
                      out, err),
                  EXITDONE)
            << err;
        EXPECT_EQ(out, c.SEEN);
        EXPECT_EQ(err, "");
        fs::remove_all("f");
    }
}

// A folder that another run holds: the program's refusal, or the fault of the run inside a host,
// before any file is removed or written.
void SAYBUSY(const std::string &WHY)
{
    std::fputs(("busy: " + WHY + "\n").c_str(), stdout);
    std::fflush(stdout);
    _exit(EXITBADARGS);
}

TEST(RUNSEQUENCE, AFolderHeldByAnotherRunIsTouchedNotAtAll)
{
    SCRATCHDIR scratch;
    const std::string why = "the folder 'f' is in use by another run or a tool reading it";
    const struct {
        const char *NAME;
        void (*INUSE)(const std::string &);
        int STATUS;
        std::string OUT, ERR;
    } cases[] = {
        {"the program's refusal", SAYBUSY, EXITBADARGS, "busy: " + why + "\n", ""},
        {"the host's fault", nullptr, EXITFAULT, "", "disturb: RUNINPROCESS: " + why + "\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.NAME);
        std::string out, err, before;
        EXPECT_EQ(RUNCHILD(
                      [&] {
                          FRESHSTORE();
                          TRUNCHOICE run = SMALLRUN();
                          std::string held;
                          if (LOCKFOLDER("f", held) != 0) _exit(90);
                          TRUNWAY way;
                          way.INUSE = c.INUSE;
                          way.REMOVED = SAWREMOVED;
                          RUNSEQUENCE(run, way, std::time(nullptr));
                      },
                      out, err),
                  c.STATUS);
        EXPECT_EQ(out, c.OUT);
        EXPECT_EQ(err, c.ERR);
        EXPECT_EQ(FILESNOW(), " disturb-run.json notes.txt pec03.txt pol03.txt puf03.txt");
        fs::remove_all("f");
    }
}

} // namespace
