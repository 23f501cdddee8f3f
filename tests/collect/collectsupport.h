// Fixtures of the collect tests: one default run of the built disturb per test program, the built
// disturb-collect, and small run folders made by hand.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "collect/uncolrun.h"
#include "store/unallvar.h"
#include "testsupport.h"
#include "text/unrowtxt.h"

// A family key as given, type F.
inline TFAMKEY KEY(std::initializer_list<int> pow, std::initializer_list<int> arg, char f = 'C')
{
    TFAMKEY K{};
    int i = 0;
    for (int p : pow) K.POW[i++] = (int8_t)p;
    i = 0;
    for (int a : arg) K.ARG[i++] = (int16_t)a;
    K.FCS = f;
    return K;
}

inline const char *COLLECTEXE()
{
    return DISTURB_COLLECT_EXE;
}

// A folder removed with its files at the end of the test program.
struct TEMPFOLDER {
    std::string PATH;
    TEMPFOLDER()
    {
        std::string t = (std::filesystem::temp_directory_path() / "disturb-collect-test-XXXXXX").string();
        if (mkdtemp(t.data()) == nullptr) std::abort();
        PATH = t;
    }
    ~TEMPFOLDER()
    {
        std::error_code ec;
        std::filesystem::remove_all(PATH, ec);
    }
};

// The folder of a complete default run of the built disturb, made on first use ("" if it failed).
inline const std::string &DEFAULTRUN()
{
    static TEMPFOLDER F;
    static std::string made = [] {
        std::string out, err;
        int rc = RUNCOMMAND("cd '" + F.PATH + "' && '" + DISTURBEXE() + "'", out, err);
        return rc == 0 ? F.PATH : std::string();
    }();
    return made;
}

// One file of a hand-made run: its degree and terms (written with the default order of the degree).
struct THANDFILE {
    int N;
    std::vector<TROWVAR> TERMS;
};

// Writes the files into FOLDER through the series writer (stamps from the fixed clock), with empty
// pec and pol files of the same degrees.
inline void WRITEHANDRUN(const std::string &FOLDER, const std::vector<THANDFILE> &FILES)
{
    std::string old = std::filesystem::current_path().string();
    std::filesystem::current_path(FOLDER);
    FIXCLOCK();
    FRESHSTORE();
    // The collector reads the pec and pol files of every degree beside the puf files: empty ones here.
    for (const char *p : {"pec", "pol"})
        for (const THANDFILE &f : FILES) WRTTXTONE((uint8_t)f.N, p, 0, ROWTRE);
    for (const THANDFILE &f : FILES) {
        MECTRE = 0;
        for (const TROWVAR &t : f.TERMS) ROWTRE[++MECTRE] = t;
        WRTTXTONE((uint8_t)f.N, "puf", MECTRE, ROWTRE);
    }
    RESTORECLOCK();
    std::filesystem::current_path(old);
}

// The hand-made run of the collect tests, degrees 0..2 (see uncolrun_test.cpp for what it collects to).
inline std::vector<THANDFILE> HANDRUN()
{
    return {
        {0, {TERM(1, {0, 0, 0, 0, 0, -1}, {0, 0, 0, 0, 0, 0})}},
        {1,
         {TERM(1, {0, 0, 0, 0, 1, -2}, {1, 1, 1, -1, -1, -1}), TERM(-0.5L, {1, 0, 0, 0, 1, -2}, {0, 1, 1, -1, -1, -1}),
          TERM(0.25L, {0, 2, 0, 0, 1, -2}, {0, 2, 0, 0, 0, 0})}},
        {2,
         {TERM(0.75L, {0, 0, 0, 0, 2, -3}, {2, 2, 2, -2, -2, -2}), TERM(0.125L, {0, 0, 0, 0, 2, -3}, {0, 0, 0, 0, 0, 0}),
          TERM(2, {0, 2, 0, 0, 2, -3}, {0, 2, 0, 0, 0, 0})}},
    };
}
