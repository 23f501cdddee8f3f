// The series file's name and count line: the writer's names, and line 2 as every reader takes it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "store/unallvar.h"
#include "testsupport.h"
#include "text/unsername.h"
#include "text/untxtrea.h"

// Each accepted name is checked both ways: parsed into kind and degree, then rebuilt from them.
// The padding follows from this: degree 5 is written with two digits, so pec005.txt would not come
// back as the same name and must be refused.
TEST(BOOSERIESNAME, TakesExactlyTheWritersNames)
{
    const struct { const char *name; bool series; const char *kind; int degree; } cases[] = {
        {"pec00.txt", true, "pec", 0},   {"pol27.txt", true, "pol", 27},  {"puf99.txt", true, "puf", 99},
        {"pec100.txt", true, "pec", 100}, {"puf255.txt", true, "puf", 255},
        // Not a name the writer gives: a degree in three digits below 100, past a byte, or one digit.
        {"pec005.txt", false, "", 0},    {"pol099.txt", false, "", 0},    {"puf256.txt", false, "", 0},
        {"pec999.txt", false, "", 0},    {"pec3.txt", false, "", 0},      {"pec0100.txt", false, "", 0},
        {"Pec03.txt", false, "", 0},     {"pec03.txt.tmp", false, "", 0}, {"pec03.TXT", false, "", 0},
        {"pex03.txt", false, "", 0},     {"pec+3.txt", false, "", 0},
    };
    for (const auto &c : cases) {
        // Neither start value occurs as an expected result, so an accepted name passes only if the
        // call really sets both. For a refused name, the kind and degree columns of the table are
        // not compared.
        std::string kind = "none";
        int degree = -1;
        EXPECT_EQ(BOOSERIESNAME(c.name, kind, degree), c.series) << c.name;
        if (c.series) {
            EXPECT_EQ(kind, c.kind) << c.name;
            EXPECT_EQ(degree, c.degree) << c.name;
            // Accepted degrees in the table stop at 255, so the cast keeps the value; 256 would
            // wrap to 0 and rebuild a name ending in 00.
            EXPECT_EQ(TXTFILENAME((uint8_t)degree, kind), c.name) << "the writer's own name";
        } else {
            EXPECT_EQ(kind, "none") << c.name << ": left as it was";
        }
    }
}

TEST(COUNTLINE, ReadsLineTwoWithTheReadersLineEnds)
{
    const struct { const char *what, *text; bool ok; long long terms, order; } cases[] = {
        {"CR LF", "  stamp\r\n         180   4\r\nhead\r\n", true, 180, 4},
        {"LF", "  stamp\n         180   4\nhead\n", true, 180, 4},
        {"line 2 ends the text", "stamp\n7 3", true, 7, 3},
        {"text after the numbers", "stamp\r\n 12 5    number of terms and maximum power\r\n", true, 12, 5},
        {"a lone CR inside line 1", "sta\rmp\n5 2\n", true, 5, 2},
        {"signs are the callers' to refuse", "stamp\n-1 -2\n", true, -1, -2},
        {"no line 2", "stamp only\n", false, 0, 0},
        {"no line end at all", "stamp 5 2", false, 0, 0},
        {"no order", "stamp\n180\n4\n", false, 0, 0},
        {"not numbers", "stamp\nmany 4\n", false, 0, 0},
        {"an empty line 2", "stamp\n\n180 4\n", false, 0, 0},
    };
    for (const auto &c : cases) {
        // No accepted row holds 99, so an output left unset shows up. What a refusal leaves in
        // them is not checked.
        long long terms = 99, order = 99;
        EXPECT_EQ(COUNTLINE(c.text, terms, order), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(terms, c.terms) << c.what;
            EXPECT_EQ(order, c.order) << c.what;
        }
    }
}

TEST(COUNTLINE, TheSeriesReaderTakesLineTwoByTheSameRule)
{
    // Line 2 as the record and the checker read it (COUNTLINE) and as the series reader reads it, on
    // CR LF and LF files: the same count where both take it, both refusing what one refuses. The one
    // difference is by design: the reader needs no maximum power after the count.
    FRESHSTORE();
    const std::string term = "  1.0e+00   0   0   0   0   0   0    1   0   0   0   0   0  C";
    // The order column is COUNTLINE's expected result and reads is the series reader's; they
    // differ only for the count alone.
    const struct { const char *what, *line2; long long count; bool order, reads; } cases[] = {
        {"the writer's line", "          1   4    number of terms and maximum power", 1, true, true},
        {"no terms", "0 4", 0, true, true},
        {"tabs between the fields", "\t1\t4", 1, true, true},
        {"a plus sign", "+1 4", 1, true, true},
        {"the count alone", "1", 1, false, true},
        {"a count that is no number", "1x 4", 0, false, false},
        {"a lone carriage return inside the count", "1\r4", 0, false, false},
        {"an empty line 2", "", 0, false, false},
    };
    for (const char *eol : {"\r\n", "\n"}) {
        for (const auto &c : cases) {
            std::string text = std::string("stamp") + eol + c.line2 + eol + "title" + eol;
            // The term lines must match the count: a count of 1 gets one, while "0 4" ends after
            // the title.
            if (c.count == 1) text += term + eol;
            const std::string what = std::string(c.what) + (eol[0] == '\r' ? ", CR LF" : ", LF");
            long long terms = -1, order = -1;
            EXPECT_EQ(COUNTLINE(text, terms, order), c.order) << what;
            if (c.order) {
                EXPECT_EQ(terms, c.count) << what;
                EXPECT_EQ(order, 4) << what;
            }
            if (c.reads) {
                int32_t m = -1;
                REATXTTEXT(text.data(), text.size(), "t.txt", m, ROWONE);
                EXPECT_EQ(m, c.count) << what;
            } else {
                int32_t m = -1;
                EXPECT_EXIT(REATXTTEXT(text.data(), text.size(), "t.txt", m, ROWONE), ::testing::ExitedWithCode(1),
                            "t.txt line 2: ")
                    << what;
            }
        }
    }
}
