// The program as users meet it: --help, --version and unknown arguments touch no file.
#include <gtest/gtest.h>

#include <filesystem>

#include "testsupport.h"

namespace {

bool FOLDEREMPTY(const std::string &path)
{
    return std::filesystem::is_empty(path);
}

} // namespace

TEST(ProgramArguments, HelpVersionAndUnknownArgumentsWriteNoFile)
{
    const struct { const char *args; int status; const char *out, *err; } cases[] = {
        {"--help", 0, "writes into the current folder, replacing files of these names", ""},
        {"--version", 0, "disturb 1.0.0\n", ""},
        {"--frobnicate", 2, "", "disturb: unknown argument '--frobnicate'\nusage: disturb [--help | --version]\n"},
        {"out", 2, "", "disturb: unknown argument 'out'\n"},
        {"--help extra", 2, "", "disturb: unknown argument 'extra'\n"},
    };
    for (const auto &c : cases) {
        SCRATCHDIR dir;
        std::string out, err;
        int status = RUNCOMMAND(std::string(DISTURBEXE()) + " " + c.args, out, err);
        EXPECT_EQ(status, c.status) << c.args;
        if (*c.out) {
            EXPECT_NE(out.find(c.out), std::string::npos) << c.args << ": " << out;
        } else {
            EXPECT_EQ(out, "") << c.args;
        }
        EXPECT_EQ(err.substr(0, std::string(c.err).size()), c.err) << c.args;
        EXPECT_TRUE(FOLDEREMPTY(dir.PATH)) << c.args;
    }
}

TEST(ProgramArguments, HelpNamesTheFilesAndTheExitStatuses)
{
    std::string out, err;
    ASSERT_EQ(RUNCOMMAND(std::string(DISTURBEXE()) + " --help", out, err), 0);
    for (const char *s : {"pec00.txt", "pol27.txt", "puf00.txt", "Exit status: 0", "1 when a fault", "2 for an unknown argument"})
        EXPECT_NE(out.find(s), std::string::npos) << s;
}

TEST(ProgramArguments, HelpOnAFullConsoleFails)
{
    std::string out, err;
    int status = RUNCOMMAND("{ " + std::string(DISTURBEXE()) + " --help >/dev/full; }", out, err);
    EXPECT_EQ(status, 1);
    EXPECT_NE(err.find("disturb: console: cannot write standard output: No space left on device"), std::string::npos) << err;
}
