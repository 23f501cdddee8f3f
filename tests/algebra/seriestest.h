// Helpers for the series tests: load a work series from a list of terms, read it back, and compare two
// series term by term with the amplitudes compared bit for bit.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "store/unalltyp.h"

// The 10 significant bytes of an x87 extended value; the rest of its 16 bytes is padding.
inline constexpr size_t AMPBYTES = 10;

inline bool SAMEBITS(long double a, long double b)
{
    return std::memcmp(&a, &b, AMPBYTES) == 0;
}

// Every field of the two terms equal, the amplitude bit for bit (so -0 differs from +0).
inline bool SAMETERM(const TROWVAR &a, const TROWVAR &b)
{
    return a.NPA == b.NPA && a.NPB == b.NPB && a.FCS == b.FCS && std::memcmp(a.MEC.V, b.MEC.V, NUMSEL) == 0 &&
           std::memcmp(a.MAR.V, b.MAR.V, MAXARG) == 0 && SAMEBITS(a.AMP, b.AMP);
}

inline std::string TERMTEXT(const TROWVAR &t)
{
    std::ostringstream s;
    s.precision(21);
    s << t.AMP << " [" << (int)t.NPA << "," << (int)t.NPB << "] MEC(";
    for (int i = 0; i < NUMSEL; ++i) s << (i ? "," : "") << (int)t.MEC.V[i];
    s << ") MAR(";
    for (int i = 0; i < MAXARG; ++i) s << (i ? "," : "") << (int)t.MAR.V[i];
    s << ") " << t.FCS;
    return s.str();
}

inline void LOADSERIES(int32_t &ME, TROWPTR &RO, const std::vector<TROWVAR> &terms)
{
    ME = 0;
    ROWROOM(RO, (long long)terms.size());
    for (const TROWVAR &t : terms) RO[++ME] = t;
}

inline std::vector<TROWVAR> SERIESOF(int32_t ME, const TROWPTR &RO)
{
    std::vector<TROWVAR> v;
    for (int32_t k = 1; k <= ME; ++k) v.push_back(RO[k]);
    return v;
}

// Same length, and the same term at every position; names the first difference.
inline testing::AssertionResult SAMESERIES(const std::vector<TROWVAR> &got, const std::vector<TROWVAR> &want)
{
    if (got.size() != want.size())
        return testing::AssertionFailure() << got.size() << " terms, expected " << want.size();
    for (size_t k = 0; k < got.size(); ++k)
        if (!SAMETERM(got[k], want[k]))
            return testing::AssertionFailure() << "term " << k + 1 << ": " << TERMTEXT(got[k]) << ", expected "
                                               << TERMTEXT(want[k]);
    return testing::AssertionSuccess();
}

// TERM with tags.
inline TROWVAR TAGGED(TROWVAR t, int npa, int npb)
{
    t.NPA = (uint8_t)npa;
    t.NPB = (uint8_t)npb;
    return t;
}
