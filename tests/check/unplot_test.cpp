// The plot's data and script: a line per eps with every curve's value, zeros drawn where log axes
// show them, and every curve drawn from the data file by its column.
#include <gtest/gtest.h>

#include "check/unplot.h"

TEST(PLOTDATA, ALinePerEpsAndAColumnPerCurve)
{
    const TPLOTCURVES P{{1e-3L, 0.3L}, {{"sum of puf against 1/Delta", {2.5e-12L, 0.0L}}, {"puf03.txt", {1e-30L, 4e-5L}}}};
    EXPECT_EQ(PLOTDATA(P), "1.000000e-03 2.500000e-12 1.000000e-22\n"
                           "3.000000e-01 1.000000e-22 4.000000e-05\n");
    const std::string s = PLOTSCRIPT(P, "/tmp/d");
    EXPECT_NE(s.find("set logscale xy"), std::string::npos) << s;
    EXPECT_NE(s.find("plot '/tmp/d' using 1:2 with linespoints title 'sum of puf against 1/Delta', "
                     "'/tmp/d' using 1:3 with linespoints title 'puf03.txt'\n"),
              std::string::npos)
        << s;
}
