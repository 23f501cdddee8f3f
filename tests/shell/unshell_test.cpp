// The program shell: every program's bad arguments, --help and --version, output and faults, each
// in the program's own words and with its status.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "runtime/unexits.h"
#include "runtime/unfaults.h"
#include "shell/unshell.h"
#include "testsupport.h"

namespace {

const char USAGE[] = "usage: tool [--n N] [--eps X] DIR\n       tool --help";
const char HELP[] = "Does the work.\n\n  --n N  how many\n";
// The two kinds of program: the usage below a bad argument, console lines for --help (as disturb and
// disturb-check); the pointer to --help, output through PUT (as disturb-collect, -laplace, -secular).
const TPROGRAM BELOW = {"tool", "1.2", USAGE, HELP, true, true};
const TPROGRAM POINTER = {"tool", "1.2", USAGE, HELP, false, false};

volatile double TRAPZERO = 0, TRAPSINK = 1;

const std::vector<TOPTION> TABLE = {{"--n", true}, {"--eps", true}, {"--flag", false}};

// The program P started and its command line ARGS read, then the options --n (1..5, default 3) and
// --eps (0.5..2) read as the programs read them, and the numbers written.
void READANDSAY(const TPROGRAM &P, std::vector<std::string> ARGS)
{
    STARTPROGRAM(P);
    ARGS.insert(ARGS.begin(), "tool");
    std::vector<char *> argv;
    for (std::string &a : ARGS) argv.push_back(a.data());
    argv.push_back(nullptr);
    const TCMDLINE C = READARGS((int)ARGS.size(), argv.data(), TABLE);
    const long long n = WHOLEOPT(C, "--n", 1, 5, 3);
    const long double eps = OPTVALUE(C, "--eps") ? NUMBERARG("--eps", *OPTVALUE(C, "--eps"), 0.5L, 2) : 1;
    if (!C.OPERANDS.empty()) BADARG("unknown argument " + SHOWVALUE(C.OPERANDS[0]));
    PUT("n " + std::to_string(n) + " eps " + std::to_string((double)eps) + "\n");
}

// Every argument's outcome in both kinds of program: the status, standard output and standard error.
TEST(SHELL, ArgumentsHelpAndVersionInEachKindOfProgram)
{
    const std::string below = std::string("\n") + USAGE + "\n", pointer = " (tool --help shows the usage)\n";
    const std::string help = std::string(USAGE) + "\n\n" + HELP;
    std::string why;
    long long x;
    READWHOLE("9", 1, 5, x, why);
    const std::string ninewhy = why;
    const struct {
        const char *NAME;
        std::vector<std::string> ARGS;
        int STATUS;
        std::string OUT, ERRTEXT;  // ERRTEXT: standard error without the ending the program's kind adds
        bool BADARGUMENT;          // the error ends as a bad argument's
    } cases[] = {
        {"no option", {}, EXITDONE, "n 3 eps 1.000000\n", "", false},
        {"both options", {"--n", "5", "--eps=2"}, EXITDONE, "n 5 eps 2.000000\n", "", false},
        {"--help", {"--help"}, EXITDONE, help, "", false},
        {"-h", {"-h"}, EXITDONE, help, "", false},
        {"--version", {"--version"}, EXITDONE, "tool 1.2\n", "", false},
        {"an unknown option", {"--m", "1"}, EXITBADARGS, "", "tool: unknown argument '--m'", true},
        {"a whole number out of range", {"--n", "9"}, EXITBADARGS, "", "tool: --n: " + ninewhy, true},
        {"a decimal out of range", {"--eps", "3"}, EXITBADARGS, "", "tool: --eps: '3' is not in 0.5..2", true},
        {"not a decimal", {"--eps", "x"}, EXITBADARGS, "", "", true},
        {"an operand", {"dir"}, EXITBADARGS, "", "tool: unknown argument 'dir'", true},
    };
    for (const TPROGRAM *p : {&BELOW, &POINTER})
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.NAME) + (p->USAGEBELOW ? ", usage below" : ", pointer to --help"));
            std::string out, err;
            EXPECT_EQ(RUNCHILD([&] { READANDSAY(*p, c.ARGS); }, out, err), c.STATUS);
            EXPECT_EQ(out, c.OUT);
            if (!c.BADARGUMENT) {
                EXPECT_EQ(err, "");
                continue;
            }
            const std::string end = p->USAGEBELOW ? below : pointer;
            ASSERT_GE(err.size(), end.size()) << err;
            EXPECT_EQ(err.substr(err.size() - end.size()), end);
            // The diagnostic is one line; only the usage lines follow it.
            EXPECT_EQ(err.find('\n'), p->USAGEBELOW ? err.size() - end.size() : err.size() - 1) << err;
            if (!c.ERRTEXT.empty()) {
                EXPECT_EQ(err.substr(0, err.size() - end.size()), c.ERRTEXT);
            }
            EXPECT_EQ(err.rfind("tool: ", 0), 0u) << err;
        }
}

