// The progress line of the series product.
#include "algebra/progress.h"

#include <string>

#include "text/unconsol.h"

void PROGRESSLINE(int32_t MA, int32_t MB, int32_t COUNT)
{
    CONLINE("  " + std::to_string(MA) + " * " + std::to_string(MB) + " = " + std::to_string(COUNT) +
            "   term by term");
}
