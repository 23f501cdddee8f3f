// The truncation settings a run may choose: the order of each degree, from the run's order table, and
// the amplitude cut (their text forms are read by options/unoption).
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

// The order of degree NP in table T.
int8_t ORDEROF(const std::vector<TORDERITEM> &T, uint8_t NP);

// The amplitude cut of the run, which the run sequence puts into AMPLIM; DEFAULTAMPLIM until the
// program entry sets another.
extern long double RUNCUT;

// The order of degree NP in ORDERTABLE: by default 10 for NP 0..2, 8 for 3..6, 6 for 7..12, 4 from 13 on.
int8_t TOGETMAXSUM(uint8_t NP);
