// Set-up of the eccentricity stage: the ratio series r/r' and the series of degree 0, 1/r'.
#pragma once

// ROWONE := 1/r', ROWTWO := r.
void ECCRATIO();
// ROWONE := r/r'; ROWTWO and ROWTRE := 1/r'. ROWTRE must be empty on entry.
void ECCSIMPLE();
