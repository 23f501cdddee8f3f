// The plot of disturb-check: the error curves against eps drawn by gnuplot into a PNG file.
#pragma once
#include <string>
#include <vector>

#include "check/unmodes.h"

// The text of the curves for gnuplot: one line per eps, the eps and each curve's value (an exact
// zero drawn at 1e-22, where log axes can show it).
std::string PLOTDATA(const TPLOTCURVES &P);

// The gnuplot script that draws the curves of P from the data file DAT into its standard output.
std::string PLOTSCRIPT(const TPLOTCURVES &P, const std::string &DAT);

// Draws the plot of O.PLOT: EXITDONE when it was drawn, EXITBADARGS (with a line on stderr) when it
// could not be.
int PLOTMODE(const std::vector<TCHKFILE> &FILES, const TCHKOPTIONS &O);
