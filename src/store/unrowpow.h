// The truncation order of a degree.
#pragma once
#include <cstdint>

// 10 for NP 0..2, 8 for 3..6, 6 for 7..12, 4 from 13 on.
int8_t TOGETMAXSUM(uint8_t NP);
