// A term line's columns: the writer puts every field where the column reader looks for it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "algebra/seriestest.h"
#include "store/unallvar.h"
#include "testsupport.h"
#include "text/uncolumn.h"
#include "text/unrowtxt.h"

TEST(TERMCOLUMNS, TheWritersLinesStandWhereTheColumnReaderLooks)
{
    FRESHSTORE();
    FIXCLOCK();
    SCRATCHDIR dir;
    // Amplitudes of both signs and exponents, the fields at the ends of what keeps its width (-99,
    // 127), -100 opening a group (the gap before the group keeps it apart), and the one width the
    // layout does not hold: a later number of -128..-100 gets one blank more, so its line is longer
    // and goes to the general reader.
    const struct { TROWVAR term; bool columns; } cases[] = {
        {TERM(1.25L, {1, 0, 2, 0, 1, -2}, {3, 0, 1}, 'C'), true},
        {TERM(-3.0e-11L, {-99, 127, 0, 9, -9, 10}, {0, 0, 0, 0, 0, 0}, 'S'), true},
        {TERM(7.5e11L, {0, 0, 0, 0, 0, 0}, {127, -99, 1, -1, 99, 0}, 'C'), true},
        {TERM(-1e-9L, {-128, 0, 0, 0, 0, 0}, {-100, 0, 0, 0, 0, 1}, 'S'), true},
        {TERM(-1e-9L, {2, 0, 0, 0, 0, 0}, {0, -100, 0, 0, 0, 1}, 'S'), false},
        {TERM(2.0L, {0, -128, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, 'C'), false},
    };
    const int32_t n = (int32_t)(sizeof cases / sizeof cases[0]);
    ROWROOM(ROWTRE, n);
    for (int32_t k = 1; k <= n; ++k) ROWTRE[k] = cases[k - 1].term;
    WRTTXTONE(3, "pec", n, ROWTRE);
    const std::string text = READALL("pec03.txt");
    size_t at = 0;
    for (int skip = 0; skip < 3; ++skip) at = text.find('\n', at) + 1;
    for (int32_t k = 1; k <= n; ++k) {
        const size_t end = text.find('\n', at) + 1;
        const std::string L = text.substr(at, end - at);
        at = end;
        const TROWVAR &T = cases[k - 1].term;
        TROWVAR X = RECNUL;
        size_t len = 0;
        EXPECT_EQ(COLUMNTERM(L.data(), L.size(), X, len), cases[k - 1].columns) << "term " << k << " [" << L << "]";
        if (!cases[k - 1].columns) {
            EXPECT_GT(L.size(), (size_t)COLLINECRLF) << "term " << k << ": the wider field makes the line longer";
            continue;
        }
        ASSERT_EQ(L.size(), (size_t)COLLINECRLF) << "term " << k;
        EXPECT_EQ(len, (size_t)COLLINECRLF) << "term " << k;
        EXPECT_EQ(L.substr(COLCHARS), "\r\n") << "term " << k;
        EXPECT_EQ(L[COLSIGN], T.AMP < 0 ? '-' : ' ') << "term " << k;
        EXPECT_EQ(L[COLPOINT], '.') << "term " << k;
        EXPECT_EQ(L[COLEXP], 'e') << "term " << k;
        EXPECT_EQ(L[COLTYPE], T.FCS) << "term " << k;
        EXPECT_TRUE(SAMEBITS(std::strtold(L.substr(COLAMP, COLAMPCHARS).c_str(), nullptr), T.AMP)) << "term " << k;
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(std::atoi(L.substr((size_t)(COLPOWERS + i * COLFIELD), COLFIELD).c_str()), T.MEC.V[i]) << "term " << k << " power " << i;
            EXPECT_EQ(std::atoi(L.substr((size_t)(COLMULTS + i * COLFIELD), COLFIELD).c_str()), T.MAR.V[i]) << "term " << k << " multiplier " << i;
        }
        EXPECT_TRUE(SAMETERM(X, T)) << "term " << k << ": the column reader gives the term written";
    }
    // And the whole file reads back, the wide lines by the general reader.
    int32_t m = 0;
    REATXTONE(3, "pec", m, ROWONE);
    ASSERT_EQ(m, n);
    for (int32_t k = 1; k <= n; ++k) EXPECT_TRUE(SAMETERM(ROWONE[k], cases[k - 1].term)) << "term " << k;
    RESTORECLOCK();
}
