// The program disturb-laplace: its arguments, its outputs, the example of the notes (the 2:1 terms at
// alpha = 0.63), the comparison with a run, and its faults.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "runtime/unthreads.h"
#include "testsupport.h"

namespace {

// Runs disturb-laplace and returns the status that the tests compare with 0, 1 or 2. args goes
// into the command line unquoted, so one string can carry several options, and a path within it
// must bring its own quotes.
int LAPLACE(const std::string &args, std::string &out, std::string &err)
{
    return RUNCOMMAND(std::string("'") + DISTURB_LAPLACE_EXE + "' " + args, out, err);
}

// The same with standard output to the file FILE (a large output is not read back).
int LAPLACETO(const std::string &args, const std::string &FILE, std::string &err)
{
    std::string out;
    return RUNCOMMAND(std::string("{ '") + DISTURB_LAPLACE_EXE + "' " + args + " >'" + FILE + "'; }", out, err);
}

TEST(LAPLACEMAIN, BadArgumentsStopWithStatusTwo)
{
    struct {
        const char *ARGS, *SAYS;
    } const bad[] = {
        {"--max-power 19", "--max-power"},         {"--max-power x", "--max-power"},
        {"--part sideways", "--part"},             {"--alpha 1", "--alpha"},
        {"--alpha 0", "--alpha"},                  {"--alpha", "needs a value"},
        {"--jmax 3", "want --alpha"},              {"--csv --json", "exclude"},
        {"--verify-against /x --csv", "--verify-against takes"}, {"--bogus", "unknown argument"},
        {"--threads 0", "--threads"},              {"--alpha 0.5 --j x", "--j"},
        {"--max-power 3 --max-power 4", "given twice"}, {"--sin=1", "takes no value"},
        {"--jmax 3 --j 2 --alpha 0.5", "exclude"},    {"some-folder", "no operand"},
        {"--secular --alpha 0.5 --jmax 3", "--secular fixes j = 0"},
        {"--alpha 0.9999999 --j 3", "cannot end within 10^8 terms"},
    };
    for (const auto &b : bad) {
        std::string out, err;
        EXPECT_EQ(LAPLACE(b.ARGS, out, err), 2) << b.ARGS;
        EXPECT_NE(err.find(b.SAYS), std::string::npos) << b.ARGS << ": " << err;
        EXPECT_EQ(err.rfind("disturb-laplace: ", 0), 0u) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

// An unreadable folder gives status 2, like a bad argument. Status 1 is left to a comparison that
// finds differences and to output that fails.
TEST(LAPLACEMAIN, AFolderThatIsNoRunIsBadInput)
{
    std::string out, err;
    EXPECT_EQ(LAPLACE("--verify-against /nonexistent-folder-of-disturb-laplace", out, err), 2);
    EXPECT_NE(err.find("disturb-laplace: cannot read the folder '/nonexistent-folder-of-disturb-laplace'"), std::string::npos)
        << err;
}

TEST(LAPLACEMAIN, HelpAndVersion)
{
    std::string out, err;
    EXPECT_EQ(LAPLACE("--help", out, err), 0);
    EXPECT_NE(out.find("usage: disturb-laplace"), std::string::npos);
    EXPECT_EQ(LAPLACE("--version", out, err), 0);
    EXPECT_EQ(out.rfind("disturb-laplace ", 0), 0u);
}

TEST(LAPLACEMAIN, TheTwoToOneTermsAtAlpha063)
{
    // e' cos(2 lambda' - lambda - varpi'): direct 1.68850; with the inner body's indirect part added, 1.68850 - 2 alpha.
    // The outer body's R' adds -1/(2 alpha^2) instead.
    struct {
        // At alpha = 0.63 the inner part takes off 1.26 and gives 0.42850; the outer part takes
        // off 1 / 0.7938 = 1.25976 and gives 0.42874. The two differ by 0.00024 only, so the
        // tolerance of 5e-6 is what tells a swapped part from the right one.
        const char *PART;
        double VALUE;
    } const rows[] = {{"direct", 1.68850}, {"inner", 1.68850 - 2 * 0.63}, {"outer", 1.68850 - 1 / (2 * 0.63 * 0.63)}};
    for (const auto &r : rows) {
        std::string out, err;
        ASSERT_EQ(LAPLACE(std::string("--max-power 1 --alpha 0.63 --j 2 --part ") + r.PART, out, err), 0) << err;
        std::istringstream in(out);
        std::string line, found;
        while (std::getline(in, line))
            if (line.find("e' cos(2 lambda' - lambda - varpi')") != std::string::npos) found = line;
        ASSERT_FALSE(found.empty()) << r.PART << ": " << out;
        // The number opens the line: stod reads it and stops at the text of the term.
        EXPECT_NEAR(std::stod(found), r.VALUE, 5e-6) << r.PART << ": " << out;
    }
}

TEST(LAPLACEMAIN, TheSecularPart)
{
    // At power 2: 1, e^2, e e' cos(varpi' - varpi), sigma^2, sigma sigma' cos(Omega' - Omega), e'^2,
    // sigma'^2; the sigma^2 term is -4 times the e^2 term (alpha b_(3/2)^(1) twice over).
    std::string out, err;
    ASSERT_EQ(LAPLACE("--max-power 2 --secular --alpha 0.63", out, err), 0) << err;
    std::istringstream in(out);
    std::string line;
    std::map<std::string, double> v;
    // The first line is a heading and would not parse as a number. In the others the value comes
    // first and the name of the term starts at column 30.
    std::getline(in, line);
    while (std::getline(in, line)) v[line.substr(30)] = std::stod(line);
    // The count comes before the lookups: operator[] adds a missing name with the value 0, which
    // would change the size and let two missing terms agree.
    EXPECT_EQ(v.size(), 7u) << out;
    // A product with 4 or 8 is exact in binary, and 1e-18 is below the spacing of doubles of this
    // size, so both sides must be the same double.
    EXPECT_NEAR(v["sigma^2"], -4 * v["e^2"], 1e-18);
    EXPECT_NEAR(v["sigma sigma' cos(Omega' - Omega)"], 8 * v["e^2"], 1e-18);
    EXPECT_EQ(v["e'^2"], v["e^2"]);
}

TEST(LAPLACEMAIN, TheThreeFormsOfTheOutput)
{
    std::string text, csv, json, err;
    ASSERT_EQ(LAPLACE("--max-power 3", text, err), 0);
    ASSERT_EQ(LAPLACE("--max-power 3 --csv", csv, err), 0);
    ASSERT_EQ(LAPLACE("--max-power 3 --json", json, err), 0);
    EXPECT_NE(text.find("e cos(j lambda' + (1 - j) lambda - varpi)\n  [-j - 1/2 alpha D] b_{1/2}^(j)\n"), std::string::npos);
    // Every CSV row has its 17 fields; the terms of the text are the rows of the CSV.
    std::istringstream in(csv);
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        // An empty line is not skipped: line[0] is then the terminating NUL, and the row fails
        // with 0 commas instead of 16.
        if (line[0] == '#' || line.rfind("pow_e,", 0) == 0) continue;
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), 16) << line;
        ++rows;
    }
    EXPECT_GT(rows, 100);
    // The row of the -1/2 alpha D term in the bracket that the text form was searched for above:
    // power 1 of e, multiplier -1 of varpi.
    EXPECT_NE(csv.find("\n1,0,0,0,0,-1,0,0,1,b,1,0,1,1,0,,-1/2\n"), std::string::npos);
    EXPECT_EQ(std::count(json.begin(), json.end(), '{'), std::count(json.begin(), json.end(), '}'));
    EXPECT_EQ(std::count(json.begin(), json.end(), '['), std::count(json.begin(), json.end(), ']'));
    EXPECT_NE(json.find("\"c\": \"-1/2\""), std::string::npos);
}

