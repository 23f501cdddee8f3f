// The run record's fields: the record of a run and of each series file it wrote, the record's name,
// its clock format, and the files a run of a degree writes.
#include "record/unrectyp.h"

#include <cstring>

#include "text/unsername.h"

std::string ISOUTC(std::time_t T)
{
    std::tm u{};
    gmtime_r(&T, &u);
    char t[32];
    std::strftime(t, sizeof t, "%Y-%m-%dT%H:%M:%SZ", &u);
    return t;
}

std::vector<std::string> RUNFILENAMES(int M)
{
    std::vector<std::string> names;
    for (const char *kind : {"pec", "pol", "puf"}) {
        for (int n = 0; n <= M && n <= 255; ++n) names.push_back(TXTFILENAME((uint8_t)n, kind));
        // The Legendre stage writes cos H as pol01 whatever the degree.
        if (M == 0 && std::strcmp(kind, "pol") == 0) names.push_back("pol01.txt");
    }
    return names;
}

std::string PATHIN(const std::string &FOLDER, const std::string &NAME)
{
    return FOLDER.empty() ? NAME : FOLDER + "/" + NAME;
}
