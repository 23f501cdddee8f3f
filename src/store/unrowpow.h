// The truncation settings a run may choose: the order of each degree, from the run's order table, and
// the amplitude cut, with the text forms that the programs read.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One item of an order table: the order ORDER for every degree up to and including UPTO; the last
// item covers the rest (UPTO 255).
struct TORDERITEM {
    int8_t ORDER;
    uint8_t UPTO;
};

// Highest order and highest degree a run may ask for.
inline constexpr int MAXORDER = 30;
inline constexpr int MAXDEGREE = 99;

// The default table, "10:2,8:6,6:12,4".
extern const std::vector<TORDERITEM> DEFAULTORDERS;
// The table of the run; DEFAULTORDERS until the program entry sets another.
extern std::vector<TORDERITEM> ORDERTABLE;

// Reads an order table: "N:D" items, D increasing, then a last item "N" for the rest; a single "N" is
// one order for every degree. Orders 0..MAXORDER, never rising with the degree. False, with the reason
// in WHY, for anything else.
bool PARSEORDERS(const std::string &TEXT, std::vector<TORDERITEM> &T, std::string &WHY);
// The table as PARSEORDERS reads it, shortest form ("10:2,8:6,6:12,4", "6").
std::string ORDERSTEXT(const std::vector<TORDERITEM> &T);
// The order of degree NP in table T.
int8_t ORDEROF(const std::vector<TORDERITEM> &T, uint8_t NP);

// The amplitude cut of the run, which the run sequence puts into AMPLIM; DEFAULTAMPLIM until the
// program entry sets another.
extern long double RUNCUT;

// The order of degree NP in ORDERTABLE: by default 10 for NP 0..2, 8 for 3..6, 6 for 7..12, 4 from 13 on.
int8_t TOGETMAXSUM(uint8_t NP);

// Reads an amplitude cut: a decimal number >= 0, finite, to the nearest extended value (so "1e-9" gives
// DEFAULTAMPLIM exactly). False, with the reason in WHY, for anything else.
bool PARSECUT(const std::string &TEXT, long double &CUT, std::string &WHY);
