// Series text files as a whole: the name, head and count line rules, the writer and the reader, one
// header for the stages and tools that both write and read, and their buffers freed together.
#include "text/unrowtxt.h"

void TXTFREEBUFFERS()
{
    TXTFREEWRITER();
    TXTFREEBYTES();
    TXTFREEREADER();
}
