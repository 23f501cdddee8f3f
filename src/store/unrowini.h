// The zero term and the resets of the work series.
#pragma once

// Sets RECNUL: tags 0, amplitude 0, powers and multipliers 0, type 'C'.
void RECNULLO();
// Empties all nine work series: counts 0, every entry of its capacity set to RECNUL.
void ROWNULLO();
// Empties ROWTRE and ROWAUX the same way; the other seven series are not touched.
void ROWTRENUL();
