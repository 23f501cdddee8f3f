// The program disturb-secular: bad arguments and bad points, the shapes of its outputs, the values
// at a point with their sum and bound, and the comparison with the closed form.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "testsupport.h"

namespace {

// Args goes into the command as shell text, so each --point in the tables brings its own single
// quotes: they keep the nine numbers one argument. The return value is RUNCOMMAND's, which the
// tests compare with the program's exit status, and out and err receive the two streams to search.
int SECULAR(const std::string &args, std::string &out, std::string &err)
{
    // The quotes keep a program path with spaces one word; args stays outside them so that the
    // shell still splits it into options.
    return RUNCOMMAND(std::string("'") + DISTURB_SECULAR_EXE + "' " + args, out, err);
}

// The point rows also pin the order of the nine numbers through the name in each message: alpha is
// first, e second, i third, Omega fourth, e_out sixth and omega_out ninth. Both ends of alpha's
// range, 0 and 1, are refused, and so is e = 1.
TEST(SECULARMAIN, BadArgumentsAndBadPointsStopWithStatusTwo)
{
    struct {
        const char *ARGS, *SAYS;
    } const bad[] = {
        {"--degree 81", "--degree"},
        {"--degree -1", "--degree"},
        {"--degree x", "--degree"},
        {"--csv --json", "exclude"},
        {"--point '0.1 0 0 0 0 0 0 0 0' --elements", "exclude"},
        {"--secular-check-series 17", "--secular-check-series"},
        {"--secular-check-series 4 --csv", "writes a report"},
        {"--threads 2", "--threads serves"},
        {"--threads 0 --secular-check-series 2", "--threads"},
        {"--point '0.1 0 0 0 0 0 0 0'", "nine numbers"},
        {"--point '0.1 0 0 0 0 0 0 0 0 0'", "nine numbers"},
        {"--point ''", "nine numbers"},
        {"--point '1 0 0 0 0 0 0 0 0'", "alpha must lie"},
        {"--point '0 0 0 0 0 0 0 0 0'", "alpha must lie"},
        {"--point '-0.5 0 0 0 0 0 0 0 0'", "alpha must lie"},
        {"--point '0.1 1 0 0 0 0 0 0 0'", "e must lie"},
        {"--point '0.1 -0.1 0 0 0 0 0 0 0'", "e must lie"},
        {"--point '0.1 0 0 0 0 1.5 0 0 0'", "e_out must lie"},
        {"--point '0.1 nan 0 0 0 0 0 0 0'", "e:"},
        {"--point '0.1 0 inf 0 0 0 0 0 0'", "i:"},
        {"--point '0.1 0 0 0 0 0 0 0 1e7'", "omega_out must be an angle"},
        {"--point '0.1 0 0 0x1 0 0 0 0 0'", "Omega:"},
        {"--point '0.6 0.5 0 0 0 0.3 0 0 0'", "does not converge"},
        {"--sin", "--sin serves --secular-check-series"},
        {"--secular-check-series 4 --sigma --sin", "exclude"},
        {"--bogus", "unknown argument"},
        {"stray", "no operand"},
    };
    for (const auto &b : bad) {
        std::string out, err;
        EXPECT_EQ(SECULAR(b.ARGS, out, err), 2) << b.ARGS;
        // SAYS is only a fragment, so the wording around it may change, but the message must still
        // name the right option or element.
        EXPECT_NE(err.find(b.SAYS), std::string::npos) << b.ARGS << ": " << err;
        // With a start position of 0, rfind can match only at the very beginning, which makes this
        // a prefix test.
        EXPECT_EQ(err.rfind("disturb-secular: ", 0), 0u) << err;
        // Exactly one newline means one complete line, with no usage text after it.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
}

// Where the orbits may cross, every degree is still given (each is finite), but no sum.
TEST(SECULARMAIN, CrossingOrbitsGiveTheDegreesAndNoSum)
{
    // Here the inner apocentre is 0.6 (1 + 0.5) = 0.9 and the outer pericentre 1 - 0.3 = 0.7, in
    // units of the outer semi-major axis, so the distances overlap. Status 2 therefore comes
    // together with a filled standard output.
    std::string out, err;
    EXPECT_EQ(SECULAR("--degree 6 --point '0.6 0.5 0 0 0 0.3 0 0 0'", out, err), 2);
    EXPECT_NE(out.find("degree 6: "), std::string::npos) << out;
    EXPECT_NE(out.find("sum: does not converge"), std::string::npos) << out;
    EXPECT_EQ(SECULAR("--degree 6 --json --point '0.6 0.5 0 0 0 0.3 0 0 0'", out, err), 2);
    // This is matched as text, so the order of the keys and the spacing count as well as the
    // nulls.
    EXPECT_NE(out.find("\"converges\": false, \"sum\": null, \"tail_bound\": null"), std::string::npos) << out;
}

// The CSV outputs start with their header line (no comment line), one row a term, the same count
// of fields in every row.
TEST(SECULARMAIN, TheCsvOutputsStartWithTheirHeader)
{
    // ROWS leaves out the header. The last row asks for --degree 4 and expects 5 lines, as many as
    // the degrees 0 to 4.
    struct {
        const char *ARGS, *HEADER;
        size_t ROWS;
    } const table[] = {
        {"--degree 3 --csv",
         "degree,jpower,pow_e,pow_e_out,pow_e_dot_u_out,pow_e_dot_n_out,pow_j_dot_u_out,pow_j_dot_n_out,coefficient", 10},
        {"--degree 2 --elements --csv",
         "degree,jpower,pow_e,pow_e_out,pow_sin_i,pow_cos_i,pow_sin_i_out,pow_cos_i_out,j1,j2,j3,j4,coefficient", 25},
        {"--degree 4 --csv --point '0.1 0.8 1.2 0.7 1.1 0.2 0 0 0.4'", "degree,value,partial_sum,tail_bound", 5},
    };
    for (const auto &c : table) {
        std::string out, err;
        // A failed run ends the test here, since the parsing below needs real output.
        ASSERT_EQ(SECULAR(c.ARGS, out, err), 0) << c.ARGS << ": " << err;
        std::istringstream in(out);
        std::string line;
        std::getline(in, line);
        EXPECT_EQ(line, c.HEADER) << c.ARGS;
        // The header sets the count for the rows: nine names in the first table entry give 8
        // commas.
        const long commas = std::count(line.begin(), line.end(), ',');
        size_t rows = 0;
        while (std::getline(in, line)) {
            ++rows;
            EXPECT_EQ(std::count(line.begin(), line.end(), ','), commas) << c.ARGS << ": " << line;
            // An empty line is harmless here, as line[0] is then the terminating null; the comma
            // count above reports it.
            EXPECT_NE(line[0], '#') << c.ARGS;
        }
        EXPECT_EQ(rows, c.ROWS) << c.ARGS;
    }
}

// The quadrupole as the text gives it, and its value at a point through the program.
TEST(SECULARMAIN, TheQuadrupoleAndAValue)
{
    std::string out, err;
    ASSERT_EQ(SECULAR("--degree 2", out, err), 0) << err;
    // The closing newline in each string keeps a term from matching the start of a longer one.
    for (const char *line : {"degree 2: alpha^2 (1 - e'^2)^(-3/2) times\n", "  -1/8\n", "  3/8 (j.n')^2\n",
                             "  -15/8 (e.n')^2\n", "  3/4 e^2\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << " in\n" << out;
    // The expected text stops after 15 significant digits, so rounding in the later ones cannot
    // fail it. The orbits stay apart, 0.3 (1 + 0.5) = 0.45 against 1 - 0.3 = 0.7, hence the
    // convergence expected below.
    ASSERT_EQ(SECULAR("--degree 2 --json --point '0.3 0.5 0.3 2.0 -0.5 0.3 0.1 1.0 2.5'", out, err), 0) << err;
    // 3.196389793386937431e-02 from the quadrature of the route's notes (to 3e-18)
    EXPECT_NE(out.find("{\"degree\": 2, \"value\": 3.19638979338693"), std::string::npos) << out;
    EXPECT_NE(out.find("\"converges\": true"), std::string::npos) << out;
}

// Each JSON output against docs/schema/disturb-secular.schema.json, where Python's jsonschema is.
TEST(SECULARMAIN, TheJsonOutputsFollowTheirSchema)
{
    std::string out, err;
    if (RUNCOMMAND("/usr/bin/python3 -c 'import jsonschema'", out, err) != 0) GTEST_SKIP() << "no jsonschema module";
    const std::string schema = std::string(DISTURB_SOURCE_DIR) + "/docs/schema/disturb-secular.schema.json";
    for (const char *args : {"--degree 4 --json", "--degree 3 --elements --json",
                             "--degree 5 --json --point '0.1 0.8 1.2 0.7 1.1 0.2 0 0 0.4'",
                             "--degree 5 --json --point '0.6 0.8 1.2 0.7 1.1 0.2 0 0 0.4'"}) {
        // A shell pipeline returns the status of its last command, here the validator. The last
        // point needs that: 0.6 (1 + 0.8) = 1.08 lies beyond 1 - 0.2 = 0.8, and such output with
        // null sums must fit the schema too.
        const std::string cmd = std::string("'") + DISTURB_SECULAR_EXE + "' " + args +
                                " | /usr/bin/python3 -c 'import json, sys, jsonschema; jsonschema.validate(json.load(sys.stdin), "
                                "json.load(open(sys.argv[1])))' '" + schema + "'";
        EXPECT_EQ(RUNCOMMAND(cmd, out, err), 0) << args << ": " << err;
    }
}

TEST(SECULARMAIN, TheSeriesCheckPassesWithStatusZero)
{
    std::string out, err;
    // The same --threads 2 is refused in the table of bad arguments, where no series check goes
    // with it.
    EXPECT_EQ(SECULAR("--degree 10 --secular-check-series 6 --threads 2", out, err), 0) << out << err;
    EXPECT_NE(out.find("every coefficient agrees"), std::string::npos) << out;
}

}  // namespace