TEST(LAPLACEMAIN, TheVerdictOfTheComparison)
{
    // mkdtemp writes the final name over the X's in place, so t must be a modifiable string that
    // ends in them.
    std::string t = (std::filesystem::temp_directory_path() / "disturb-laplace-main-XXXXXX").string();
    ASSERT_NE(mkdtemp(t.data()), nullptr);
    std::string out, err;
    ASSERT_EQ(RUNCOMMAND(std::string("'") + DISTURBEXE() + "' --degree 8 --orders 3 --cut 0 --out '" + t + "/a'", out, err), 0);
    EXPECT_EQ(LAPLACE("--verify-against='" + t + "/a'", out, err), 0) << out << err;
    EXPECT_NE(out.find("every coefficient agrees"), std::string::npos);
    EXPECT_NE(out.find("\ncut: 0 (run record)\n"), std::string::npos) << out;
    // The same run with a coarse cut: the folder is still readable, so the verdict is status 1 and
    // not 2.
    ASSERT_EQ(RUNCOMMAND(std::string("'") + DISTURBEXE() + "' --degree 8 --orders 3 --cut 1e-1 --out '" + t + "/b'", out, err), 0);
    EXPECT_EQ(LAPLACE("--verify-against '" + t + "/b'", out, err), 1) << out << err;
    EXPECT_NE(out.find("some coefficients DIFFER"), std::string::npos);
    EXPECT_NE(out.find("\ncut: 1e-1 (run record): it removes real terms"), std::string::npos) << out;
    std::filesystem::remove_all(t);
}

