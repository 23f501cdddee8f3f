// The truncation order of a degree, from the run's order table.
#include "store/unrowpow.h"

#include "options/unoption.h"
#include "store/unallcon.h"

#include <cctype>
#include <cfenv>
#include <cmath>
#include <cstdlib>

const std::vector<TORDERITEM> DEFAULTORDERS = {{10, 2}, {8, 6}, {6, 12}, {4, 255}};
// Copied from DEFAULTORDERS during static initialization, so it has to stay below it in this file.
std::vector<TORDERITEM> ORDERTABLE = DEFAULTORDERS;
long double RUNCUT = DEFAULTAMPLIM;

namespace {

// A decimal number of at most three digits at P, no sign; -1 when there is none.
int READSMALL(const std::string &S, size_t &P)
{
    size_t start = P;
    int v = 0;
    while (P < S.size() && std::isdigit((unsigned char)S[P]) && P - start < 4) v = v * 10 + (S[P++] - '0');
    if (P == start || P - start > 3) return -1;
    return v;
}

} // namespace

// Items are gathered in a local table, and T is assigned only after the last one passes, so a
// refused text leaves T as it was.
bool PARSEORDERS(const std::string &TEXT, std::vector<TORDERITEM> &T, std::string &WHY)
{
    std::vector<TORDERITEM> out;
    size_t p = 0;
    // These starting values let the first item through: degree 0 is above -1, and order MAXORDER
    // is below MAXORDER + 1.
    int lastupto = -1, lastorder = MAXORDER + 1;
    for (;;) {
        const size_t itemstart = p;
        const int order = READSMALL(TEXT, p);
        if (order < 0) {
            // With no further comma, find gives npos and substr clamps the length to the end of
            // the text.
            WHY = SHOWVALUE(TEXT.substr(itemstart, TEXT.find(',', itemstart) - itemstart)) + " is not an order";
            return false;
        }
        if (order > MAXORDER) {
            WHY = "order " + std::to_string(order) + " is above " + std::to_string(MAXORDER);
            return false;
        }
        if (order > lastorder) {
            WHY = "order " + std::to_string(order) + " rises above the order " + std::to_string(lastorder) +
                  " of lower degrees (every degree is built from the ones before)";
            return false;
        }
        lastorder = order;
        // "6" ends here at once as {6, 255}; 255 is the largest uint8_t, so the last item matches
        // whatever degree is left.
        if (p == TEXT.size()) {
            out.push_back({(int8_t)order, 255});
            break;
        }
        if (TEXT[p] == ',') {
            WHY = "item " + SHOWVALUE(TEXT.substr(itemstart, p - itemstart)) + " needs ':D' (only the last item covers the rest)";
            return false;
        }
        if (TEXT[p] != ':') {
            WHY = SHOWVALUE(TEXT.substr(itemstart)) + " is not of the form N:D";
            return false;
        }
        ++p;
        const int upto = READSMALL(TEXT, p);
        if (upto < 0 || (p < TEXT.size() && TEXT[p] != ',')) {
            WHY = SHOWVALUE(TEXT.substr(itemstart, TEXT.find(',', itemstart) - itemstart)) + " is not of the form N:D";
            return false;
        }
        if (upto > MAXDEGREE) {
            WHY = "degree " + std::to_string(upto) + " is above " + std::to_string(MAXDEGREE);
            return false;
        }
        // Strictly increasing bounds let ORDEROF take the first item that fits.
        if (upto <= lastupto) {
            WHY = "degree " + std::to_string(upto) + " does not increase on " + std::to_string(lastupto);
            return false;
        }
        lastupto = upto;
        out.push_back({(int8_t)order, (uint8_t)upto});
        if (p == TEXT.size()) {
            WHY = "the last item must be an order without ':D', for the remaining degrees";
            return false;
        }
        // Steps over the comma; after a trailing one, as in "10:2,", the next READSMALL finds no
        // digit and the text is refused.
        ++p;
    }
    T = out;
    return true;
}

std::string ORDERSTEXT(const std::vector<TORDERITEM> &T)
{
    std::string s;
    for (size_t i = 0; i < T.size(); ++i) {
        if (i) s += ",";
        s += std::to_string(T[i].ORDER);
        if (i + 1 < T.size()) s += ":" + std::to_string(T[i].UPTO);
    }
    return s;
}

int8_t ORDEROF(const std::vector<TORDERITEM> &T, uint8_t NP)
{
    // With the default table, degree 7 passes over bounds 2 and 6 and stops at 12, giving order 6.
    for (const TORDERITEM &t : T)
        if (NP <= t.UPTO) return t.ORDER;
    // Reached only when no bound covers NP; back() needs a table that is not empty.
    return T.back().ORDER;
}

int8_t TOGETMAXSUM(uint8_t NP)
{
    return ORDEROF(ORDERTABLE, NP);
}

bool PARSECUT(const std::string &TEXT, long double &CUT, std::string &WHY)
{
    long double v;
    if (!READDECIMAL(TEXT, v, WHY)) return false;
    if (v < 0) {
        WHY = "the cut " + SHOWVALUE(TEXT) + " is negative";
        return false;
    }
    CUT = v;
    return true;
}
