// The exit statuses of the programs (disturb and its tools): one table for them all.
#pragma once

// A complete run, or every check passed.
inline constexpr int EXITDONE = 0;
// A fault stopped the work (file, memory, arithmetic), or a check failed.
inline constexpr int EXITFAULT = 1;
// Bad arguments or bad input: nothing was computed from them.
inline constexpr int EXITBADARGS = 2;
// A check that cannot decide at the settings given (its bound is not smaller than what it checks).
inline constexpr int EXITUNDECIDED = 3;
