// The program entry of disturb-collect (collect/main.cpp) through the built executable: its output on
// the default run, --verify, and one line with status 2 for every bad argument and bad folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sys/wait.h>
#include <filesystem>
#include <functional>

#include "collect/uncolout.h"
#include "collectsupport.h"
#include "hostilefiles.h"
#include "record/unrunrec.h"

namespace {

// Both streams are kept apart, because a refusal must leave standard output empty while its
// message is on standard error.
struct TRESULT {
    int STATUS;
    std::string OUT, ERR;
};

// The arguments go into a shell command as they stand, so a caller must quote whatever the shell
// would split. The executable path is quoted here.
TRESULT COLLECT(const std::string &args)
{
    TRESULT r;
    r.STATUS = RUNCOMMAND(std::string("'") + COLLECTEXE() + "' " + args, r.OUT, r.ERR);
    return r;
}

// Single quotes keep spaces and backslashes literal; the path itself must hold no single quote,
// which would end the quoting.
std::string Q(const std::string &path)
{
    return "'" + path + "'";
}

} // namespace

TEST(DisturbCollect, DefaultRunTableCsvAndJsonAreTheLibrarysTexts)
{
    const std::string &dir = DEFAULTRUN();
    ASSERT_FALSE(dir.empty()) << "the default run failed";
    TCOLRUN R;
    COLLECTRUN(dir, R);
    TCOLRUN G;
    // Both runs are needed: the default output is compared with G, in sigma, and the output under
    // --sin with R, in s.
    SIGMARUN(R, G);
    TCOLSELECT S;
    // In sigma = sin(I/2) by default, the variable of the classical tables; --sigma says the same.
    TRESULT t = COLLECT(Q(dir));
    EXPECT_EQ(t.STATUS, 0) << t.ERR;
    // The run without arguments writes no record: the one line that says what is assumed.
    EXPECT_EQ(t.ERR, "disturb-collect: " + NORUNRECTEXT(false, false) + "\n");
    EXPECT_EQ(t.OUT, TABLETEXT(G, S));
    EXPECT_EQ(t.OUT.rfind("disturb-collect: a'/Delta in the classical angles", 0), 0u);
    EXPECT_EQ(COLLECT("--sigma " + Q(dir)).OUT, t.OUT);

    // From here S mirrors the options of the next two commands. 0.5 is exact in binary, so the
    // parsed alpha equals this literal and the texts can be compared byte for byte.
    S.HASALPHA = true;
    S.ALPHA = 0.5L;
    S.SECULAR = true;
    t = COLLECT("--csv --alpha 0.5 --secular --sin " + Q(dir));
    EXPECT_EQ(t.STATUS, 0) << t.ERR;
    EXPECT_EQ(t.OUT, CSVTEXT(R, S));
    t = COLLECT("--csv --alpha 0.5 --secular " + Q(dir));
    EXPECT_EQ(t.STATUS, 0) << t.ERR;
    EXPECT_EQ(t.OUT, CSVTEXT(G, S));

    TCOLSELECT A;
    // A fresh selection: alpha and the secular flag set in S must not carry over to a command
    // without these options.
    A.HASARG = true;
    // The command gives -2 1 0 1 0 0; with the first multiplier that is not zero made positive,
    // all signs flip and it becomes this argument.
    const int16_t arg[6] = {2, -1, 0, -1, 0, 0};
    std::copy(arg, arg + 6, A.ARG);
    A.MAXPOWER = 3;
    t = COLLECT("--json --sigma --argument '-2 1 0 1 0 0' --max-power 3 " + Q(dir));
    EXPECT_EQ(t.STATUS, 0) << t.ERR;
    EXPECT_EQ(t.OUT, JSONTEXT(G, A));
    EXPECT_NE(t.OUT.find("\"multipliers\": [2, -1, 0, -1, 0, 0]"), std::string::npos);
}

