// The series file's name and count line: the writer's names, and line 2 as every reader takes it.
#include <gtest/gtest.h>

#include <string>

#include "text/unsername.h"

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
        std::string kind = "none";
        int degree = -1;
        EXPECT_EQ(BOOSERIESNAME(c.name, kind, degree), c.series) << c.name;
        if (c.series) {
            EXPECT_EQ(kind, c.kind) << c.name;
            EXPECT_EQ(degree, c.degree) << c.name;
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
        long long terms = 99, order = 99;
        EXPECT_EQ(COUNTLINE(c.text, terms, order), c.ok) << c.what;
        if (c.ok) {
            EXPECT_EQ(terms, c.terms) << c.what;
            EXPECT_EQ(order, c.order) << c.what;
        }
    }
}
