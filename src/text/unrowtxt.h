// Series text files as a whole: the name, head and count line rules, the writer and the reader, one
// header for the stages and tools that both write and read, and their buffers freed together.
#pragma once
#include "text/unchunks.h"
#include "text/uncolsse.h"
#include "text/unsername.h"
#include "text/untxtbyt.h"
#include "text/untxtrea.h"
#include "text/untxtwrt.h"

// Frees the writer's kept chunk texts and the calling thread's read buffers (a host process, after a
// run: its memory goes back).
void TXTFREEBUFFERS();