TEST(DisturbCollect, VerifyPassesOnTheDefaultRunAndFailsOnAnother)
{
    const std::string &dir = DEFAULTRUN();
    ASSERT_FALSE(dir.empty()) << "the default run failed";
    TRESULT t = COLLECT("--verify " + Q(dir));
    EXPECT_EQ(t.STATUS, 0) << t.OUT << t.ERR;
    EXPECT_NE(t.OUT.find("\nall classical families agree\n"), std::string::npos) << t.OUT;
    // The newline before each name requires it at the start of a line, and the blank after "first
    // order in e " keeps that entry from matching the line for e'.
    for (const char *c : {"zeroth order", "first order in e ", "first order in e'", "second order secular",
                          "inclination secular", "inclination, 2 Omega"})
        EXPECT_NE(t.OUT.find(std::string("\n") + c), std::string::npos) << c;

    // The hand-made run is not the expansion: its families differ, status 1, each one named.
    TEMPFOLDER F;
    // The constant family of this run has 0.125 at degree 2, where the classical series 1 +
    // alpha^2/4 + ... has 0.25: the difference looked for below.
    WRITEHANDRUN(F.PATH, HANDRUN());
    t = COLLECT("--verify " + Q(F.PATH));
    // Status 1 means that the run was read and disagrees; input that is refused gives 2.
    EXPECT_EQ(t.STATUS, 1);
    EXPECT_NE(t.OUT.find("\nsome classical families DIFFER\n"), std::string::npos) << t.OUT;
    EXPECT_NE(t.OUT.find("  differs: 1, alpha^2: collected 1.25000000000000000e-01, classical 2.5"), std::string::npos)
        << t.OUT;
}

TEST(DisturbCollect, HelpAndVersion)
{
    TRESULT t = COLLECT("--help");
    EXPECT_EQ(t.STATUS, 0);
    EXPECT_EQ(t.OUT.rfind("usage: disturb-collect ", 0), 0u);
    EXPECT_NE(t.OUT.find("Exit status"), std::string::npos);
    t = COLLECT("--version");
    EXPECT_EQ(t.STATUS, 0);
    // The blank after the name tells the version line from a message, which has a colon there.
    EXPECT_EQ(t.OUT.rfind("disturb-collect ", 0), 0u);
}

// Each bad argument or folder: status 2, nothing on standard output, one line on standard error.
TEST(DisturbCollect, BadInputGivesOneLineAndStatusTwo)
{
    TEMPFOLDER F;
    const std::string good = F.PATH + "/good", gap = F.PATH + "/gap", other = F.PATH + "/other",
                      bad = F.PATH + "/malformed", empty = F.PATH + "/empty";
    for (const std::string &d : {good, gap, other, bad, empty}) std::filesystem::create_directory(d);
    // The four folders start out identical and "empty" stays without files, so each folder spoilt
    // below has one fault of its own.
    for (const std::string &d : {good, gap, other, bad}) WRITEHANDRUN(d, HANDRUN());
    std::filesystem::remove(gap + "/puf01.txt");
    {
        std::string t = READALL(other + "/puf00.txt");
        // Dates are day.month.year, so puf00.txt now claims to be later than puf01.txt, which is
        // the file the message then names. The new date has the same 10 characters, so the columns
        // of the line stay put.
        t.replace(t.find("21.12.2024"), 10, "01.01.2025");
        WRITEALL(other + "/puf00.txt", t);
        t = READALL(bad + "/puf02.txt");
        // Again as long as the text it replaces: only the number is unreadable, not the layout of
        // the row.
        t.replace(t.find("e-01"), 4, "e-0x");
        WRITEALL(bad + "/puf02.txt", t);
    }
    const struct {
        // ARGS goes to the shell unchanged, hence the quotes inside the cases; MESSAGE need only
        // occur somewhere in the error text.
        std::string ARGS, MESSAGE;
    } cases[] = {
        {Q(empty), "no puf files"},
        {Q(gap), "puf01.txt is missing"},
        {Q(other), "puf01.txt line 1: written 21.12.2024  01h58m07s, before puf00.txt"},
        {Q(bad), "puf02.txt line 4: amplitude"},
        {Q(F.PATH + "/none"), "cannot read the folder"},
        {"--alpha 1 " + Q(good), "--alpha: alpha = a/a' must be a number with 0 < alpha < 1, not '1'"},
        {"--alpha 0 " + Q(good), "--alpha:"},
        {"--alpha 0.5x " + Q(good), "--alpha:"},
        {"--alpha", "--alpha needs a value"},
        {"--argument '1 2 3' " + Q(good), "--argument: six multipliers"},
        {"--argument '2 -1 0 -1 0 x' " + Q(good), "--argument: multiplier 'x'"},
        {"--max-power -1 " + Q(good), "--max-power:"},
        {"--bogus " + Q(good), "unknown argument '--bogus'"},
        {"", "no folder given"},
        {Q(good) + " " + Q(good), "one folder only"},
        {"--csv --json " + Q(good), "--csv and --json exclude each other"},
        {"--verify --sigma " + Q(good), "--verify takes the folder only"},
        {"--verify --sin " + Q(good), "--verify takes the folder only"},
        {"--sigma --sin " + Q(good), "--sigma and --sin exclude each other"},
    };
    for (const auto &c : cases) {
        TRESULT t = COLLECT(c.ARGS);
        EXPECT_EQ(t.STATUS, 2) << c.ARGS << ": " << t.ERR;
        EXPECT_EQ(t.OUT, "") << c.ARGS;
        EXPECT_EQ(t.ERR.rfind("disturb-collect: ", 0), 0u) << c.ARGS << ": " << t.ERR;
        EXPECT_NE(t.ERR.find(c.MESSAGE), std::string::npos) << c.ARGS << ": " << t.ERR;
        const std::string note = "disturb-collect: " + NORUNRECTEXT(false, false) + "\n";
        // The notice about the missing record may come before the fault or not at all, depending
        // on the case. It is cut off only where the text begins with it, and one line must remain.
        const std::string fault = t.ERR.rfind(note, 0) == 0 ? t.ERR.substr(note.size()) : t.ERR;
        EXPECT_EQ(std::count(fault.begin(), fault.end(), '\n'), 1) << c.ARGS << ": " << t.ERR;
    }
    // The control: the same folder without a bad option is accepted, so the refusals above came
    // from the arguments.
    TRESULT t = COLLECT(Q(good));
    EXPECT_EQ(t.STATUS, 0) << t.ERR;
}

