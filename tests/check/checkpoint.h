// A point of the checks for the tests: e, s, e', s', a, a' and the six angles as lists.
#pragma once
#include <initializer_list>
#include <numbers>

#include "check/uncheck.h"

inline constexpr long double PI = std::numbers::pi_v<long double>;

inline TCHKPOINT POINT(std::initializer_list<long double> sel, std::initializer_list<long double> arg)
{
    TCHKPOINT P{};
    int i = 1;
    for (long double v : sel) P.SEL[i++] = v;
    i = 1;
    for (long double v : arg) P.ARG[i++] = v;
    return P;
}
