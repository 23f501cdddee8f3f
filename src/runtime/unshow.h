// Progress on standard error for long work, only where standard error is a terminal: one line,
// rewritten in place, with what is being done and the time elapsed; nothing at all otherwise, so that
// logs and pipes see exactly what they saw before. Standard output is never touched.
#pragma once
#include <string>

// Starts showing for the program TOOL on descriptor FD (standard error) when it is a terminal and
// standard output is not that same terminal (there the program's own lines would be written into the
// progress line; they show the progress themselves): the line appears once DELAYMS milliseconds have
// passed and is renewed four times a second.
void SHOWSTART(const std::string &TOOL, int DELAYMS, int FD = 2);
// What is being done now ("degree 12 of 27 (pol), about 3 s left"); shown with the elapsed time.
void SHOWWHAT(const std::string &WHAT);
// Stops showing and clears the line; nothing when showing never started.
void SHOWSTOP();
// Before a diagnostic: clears a line that is shown and lets none be shown again, so that the
// diagnostic stands on a line of its own. Allocates nothing and takes no lock (an allocation fault or a
// trap may call it).
void SHOWHALT();
// True while a line is being shown (standard error is a terminal and SHOWSTART was called).
bool SHOWING();
