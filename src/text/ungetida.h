// The run clock: the clock stamp of files and console lines, and the millisecond tick counter.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>

// Local date and time of day, read once; replaceable so that tests can fix the clock.
extern void (*READLOCALTIME)(std::tm &T);
void SYSTEMLOCALTIME(std::tm &T);

// "  DD.MM.YYYY  HHhMMmSSs", 23 characters, date and time from one reading of the clock.
std::string STRCURTIDA();

// A 32-bit millisecond tick counter, wrapping; replaceable so that tests can drive the progress rule.
extern uint32_t (*GETTICKCOUNT)();
uint32_t SYSTEMTICKCOUNT();