// A refusal, a note and the faults: one line each in the program's name, with the status of what it is
// (bad input 2, any other fault 1), whatever the kind of program.
TEST(SHELL, RefusalsNotesAndFaultsGiveTheirStatus)
{
    const struct {
        const char *NAME;
        void (*RUN)();
        int STATUS;
        const char *ERR;
    } cases[] = {
        {"a refusal", [] { REFUSE("'d' mixes runs"); }, EXITBADARGS, "tool: 'd' mixes runs\n"},
        {"a note, then the end", [] { SAY("removed 2 files"); }, EXITDONE, "tool: removed 2 files\n"},
        {"a fault of the work", [] { FAULT("ROUTINE", "what"); }, EXITFAULT, "tool: ROUTINE: what\n"},
        {"a fault of the input",
         [] {
             const INPUTFAULTS in;
             FAULTFILE("REATXTONE", "d/pec01.txt", 3, "bad");
         },
         EXITBADARGS, "tool: REATXTONE: d/pec01.txt line 3: bad\n"},
        {"a floating-point trap", [] { TRAPSINK = TRAPSINK / TRAPZERO; }, EXITFAULT, nullptr},
    };
    for (const TPROGRAM *p : {&BELOW, &POINTER})
        for (const auto &c : cases) {
            SCOPED_TRACE(c.NAME);
            std::string out, err;
            EXPECT_EQ(RUNCHILD(
                          [&] {
                              STARTPROGRAM(*p);
                              c.RUN();
                          },
                          out, err),
                      c.STATUS);
            EXPECT_EQ(out, "");
            if (c.ERR != nullptr) {
                EXPECT_EQ(err, c.ERR);
            } else {
                EXPECT_EQ(err.rfind("tool: ", 0), 0u) << err;
            }
            EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        }
}

// Standard output that cannot be written: a fault in the words of the way the program writes, never a
// silent end; each with status 1.
TEST(SHELL, OutputThatCannotBeWrittenIsAFault)
{
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    const std::string full = "cannot write standard output: No space left on device";
    const std::string output = "tool: output: cannot write standard output\n";
    const struct {
        const char *NAME;
        const TPROGRAM *P;
        void (*RUN)();
        std::string ERR;
    } cases[] = {
        {"PUT", &POINTER, [] { PUT("text\n"); }, output},
        {"--help through PUT", &POINTER, [] { READANDSAY(POINTER, {"--help"}); }, output},
        {"--help as console lines", &BELOW, [] { READANDSAY(BELOW, {"--help"}); }, "tool: console: " + full + "\n"},
        {"--version as console lines", &BELOW, [] { READANDSAY(BELOW, {"--version"}); },
         "tool: console: " + full + "\n"},
        {"printed lines at the end", &BELOW,
         [] {
             std::printf("a line\n");
             std::exit(CONSOLEDONE(EXITDONE));
         },
         "tool: console: " + full + "\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.NAME);
        std::string out, err;
        EXPECT_EQ(RUNCHILD(
                      [&] {
                          STARTPROGRAM(*c.P);
                          c.RUN();
                      },
                      out, err, "/dev/full"),
                  EXITFAULT);
        EXPECT_EQ(err, c.ERR);
    }
}

// The end of a program whose output was written keeps its status.
TEST(SHELL, ConsoleDoneKeepsTheStatusOfAWrittenOutput)
{
    for (int status : {EXITDONE, EXITFAULT, EXITBADARGS, EXITUNDECIDED}) {
        std::string out, err;
        EXPECT_EQ(RUNCHILD(
                      [&] {
                          STARTPROGRAM(BELOW);
                          std::printf("a line\n");
                          std::exit(CONSOLEDONE(status));
                      },
                      out, err),
                  status);
        EXPECT_EQ(out, "a line\n");
        EXPECT_EQ(err, "");
    }
}

// A closed standard output is a fault before anything is opened; a closed standard input or error is
// put on /dev/null, so that the next file opened does not take its descriptor.
TEST(SHELL, GuardStreamsKeepsFilesOffTheStandardDescriptors)
{
    std::string out, err;
    EXPECT_EQ(RUNCHILD(
                  [] {
                      STARTPROGRAM(BELOW);
                      close(1);
                      GUARDSTREAMS();
                  },
                  out, err),
              EXITFAULT);
    EXPECT_EQ(err, "tool: console: cannot write standard output: it is closed\n");
    for (int fd : {0, 2}) {
        SCOPED_TRACE(fd);
        EXPECT_EQ(RUNCHILD(
                      [fd] {
                          STARTPROGRAM(BELOW);
                          close(fd);
                          GUARDSTREAMS();
                          const int f = open("/dev/null", O_RDONLY);
                          std::printf("%d %d\n", f > 2, fcntl(fd, F_GETFD) != -1);
                      },
                      out, err),
                  EXITDONE);
        EXPECT_EQ(out, "1 1\n");
    }
}

} // namespace