TEST(LAPLACEMAIN, AnOutputThatCannotBeWrittenIsAFault)
{
    // Writes to /dev/full fail for want of space. A short output may stay in a buffer until the
    // last flush, so the fault shows only if the program checks that flush too.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    std::string out, err;
    // The standard error of the inner shell goes to the outer one's file; standard output to /dev/full.
    EXPECT_EQ(RUNCOMMAND(std::string("sh -c \"'") + DISTURB_LAPLACE_EXE + "' --max-power 2 >/dev/full\"", out, err), 1);
    EXPECT_NE(err.find("disturb-laplace: output: cannot write standard output"), std::string::npos) << err;
}

// The SHA-256 of a file as sha256sum writes it, read in pieces ("" when it cannot be read).
std::string FILESHA256(const std::string &PATH)
{
    std::unique_ptr<FILE, int (*)(FILE *)> f(std::fopen(PATH.c_str(), "rb"), std::fclose);
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> c(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!f || !c || EVP_DigestInit_ex(c.get(), EVP_sha256(), nullptr) != 1) return "";
    std::vector<char> buf((size_t)1 << 20);
    for (size_t n; (n = std::fread(buf.data(), 1, buf.size(), f.get())) > 0;)
        if (EVP_DigestUpdate(c.get(), buf.data(), n) != 1) return "";
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (std::ferror(f.get()) || EVP_DigestFinal_ex(c.get(), md, &len) != 1) return "";
    std::string hex;
    char b[3];
    for (unsigned int i = 0; i < len; ++i) {
        std::snprintf(b, sizeof b, "%02x", md[i]);
        hex += b;
    }
    return hex;
}

TEST(LAPLACEMAIN, TheOutputsKeepTheirDigests)
{
    // Taken from the program as it was before its forms were written while they are made (in the
    // shared schema of the outputs): every output, on one thread and on several, must stay these bytes.
    struct {
        const char *ARGS, *SHA256;
    } const rows[] = {
        {"--max-power 8 --threads 1", "7a0dc55a9f802047a73c1abb918091f15c81fbe2c7b4de6589f8740fa26f9258"},
        {"--max-power 8 --csv --threads 3", "c9b438b4fa2e6df8a476a7e2f9381225ca8209bbbfff1efb7dddbdb72c0299db"},
        {"--max-power 8 --json", "ed70eb5ff94fa08298c044ed627fe263c4574ac8d50288c812e66a384ca7eb6e"},
        {"--max-power 8 --part inner", "25d0e9f4c52b5e1f5cf529d378a074f630ea76a3a0d489c20b21ef80569fb50c"},
        {"--max-power 8 --part outer --sin", "d057bf8122f6d6363c54c6b99c9f11ea02dc1f67eec54ee85d642862c52b1cb6"},
        {"--max-power 8 --sin --csv", "9848df6eb0caaff2f0bcca5ef5ad9e842d2d936a73c1243a3cee4d30ce119247"},
        {"--max-power 8 --secular --json", "831da3cf4efba1a1a32254644a0e33de21bdc5d6e172d8baaf6e9c41bfc5d360"},
        {"--max-power 8 --alpha 0.63 --jmax 8", "0b9008fdc757f5b48c9f3a53e4f19819c794b5c202b1aaa999c61d1449533f2b"},
        {"--max-power 8 --alpha 0.99 --part inner --csv", "5ed00a7f31e984e5aa6dc94396d969e214c34cb2bd603c888895a5464533a401"},
        {"--max-power 12", "fd1da95095accde104d11229d1925facb9a4baf4aa1926c4fba1df41ac37d712"},
        {"--max-power 12 --csv --threads 2", "1c0be3e7fcaa55b3c52d620fb422fb1134e922edfe586038210009b697d686e7"},
        {"--max-power 12 --json", "ea721372559c72f66e4975cb79e2a071369e8b904c72d9e7a742990fff879e6b"},
        {"--max-power 12 --part inner --csv", "6dc759068cd08f54c6981546c04e06a654246d24fbc29f2754d3b1d83eccdda2"},
        {"--max-power 12 --secular", "ab1333b58b4bff6ac0c20030c0deb9b2698a11b63c348533662d2a6055dfa0d6"},
        {"--max-power 12 --part outer --json --threads 3", "f46a6dec9b55293fc30650611535d2d049292781ebba1befd87c4629d39c5ff0"},
        {"--max-power 12 --alpha 0.5 --jmax 8", "ec1458b8e7cf22ecfdf6715a87219a4b84c2878a3b85ff50196c296512975b6a"},
        {"--max-power 8 --alpha 0.5 --secular --json", "f9e29b9ceb264a0fd81a3993980416ef4a2b4d758823ddfad3922c622753a426"},
        {"--max-power 8 --alpha 0.7 --j -3 --part outer --threads 2", "7e77f68a11860f315ef9593a58e52bcac4c0681c18fe6bf7a56affa7b28da065"},
        {"--max-power 8 --alpha 0.3 --sin --jmax 4", "ef2c55a09b5498524059611c98b375c394d201a663fdbcbf771f0d546eb6744c"},
    };
    SCRATCHDIR d;
    for (const auto &r : rows) {
        std::string err;
        ASSERT_EQ(LAPLACETO(r.ARGS, "out.txt", err), 0) << r.ARGS << ": " << err;
        EXPECT_EQ(err, "") << r.ARGS;
        EXPECT_EQ(FILESHA256("out.txt"), r.SHA256) << r.ARGS;
    }
}

