// The README and the pages of docs/ kept true: every command of their sh blocks and every example of
// the option table is run as written (the build and sanitizer commands are matched with those CI
// runs; the benchmarks, which give timings, and the fuzzer are only looked up), every line of their
// text blocks is a line the programs write, and every link leads to a page and a heading that exist.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "runtime/unfaults.h"
#include "store/unallvar.h"
#include "testsupport.h"
#include "text/unrowtxt.h"

namespace fs = std::filesystem;

namespace {

std::string READMETEXT()
{
    return READALL(DISTURB_SOURCE_DIR "/README.md");
}

// The README and every page of docs/, one after another.
std::string DOCSTEXT()
{
    return USERDOCUMENTSTEXT();
}

std::vector<std::string> LINESOF(const std::string &text)
{
    std::vector<std::string> v;
    for (size_t b = 0, e; b < text.size(); b = e + 1) {
        e = text.find('\n', b);
        if (e == std::string::npos) e = text.size();
        std::string l = text.substr(b, e - b);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        v.push_back(l);
    }
    return v;
}

// The fenced blocks of language LANG ("" for any) of one document's TEXT, each as its lines without
// the fence's indentation.
std::vector<std::vector<std::string>> BLOCKSOF(const std::string &TEXT, const std::string &LANG)
{
    std::vector<std::vector<std::string>> blocks;
    const std::vector<std::string> lines = LINESOF(TEXT);
    for (size_t i = 0; i < lines.size(); ++i) {
        const size_t indent = lines[i].find_first_not_of(' ');
        if (indent == std::string::npos || lines[i].compare(indent, 3, "```") != 0) continue;
        const bool mine = lines[i].substr(indent + 3) == LANG;
        std::vector<std::string> block;
        for (++i; i < lines.size() && lines[i].find("```") == std::string::npos; ++i)
            block.push_back(lines[i].size() >= indent ? lines[i].substr(indent) : "");
        if (mine || LANG.empty()) blocks.push_back(block);
    }
    return blocks;
}

// The fenced blocks of language LANG of the README, then of each page of docs/ by name.
std::vector<std::vector<std::string>> BLOCKS(const std::string &LANG)
{
    std::vector<std::vector<std::string>> blocks;
    for (const std::string &d : USERDOCUMENTS()) {
        const auto b = BLOCKSOF(READALL(std::string(DISTURB_SOURCE_DIR "/") + d), LANG);
        blocks.insert(blocks.end(), b.begin(), b.end());
    }
    return blocks;
}

// A command line without its trailing comment, and its parts joined by "&&".
std::string UNCOMMENTED(const std::string &line)
{
    const size_t hash = line.find(" # ");
    std::string c = hash == std::string::npos ? line : line.substr(0, hash);
    while (!c.empty() && c.back() == ' ') c.pop_back();
    return c;
}

std::vector<std::string> PARTS(const std::string &command)
{
    std::vector<std::string> v;
    for (size_t b = 0;;) {
        const size_t e = command.find(" && ", b);
        v.push_back(command.substr(b, e == std::string::npos ? std::string::npos : e - b));
        if (e == std::string::npos) return v;
        b = e + 4;
    }
}

std::string STARTOF(const std::string &s, size_t n)
{
    return s.substr(0, std::min(n, s.size()));
}

bool EXECUTABLE(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

const std::regex STAMP("[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}  [0-9]{2}h[0-9]{2}m[0-9]{2}s");

std::string MASKED(const std::string &l)
{
    return std::regex_replace(l, STAMP, "DD.MM.YYYY  HHhMMmSSs");
}

// What a command gave.
struct TRAN {
    int STATUS = -1;
    std::string OUT, ERR;
};

} // namespace

// The sh commands of the README and then of docs/, run in order in one scratch folder, where "build" is the build folder of
// these tests, "bench" the source's, "disturb" on the PATH and HOME the folder itself.
class README : public testing::Test {
protected:
    static std::unique_ptr<SCRATCHDIR> DIR;
    static std::map<std::string, TRAN> RAN;
    static std::vector<std::string> LOOKEDUP;
    static std::vector<std::pair<std::string, std::string>> COMMANDS;  // as written, as run
    static std::string BUILD;

    static TRAN RUN(const std::string &command, const std::string &in = "")
    {
        TRAN r;
        const std::string at = in.empty() ? DIR->PATH : in;
        r.STATUS = RUNCOMMAND("cd '" + at + "' && export HOME='" + DIR->PATH + "' PATH='" + DIR->PATH + "/bin':\"$PATH\" && { " +
                                  command + "; }",
                              r.OUT, r.ERR);
        return r;
    }