// Output that cannot be written is a fault: one line, status 1.
TEST(DisturbCollect, FailedWriteIsAFault)
{
    // Every write to /dev/full fails for want of space; systems without this device skip the test.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TEMPFOLDER F;
    WRITEHANDRUN(F.PATH, HANDRUN());
    // COLLECT captures standard output, so the shell is called directly here to send it to the
    // device. Standard error goes to a file that is read back below.
    int rc = std::system((std::string("'") + COLLECTEXE() + "' " + Q(F.PATH) + " >/dev/full 2>" + F.PATH + "/err").c_str());
    // The result is a wait status: WEXITSTATUS has a meaning only if the process ended by itself
    // and not by a signal.
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 1);
    EXPECT_EQ(READALL(F.PATH + "/err"), "disturb-collect: " + NORUNRECTEXT(false, false) +
                                            "\ndisturb-collect: output: cannot write standard output\n");
}

// The table of hostile files shared with the reader and the checker: the collector refuses each with
// status 2 and one line, before it writes any family.
TEST(DisturbCollect, HostileFilesAreRefused)
{
    ASSERT_FALSE(HOSTILERUN().empty());
    TEMPFOLDER scratch;
    int i = 0;
    for (const THOSTILE &c : HOSTILEFILES()) {
        SCOPED_TRACE(c.WHAT);
        // A new folder for each case, so that no file of an earlier case is left in it.
        const std::string dir = scratch.PATH + "/hostile" + std::to_string(i++);
        HOSTILECOPY(dir, c);
        const TRESULT r = COLLECT(Q(dir));
        EXPECT_EQ(r.STATUS, 2);
        // A case with an empty READER text is checked against its TOOLS text instead.
        EXPECT_NE(r.ERR.find(*c.READER != '\0' ? c.READER : c.TOOLS), std::string::npos) << r.ERR;
        EXPECT_NE(r.ERR.find("puf05.txt"), std::string::npos) << r.ERR;
        // One line for the fault, after the notice that the folder has no record.
        std::string fault = r.ERR;
        // This literal must match the printed notice exactly. If it does not, the notice stays in
        // the text and the count below is 2.
        const std::string notice = "disturb-collect: no run record: assuming the default orders and cut\n";
        if (fault.rfind(notice, 0) == 0) fault.erase(0, notice.size());
        EXPECT_EQ(std::count(fault.begin(), fault.end(), '\n'), 1) << r.ERR;
        EXPECT_EQ(r.OUT, "");
    }
}
