// The run record's fields: the record of a run and of each series file it wrote, the record's name,
// its clock format, and the files a run of a degree writes.
#pragma once
#include <ctime>
#include <string>
#include <vector>

// The record's name in the output folder.
inline constexpr char RUNRECNAME[] = "disturb-run.json";

// One series file of the run.
struct TRUNFILE {
    std::string NAME;        // "pec00.txt"
    std::string KIND;        // "pec", "pol" or "puf"
    int DEGREE = 0;          // from the name
    int ORDER = 0;           // the maximum power of line 2
    long long TERMS = 0;     // the term count of line 2
    std::string SHA256;      // 64 lower-case hex digits of the whole file, as sha256sum gives it
    std::string SHA256BODY;  // the same of everything after the first CR LF (the stamp line)
};

// The record: the fields of disturb-run.json, in its order.
struct TRUNREC {
    std::string PROGRAM = "disturb";
    std::string VERSION;
    std::vector<std::string> ARGUMENTS;  // argv[1..] as given
    int DEGREE = 0;
    std::string ORDERS;                  // canonical, as ORDERSTEXT gives it
    std::vector<int> ORDEROFDEGREE;      // DEGREE + 1 orders
    std::string CUT;                     // decimal text that PARSECUT reads to the run's cut
    int THREADS = 1;
    std::string START, END;              // ISO 8601 UTC, "2026-12-25T17:40:00Z"
    int LDDIGITS = 0, LDMAXEXP = 0;      // long double mantissa digits and maximum exponent
    std::vector<TRUNFILE> FILES;
};

// ISO 8601 UTC of a time, "2026-12-25T17:40:00Z".
std::string ISOUTC(std::time_t T);

// The names of the series files a run of degrees 0..M writes: pec00..pecMM, pol00..polMM (and pol01,
// cos H, which a run of degree 0 writes too), puf00..pufMM.
std::vector<std::string> RUNFILENAMES(int M);

// FOLDER/NAME, or NAME alone for the current folder ("").
std::string PATHIN(const std::string &FOLDER, const std::string &NAME);
