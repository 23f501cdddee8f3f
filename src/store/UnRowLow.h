// Moves of the result series ROWTRE and the auxiliary series ROWAUX into another work series.
#pragma once
#include <cstdint>

#include "store/unalltyp.h"

// RT[1..MS] := RS[1..MS] and MT := MS: bytes moved, in parts on the run's threads for large series.
void COPYROW(int32_t &MT, TROWPTR &RT, int32_t MS, const TROWPTR &RS);
// I = 1: ROWONE := ROWTRE; 2: ROWTWO := ROWTRE; 3: ROWAUX := ROWTRE; any other I: nothing.
void LOWERROW(uint8_t I);
// I = 1: ROWONE := ROWAUX; 2: ROWTWO := ROWAUX; 3: ROWTRE := ROWAUX; any other I: nothing.
void LOWERAUX(uint8_t I);