// The processor time of the children waited for so far, user and system, in seconds.
double CHILDSECONDS()
{
    struct rusage u;
    getrusage(RUSAGE_CHILDREN, &u);
    return (double)u.ru_utime.tv_sec + 1e-6 * (double)u.ru_utime.tv_usec + (double)u.ru_stime.tv_sec +
           1e-6 * (double)u.ru_stime.tv_usec;
}

TEST(LAPLACEMAIN, MoreThreadsAreNotSlower)
{
    // On T threads the forms of power 10 must take no more time than on one, and not much more
    // processor time: threads that wait on each other (one malloc lock for every rational) spend it in
    // the system, and on 4 threads ran 2.6 times slower than on one. The best of three, taken in turn;
    // the margins leave room for a loaded machine.
    const int t = std::min(AFFINITYCORES(), 4);
    if (t < 2) GTEST_SKIP() << "one core";
    const std::string threads = " --threads " + std::to_string(t);
    double wall[2] = {1e30, 1e30}, cpu[2] = {1e30, 1e30};
    for (int run = 0; run < 3; ++run)
        for (int k = 0; k < 2; ++k) {
            std::string err;
            const double c0 = CHILDSECONDS();
            const auto w0 = std::chrono::steady_clock::now();
            ASSERT_EQ(LAPLACETO("--max-power 10" + std::string(k ? threads : " --threads 1"), "/dev/null", err), 0) << err;
            wall[k] = std::min(wall[k], std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count());
            cpu[k] = std::min(cpu[k], CHILDSECONDS() - c0);
        }
    // On 2 threads the one lock took 1.2 to 1.8 times the wall time and 1.8 to 2.5 times the processor
    // time of one thread, on 4 threads 2.6 and 5.4; its own arena a thread, 0.7 and 1.1 on 2. The
    // processor time is the firm check: other work on the machine (the other tests) moves the wall time.
    EXPECT_LT(wall[1], 1.25 * wall[0]) << "wall seconds, 1 thread " << wall[0] << ", " << t << " threads " << wall[1];
    EXPECT_LT(cpu[1], 1.5 * cpu[0]) << "processor seconds, 1 thread " << cpu[0] << ", " << t << " threads " << cpu[1];
}

TEST(LAPLACEMAIN, ProgressOnATerminalOnly)
{
    // Through script(1) standard error is a terminal: the share done and the time left appear there,
    // and the output file holds the forms alone. In a pipe (every other test here) nothing appears.
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1)";
    SCRATCHDIR d;
    std::string out, err;
    ASSERT_EQ(RUNCOMMAND(std::string("script -qfec \"'") + DISTURB_LAPLACE_EXE + "' --max-power 11 --threads 2 >forms.txt\" /dev/null",
                         out, err),
              0)
        << err;
    EXPECT_NE(out.find("disturb-laplace: forms "), std::string::npos) << out;
    EXPECT_NE(out.find("% done"), std::string::npos) << out;
    const std::string forms = READALL("forms.txt");
    EXPECT_EQ(forms.find("disturb-laplace 1"), 0u);
    EXPECT_EQ(forms.find("% done"), std::string::npos);
    ASSERT_EQ(LAPLACETO("--max-power 11 --threads 2", "/dev/null", err), 0);
    EXPECT_EQ(err, "");
}

} // namespace
