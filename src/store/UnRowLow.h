// Moves of the result series ROWTRE and the auxiliary series ROWAUX into another work series.
#pragma once
#include <cstdint>

// I = 1: ROWONE := ROWTRE; 2: ROWTWO := ROWTRE; 3: ROWAUX := ROWTRE; any other I: nothing.
void LOWERROW(uint8_t I);
// I = 1: ROWONE := ROWAUX; 2: ROWTWO := ROWAUX; 3: ROWTRE := ROWAUX; any other I: nothing.
void LOWERAUX(uint8_t I);