    static void SetUpTestSuite()
    {
        BUILD = fs::path(DISTURBEXE()).parent_path().string();
        DIR = std::make_unique<SCRATCHDIR>();
        fs::create_directory_symlink(BUILD, "build");
        fs::create_directory_symlink(DISTURB_SOURCE_DIR "/bench", "bench");
        fs::create_directory("bin");
        fs::create_symlink(DISTURBEXE(), "bin/disturb");
        for (const auto &block : BLOCKS("sh")) {
            for (const std::string &line : block) {
                const std::string command = UNCOMMENTED(line);
                if (command.empty()) continue;
                const std::string first = command.substr(0, command.find(' '));
                // Builds and tests CI makes; the benchmarks and the fuzzer (timings, or a minute).
                if (first == "cmake" || first == "ctest" || first.rfind("bench/", 0) == 0 || first.rfind("build/bench/", 0) == 0) {
                    // The part after the builds of a line still runs (the first command's run).
                    std::vector<std::string> rest;
                    for (const std::string &p : PARTS(command))
                        if (p.rfind("cmake -S", 0) != 0 && p.rfind("cmake --build", 0) != 0 && p.rfind("ctest", 0) != 0 &&
                            p.rfind("bench/", 0) != 0 && p.rfind("build/bench/", 0) != 0)
                            rest.push_back(p);
                    LOOKEDUP.push_back(command);
                    if (rest.empty()) continue;
                    std::string r = rest[0];
                    for (size_t i = 1; i < rest.size(); ++i) r += " && " + rest[i];
                    COMMANDS.push_back({command, r});
                    continue;
                }
                // disturb-laplace is built only where GMP is found.
                if (first.rfind("build/", 0) == 0 && !EXECUTABLE(first)) {
                    LOOKEDUP.push_back(command);
                    continue;
                }
                COMMANDS.push_back({command, command});
            }
        }
    }
    // Runs, in the order of the documents, the commands not run yet whose part to run WANTED takes
    // (a command's builds aside: the first command's run makes the folder the examples read).
    static void RUNALL(bool (*WANTED)(const std::string &))
    {
        for (const auto &[command, run] : COMMANDS)
            if (RAN.count(command) == 0 && WANTED(run)) RAN[command] = RUN(run);
    }
    static void TearDownTestSuite() { DIR.reset(); }
};
std::unique_ptr<SCRATCHDIR> README::DIR;
std::map<std::string, TRAN> README::RAN;
std::vector<std::string> README::LOOKEDUP;
std::vector<std::pair<std::string, std::string>> README::COMMANDS;
std::string README::BUILD;

TEST_F(README, EveryCommandRunsAsWritten)
{
    RUNALL([](const std::string &) { return true; });
    ASSERT_FALSE(RAN.empty());
    for (const auto &[command, r] : RAN) {
        SCOPED_TRACE(command);
        EXPECT_EQ(r.STATUS, 0) << r.ERR;
    }
    // The first command's run and the check's and the collection's own run wrote the files they say.
    for (const char *folder : {"out", "big"}) {
        int files = 0;
        for (const auto &e : fs::directory_iterator(DIR->PATH + "/" + folder)) files += e.path().extension() == ".txt";
        EXPECT_EQ(files, 84) << folder;
    }
    // The install command, run with HOME here.
    for (const char *f : {"bin/disturb", "bin/disturb-check", "bin/disturb-collect"})
        EXPECT_TRUE(EXECUTABLE(DIR->PATH + "/.local/" + f)) << f;
    // The README and docs/ beside it, as in the source.
    for (const std::string &d : USERDOCUMENTS()) {
        EXPECT_EQ(READALL(DIR->PATH + "/.local/share/doc/disturb/" + d), READALL(std::string(DISTURB_SOURCE_DIR "/") + d)) << d;
    }
    // --help, --version, the check's verdict.
    for (const auto &[command, want] : std::vector<std::pair<std::string, std::string>>{
             {"disturb --help", "Exit status: 0 after a complete run"},
             {"disturb --version", "disturb 1.0.0\n"},
             {"mkdir -p out && build/disturb --out out >/dev/null && build/check/disturb-check out", "\nall checks pass\n"}}) {
        ASSERT_EQ(RAN.count(command), 1u) << "no longer in the README: " << command;
        EXPECT_NE(RAN[command].OUT.find(want), std::string::npos) << command;
    }
}

TEST_F(README, CommandsNotRunAreThoseCIRunsOrThatExist)
{
    const std::string ci = READALL(DISTURB_SOURCE_DIR "/.ci/run");
    ASSERT_FALSE(ci.empty());
    const std::vector<std::string> cilines = LINESOF(ci);
    for (const std::string &command : LOOKEDUP) {
        SCOPED_TRACE(command);
        for (const std::string &p : PARTS(command)) {
            if (p.rfind("cmake -S", 0) == 0) {
                // Configured as CI configures; the main build's options its own.
                if (p.find("-B build ") == std::string::npos && p != "cmake -S . -B build") {
                    EXPECT_NE(ci.find(p), std::string::npos) << "CI does not configure so";
                }
            } else if (p.rfind("cmake --build", 0) == 0) {
                const std::string dir = p.substr(14, p.find(' ', 14) - 14);
                EXPECT_NE(ci.find("cmake --build " + dir + " -j"), std::string::npos) << "CI does not build " << dir;
            } else if (p.rfind("ctest", 0) == 0) {
                // Every argument of the README's ctest command stands on CI's ctest line for that folder,
                // the test selection above all.
                const std::string dir = p.substr(p.find("--test-dir ") + 11, p.find(' ', p.find("--test-dir ") + 11) - p.find("--test-dir ") - 11);
                std::string line;
                for (size_t i = 0; i < cilines.size(); ++i)
                    if (cilines[i].find("ctest --test-dir " + dir + " ") != std::string::npos) {
                        line = cilines[i];
                        while (i + 1 < cilines.size() && !line.empty() && line.back() == '\\') line += cilines[++i];
                    }
                ASSERT_FALSE(line.empty()) << "CI runs no ctest in " << dir;
                std::regex arg("'[^']*'|[^ ]+");
                for (auto it = std::sregex_iterator(p.begin(), p.end(), arg); it != std::sregex_iterator(); ++it)
                    EXPECT_NE(line.find(it->str()), std::string::npos) << it->str() << " not on CI's line: " << line;
                // And CI's selection on the README's: the same tests, none that CI leaves out.
                std::regex quoted("'[^']*'");
                for (auto it = std::sregex_iterator(line.begin(), line.end(), quoted); it != std::sregex_iterator(); ++it)
                    EXPECT_NE(p.find(it->str()), std::string::npos) << "CI's " << it->str() << " not in the README";
            } else if (p.rfind("bench/", 0) == 0) {
                const std::string script = p.substr(0, p.find(' '));
                EXPECT_TRUE(EXECUTABLE(std::string(DISTURB_SOURCE_DIR "/") + script)) << script;
                if (script == "bench/fuzz.sh") {
                    EXPECT_NE(ci.find(p), std::string::npos) << "CI does not fuzz so";
                }
            } else if (p.rfind("build/laplace/", 0) == 0) {
                EXPECT_NE(READALL(DISTURB_SOURCE_DIR "/laplace/CMakeLists.txt").find("GMP"), std::string::npos)
                    << "a program of build/laplace missing where GMP is found";
            } else if (p.rfind("build/bench/", 0) == 0) {
                const std::string target = p.substr(12, p.find(' ') == std::string::npos ? std::string::npos : p.find(' ') - 12);
                EXPECT_TRUE(READALL(DISTURB_SOURCE_DIR "/bench/CMakeLists.txt").find(target) != std::string::npos)
                    << target << " is no benchmark of bench/CMakeLists.txt";
            }
        }
    }
    // The test command itself is CI's, word for word.
    const std::string test = "cmake -S . -B build && cmake --build build -j4 && ctest --test-dir build --output-on-failure --no-tests=error";
    EXPECT_NE(READMETEXT().find(test), std::string::npos);
    EXPECT_NE(ci.find(test), std::string::npos);
    // The line the configure prints without GoogleTest.
    EXPECT_NE(READMETEXT().find("`GoogleTest not found: the tests are not built`"), std::string::npos);
    EXPECT_NE(READALL(DISTURB_SOURCE_DIR "/tests/CMakeLists.txt").find("GoogleTest not found: the tests are not built"),
              std::string::npos);
}

TEST_F(README, TheOptionTablesExamplesRunAndStandInTheHelp)
{
    const std::vector<std::string> lines = LINESOF(DOCSTEXT());
    const std::string help = RUN("disturb --help").OUT;
    std::vector<std::string> examples;
    // The rows of the table of disturb's options, the one whose last column is the example.
    bool table = false;
    for (const std::string &l : lines) {
        if (l == "| option | meaning | default | example |") table = true;
        if (l.empty()) table = false;
        if (!table || l.rfind("| `--", 0) != 0) continue;
        const size_t b = l.rfind("`disturb ");
        ASSERT_NE(b, std::string::npos) << "an option without its example: " << l;
        examples.push_back(l.substr(b + 1, l.find('`', b + 1) - b - 1));
    }
    ASSERT_GE(examples.size(), 5u);
    for (const std::string &e : examples) {
        SCOPED_TRACE(e);
        // --force is the example of a run too large for the estimate (15 GB): its options are read and
        // estimated, not run; --help gives no example of it.
        const bool force = e.find("--force") != std::string::npos;
        if (!force) {
            EXPECT_NE(help.find("e.g. " + e + "\n"), std::string::npos) << "not in --help";
        }
        const std::string folder = DIR->PATH + "/example" + std::to_string(&e - examples.data());
        fs::create_directory(folder);
        const TRAN r = RUN(e + (force ? " --dry-run" : "") + " >/dev/null", folder);
        EXPECT_EQ(r.STATUS, 0) << r.ERR;
        EXPECT_EQ(r.ERR, "");
    }
}

namespace {

// The lines of the diagnostics the README quotes, made here one by one.
std::map<std::string, std::string> DIAGNOSTICS(const std::string &scratch)
{
    std::map<std::string, std::string> made;
    auto run = [&](const std::string &folder, const std::string &command) {
        fs::create_directory(scratch + "/" + folder);
        std::string out, err;
        RUNCOMMAND("cd '" + scratch + "/" + folder + "' && { " + command + "; }", out, err);
        for (const std::string &l : LINESOF(err))
            if (!l.empty()) made[l] = folder;
    };
    // A file the run cannot write: puf05.txt on a full device.
    run("full", FULLDISKFOR("puf05.txt") + DISTURBEXE() + " >/dev/null");
    // The console on a full device.
    run("console", std::string(DISTURBEXE()) + " >/dev/full");
    // A series file malformed at line 7, as the reader meets it.
    fs::create_directory(scratch + "/malformed");
    WRITEALL(scratch + "/malformed/pol05.txt", std::string("  x\r\n") +
                                                  "                    4   8    number of terms and maximum power\r\n" + "title\r\n" +
                                                  "   1.0   0   0   0   0   0   0    1   0   0   0   0   0  C\r\n" +
                                                  "   2.0   0   0   0   0   0   0    2   0   0   0   0   0  C\r\n" +
                                                  "   3.0   0   0   0   0   0   0    3   0   0   0   0   0  C\r\n" +
                                                  "   1.5x  0   0   0   0   0   0    4   0   0   0   0   0  C\r\n");
    {
        const std::string here = fs::current_path().string();
        fs::current_path(scratch + "/malformed");
        FRESHSTORE();
        const TFAULTHANDLER handler = FAULTHANDLER;
        FAULTHANDLER = [](const TFAULT &F, bool) { throw FAULTTEXT(F); };
        try {
            REATXTONE(5, "pol", MECONE, ROWONE);
        } catch (const std::string &text) {
            made[text] = "malformed";
        }
        FAULTHANDLER = handler;
        fs::current_path(here);
    }
    // The checker's and the collector's diagnostics on runs of three degrees altered by hand: a file
    // stamped later than the one after it, and a term that breaks d'Alembert's rule.
    run("stamps", std::string(DISTURBEXE()) + " --degree 2 >/dev/null");
    const auto alter = [&](const std::string &path, const std::function<void(std::vector<std::string> &)> &change) {
        std::vector<std::string> l = LINESOF(READALL(path));
        change(l);
        std::string t;
        for (const std::string &x : l)
            if (!x.empty()) t += x + "\r\n";
        WRITEALL(path, t);
    };
    const std::string stamps = scratch + "/stamps/";
    fs::remove(stamps + "disturb-run.json");  // a folder without its record, whose stamps tell the runs
    for (const char *prefix : {"pec", "pol", "puf"})
        for (int n = 0; n <= 2; ++n)
            alter(stamps + TXTFILENAME((uint8_t)n, prefix), [&](std::vector<std::string> &l) {
                const bool later = n == 1 && std::string(prefix) == "puf";
                l[0] = std::regex_replace(l[0], STAMP, later ? "03.01.2025  00h00m00s" : "21.12.2024  01h58m07s");
            });
    fs::create_directory(scratch + "/alembert");
    for (const char *prefix : {"pec", "pol", "puf"})
        for (int n = 0; n <= 2; ++n)
            fs::copy_file(stamps + TXTFILENAME((uint8_t)n, prefix), scratch + "/alembert/" + TXTFILENAME((uint8_t)n, prefix));
    alter(scratch + "/alembert/puf01.txt", [](std::vector<std::string> &l) {
        l[0] = std::regex_replace(l[0], STAMP, "21.12.2024  01h58m07s");
        l[3] = l[3].substr(0, 51) + "   1   1   2  -1  -1   0  C";
    });
    run("stamps", std::string(DISTURB_COLLECT_EXE) + " .");
    run("alembert", std::string(DISTURB_COLLECT_EXE) + " .");
    return made;
}

} // namespace

TEST_F(README, EveryLineOfItsTextBlocksIsWrittenByTheProgramsSo)
{
    // The commands the text blocks show the output of: the documents' own (the check's aside), the
    // classical check and the proof against a Legendre run that its prose names, and a block's own
    // "$ " line.
    RUNALL([](const std::string &c) {
        return c.find("disturb-check") == std::string::npos && c.find("cmake --install") == std::string::npos;
    });
    std::vector<std::vector<std::string>> outputs;
    for (const auto &[command, r] : RAN) outputs.push_back(LINESOF(r.OUT));
    outputs.push_back(LINESOF(RUN("build/collect/disturb-collect --verify out").OUT));
    if (EXECUTABLE(DIR->PATH + "/build/laplace/disturb-laplace"))
        outputs.push_back(LINESOF(RUN("build/disturb --degree 60 --orders 6 --cut 0 --out legendre60 >/dev/null && "
                                      "build/laplace/disturb-laplace --verify-against legendre60")
                                      .OUT));
    std::vector<std::string> pec05 = LINESOF(READALL(DIR->PATH + "/out/pec05.txt"));
    for (std::string &l : pec05) l = MASKED(l);
    outputs.push_back(pec05);
    const std::map<std::string, std::string> diagnostics = DIAGNOSTICS(DIR->PATH);
    // True when the lines of BLOCK (from FIRST on) stand in OUT in their order; a line cut short
    // ends in " ...", a line "  ..." stands for those left out, and timings are not compared.
    const auto within = [](const std::vector<std::string> &BLOCK, size_t FIRST, const std::vector<std::string> &OUT) {
        size_t at = 0;
        for (size_t i = FIRST; i < BLOCK.size(); ++i) {
            const std::string &l = BLOCK[i];
            if (l == "  ..." || l.empty() || std::regex_search(l, std::regex(" [0-9.]+ s on "))) continue;
            const bool cut = l.size() > 4 && l.compare(l.size() - 4, 4, " ...") == 0;
            const std::string want = MASKED(cut ? l.substr(0, l.size() - 4) : l);
            while (at < OUT.size() && (cut ? STARTOF(OUT[at], want.size()) != want : OUT[at] != want)) ++at;
            if (at == OUT.size()) return false;
            ++at;
        }
        return true;
    };
    const auto blocks = BLOCKS("text");
    ASSERT_GE(blocks.size(), 5u);
    for (const auto &block : blocks) {
        ASSERT_FALSE(block.empty());
        SCOPED_TRACE(block[0]);
        if (block[0].rfind("$ ", 0) == 0) {
            const TRAN r = RUN(block[0].substr(2) + " 2>&1");
            EXPECT_TRUE(within(block, 1, LINESOF(r.OUT))) << "not what " << block[0] << " prints:\n" << r.OUT;
            continue;
        }
        if (block[0].rfind("disturb", 0) == 0 && block[0].find(": ") < block[0].find(' ')) {
            for (const std::string &l : block) {
                EXPECT_EQ(diagnostics.count(l), 1u) << "not a diagnostic the programs give: " << l;
            }
            continue;
        }
        if (block[0].rfind("e^2 cos", 0) == 0 || block[0].find("  e^2") != std::string::npos) {
            if (!EXECUTABLE(DIR->PATH + "/build/laplace/disturb-laplace")) continue;  // built where GMP is
        }
        bool found = false;
        for (const auto &out : outputs) found = found || within(block, 0, out);
        EXPECT_TRUE(found) << "not the output of a command of the README, in this order";
    }
    // The resonant family's value at alpha = 0.5, as the prose gives it.
    EXPECT_NE(DOCSTEXT().find("−0.66136069026562186 at α = 0.5"), std::string::npos);
    bool value = false;
    for (const auto &out : outputs)
        for (const std::string &l : out) value = value || l.find("-6.6136069026562186e-01") != std::string::npos;
    EXPECT_TRUE(value);
}

namespace {

// A heading's anchor as Markdown renderers make it: lower case, blanks as hyphens, other punctuation
// dropped (letters beyond ASCII kept).
std::string ANCHOR(const std::string &HEADING)
{
    std::string a;
    for (const unsigned char c : HEADING) {
        if (std::isalnum(c) || c == '-' || c == '_' || c >= 0x80) {
            a += (char)std::tolower(c);
        } else if (c == ' ') {
            a += '-';
        }
    }
    return a;
}

// The lines of TEXT outside its fenced blocks.
std::vector<std::string> PROSEOF(const std::string &TEXT)
{
    std::vector<std::string> prose;
    bool fenced = false;
    for (const std::string &l : LINESOF(TEXT)) {
        const size_t indent = l.find_first_not_of(' ');
        if (indent != std::string::npos && l.compare(indent, 3, "```") == 0) {
            fenced = !fenced;
            continue;
        }
        if (!fenced) prose.push_back(l);
    }
    return prose;
}

} // namespace

TEST_F(README, TheSetUpCommandsComeFirstAndEveryPageIsLinked)
{
    const auto blocks = BLOCKSOF(READMETEXT(), "");
    ASSERT_GE(blocks.size(), 2u);
    EXPECT_EQ(blocks[0], std::vector<std::string>{"cmake -S . -B build && cmake --build build -j4 --target disturb disturb-check && "
                                                  "mkdir -p out && cd out && ../build/disturb"});
    EXPECT_EQ(blocks[1], std::vector<std::string>{"cmake -S . -B build && cmake --build build -j4 && ctest --test-dir build "
                                                  "--output-on-failure --no-tests=error"});
    const std::vector<std::string> docs = USERDOCUMENTS();
    ASSERT_GE(docs.size(), 2u) << "no page in docs/";
    for (const std::string &d : docs)
        if (d != "README.md") {
            EXPECT_NE(READMETEXT().find("](" + d + ")"), std::string::npos) << "the README does not link " << d;
        }
}

TEST_F(README, EveryLinkLeadsToAPageAndAHeadingThatExist)
{
    const std::regex link("\\]\\(([^)# ]*)(#[^) ]*)?\\)");
    for (const std::string &d : USERDOCUMENTS()) {
        const fs::path here = fs::path(DISTURB_SOURCE_DIR) / fs::path(d).parent_path();
        for (const std::string &l : PROSEOF(READALL(std::string(DISTURB_SOURCE_DIR "/") + d))) {
            for (auto it = std::sregex_iterator(l.begin(), l.end(), link); it != std::sregex_iterator(); ++it) {
                const std::string target = (*it)[1].str(), anchor = (*it)[2].matched ? (*it)[2].str().substr(1) : "";
                if (target.find("://") != std::string::npos) continue;
                SCOPED_TRACE(d + ": " + it->str());
                const fs::path page = target.empty() ? fs::path(DISTURB_SOURCE_DIR) / d : (here / target).lexically_normal();
                ASSERT_TRUE(fs::is_regular_file(page)) << "no such page";
                if (anchor.empty()) continue;
                bool found = false;
                for (const std::string &h : PROSEOF(READALL(page.string())))
                    if (h.rfind("#", 0) == 0) {
                        const size_t b = h.find_first_not_of('#');
                        found = found || (b != std::string::npos && ANCHOR(h.substr(b + 1)) == anchor);
                    }
                EXPECT_TRUE(found) << "no heading of that anchor in " << page.string();
            }
        }
    }
}

TEST_F(README, TheSourceFilesItNamesExist)
{
    // A file or module of the source named in backquotes (`laplace/unclosed.h`, `check/unexact`), so
    // that a file moved or renamed is not left named where it was.
    const std::regex named("`((src|check|collect|laplace|python|bench|fuzz|tests)/[A-Za-z0-9_./-]+)`");
    for (const std::string &d : USERDOCUMENTS()) {
        const std::string text = READALL(std::string(DISTURB_SOURCE_DIR "/") + d);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), named); it != std::sregex_iterator(); ++it) {
            const std::string path = std::string(DISTURB_SOURCE_DIR "/") + (*it)[1].str();
            EXPECT_TRUE(fs::exists(path) || fs::exists(path + ".h") || fs::exists(path + ".cpp")) << d << ": " << it->str();
        }
    }
}
