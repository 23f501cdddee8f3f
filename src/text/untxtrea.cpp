// The series file reader: a file's count line and term lines into a work series, the lines in the
// writer's layout by the column reader in chunks side by side, any other line by the general reader.
#include "text/untxtrea.h"

#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "runtime/unfaults.h"
#include "store/unallvar.h"
#include "text/unchunks.h"
#include "text/uncolsse.h"
#include "text/uncolumn.h"
#include "text/unsername.h"
#include "text/untxtbyt.h"
#include "text/untxttok.h"

namespace {

// Each thread's chunk buffers, kept from file to file so that their pages are not mapped anew.
thread_local std::vector<std::vector<TROWVAR>> READCHUNKS;

// Floating-point traps are off while amplitudes are converted: an out-of-range number in a file is a
// malformed file, reported as such, not a trap. The traps come back on however the reader is left.
struct TRAPSOFF {
    int saved;
    TRAPSOFF() : saved(fegetexcept()) { fedisableexcept(FE_ALL_EXCEPT); }
    ~TRAPSOFF()
    {
        std::feclearexcept(FE_ALL_EXCEPT);
        feenableexcept(saved);
    }
};

// A term line exactly as the writer makes it, read by its columns (COLUMNTERM): two blanks, the sign
// position, one digit, ".", sixteen digits, "e", the exponent's sign and two digits, a blank, six
// 4-character fields, a blank, six more, two blanks, the type letter and the line end. False, with
// nothing consumed, for any other line: the general reader then takes it, and its errors stay as
// they are.
bool FASTTERM(TXTCURSOR &C, TROWVAR &X)
{
    size_t len;
    if (!COLUMNTERM(C.P, (size_t)(C.E - C.P), X, len)) return false;
    C.P += len;
    ++C.LINE;
    return true;
}

// The first term lines, those in the writer's layout, parsed side by side in chunks of whole lines
// and stored in order as R[1..]; returns how many (at most COUNT), with C after the last of them.
// Where a chunk meets a line FASTTERM does not take, the chunks after it are dropped and the serial
// reader goes on from that line, reporting any error there as it always would.
int32_t TAKECHUNKS(TXTCURSOR &C, int32_t COUNT, TROWPTR &R)
{
    const int chunks = TXTCHUNKCOUNT(std::min<int64_t>(COUNT, (C.E - C.P) / COLLINELF));
    if (chunks <= 1) return 0;
    std::vector<const char *> at(chunks + 1);
    at[0] = C.P;
    at[chunks] = C.E;
    for (int i = 1; i < chunks; ++i) {
        const char *p = std::max(at[i - 1], C.P + (C.E - C.P) * i / chunks);
        while (p < C.E && p[-1] != '\n') ++p;
        at[i] = p;
    }
    // The chunks' terms in buffers kept from file to file, so that their pages are not mapped anew.
    std::vector<std::vector<TROWVAR>> &got = READCHUNKS;  // the caller's, in every chunk's task
    if (got.size() < (size_t)chunks) got.resize((size_t)chunks);
    std::vector<const char *> stop(chunks);
    TXTCHUNKS(chunks, [&](int i) {
        TXTCURSOR c{at[i], at[i + 1], C.NAME};
        got[i].clear();
        got[i].reserve((size_t)(at[i + 1] - at[i]) / COLLINELF + 1);
        TROWVAR X = RECNUL;
        while (c.P < at[i + 1] && FASTTERM(c, X)) {
            got[i].push_back(X);
            X = RECNUL;
        }
        stop[i] = c.P;
    });
    // The chunks taken, up to the first that stopped early, and where each goes; then stored side by
    // side.
    std::vector<int32_t> from(chunks + 1, 0);
    int taken = 0;
    int32_t k = 0;
    for (int i = 0; i < chunks && k < COUNT; ++i) {
        const int32_t take = (int32_t)std::min<int64_t>((int64_t)got[i].size(), COUNT - k);
        from[i] = k;
        k += take;
        from[i + 1] = k;
        taken = i + 1;
        C.LINE += take;
        C.P = stop[i];
        if (take < (int32_t)got[i].size()) {
            // The count ends inside this chunk: the cursor goes right after its last counted line
            // (each taken line is one line), so that what follows it is seen.
            C.P = at[i];
            for (int32_t l = 0; l < take; ++l) C.P = static_cast<const char *>(std::memchr(C.P, '\n', (size_t)(C.E - C.P))) + 1;
            break;
        }
        if (stop[i] != at[i + 1]) break;
    }
    ROWROOM(R, k);
    TXTCHUNKS(taken, [&](int i) {
        if (from[i + 1] > from[i])
            std::memcpy(&R[from[i] + 1], got[i].data(), sizeof(TROWVAR) * (size_t)(from[i + 1] - from[i]));
    });
    return k;
}

} // namespace

void TXTFREEREADER()
{
    std::vector<std::vector<TROWVAR>>().swap(READCHUNKS);
}

void REATXTONE(uint8_t N, const std::string &S, int32_t &M, TROWPTR &R)
{
    REATXTFILE(TXTFILEPATH(N, S), M, R);
}

void REATXTFILE(const std::string &NAME, int32_t &M, TROWPTR &R)
{
    size_t size = 0;
    const char *data = REATXTBYTES(NAME, size);
    REATXTTEXT(data, size, NAME, M, R);
}

void REATXTTEXT(const char *DATA, size_t SIZE, const std::string &NAME, int32_t &M, TROWPTR &R)
{
    TRAPSOFF traps;
    TXTCURSOR C{DATA, DATA + SIZE, NAME};
    C.SKIPLINE();
    // Line 2's count by the rule every reader of the files takes (the maximum power after it is not
    // the reader's: it reads any order).
    std::string_view t, order;
    if (!COUNTFIELDS(std::string_view(DATA, SIZE), t, order) || C.LINE != 2) C.BAD("the file ends before its count line");
    long long count;
    if (t.empty()) C.BAD("no term count");
    if (!READINT(t, LLONG_MIN, LLONG_MAX, count)) C.BAD("the term count " + SHOWN(t) + " is not a whole number");
    if (count < 0) C.BAD("negative term count " + std::string(t));
    if (count > INT32_MAX) C.BAD("term count " + std::string(t) + " exceeds the range of a series count");
    C.SKIPLINE();
    C.SKIPLINE();
    if (count > 0 && C.LINE != 4) C.BAD("the file ends in its head lines");
    const int32_t first = TAKECHUNKS(C, (int32_t)count, R);
    for (int32_t k = first + 1; k <= count; ++k) {
        TROWVAR X = RECNUL;
        if (FASTTERM(C, X)) {
            ROWROOM(R, k);
            R[k] = X;
            continue;
        }
        X = RECNUL;
        C.SKIPSPACE(true);
        if (C.P >= C.E)
            C.BAD("the file ends after " + std::to_string(k - 1) + " of its " + std::to_string(count) + " terms");
        t = C.TOKEN();
        if (!DECIMALSYNTAX(t)) C.BAD("amplitude " + SHOWN(t) + " is not a decimal number");
        errno = 0;
        char digits[64];
        if (t.size() < sizeof digits) {
            std::memcpy(digits, t.data(), t.size());
            digits[t.size()] = 0;
            X.AMP = std::strtold(digits, nullptr);
        } else {
            X.AMP = std::strtold(std::string(t).c_str(), nullptr);
        }
        if (!std::isfinite(X.AMP)) C.BAD("amplitude " + SHOWN(t) + " is out of range");
        // A decimal with a non-zero digit that comes out as zero lost its value below the range.
        if (X.AMP == 0 && NONZEROMANTISSA(t)) C.BAD("amplitude " + SHOWN(t) + " is out of range (it underflows to zero)");
        for (int i = 1; i <= 12; ++i) {
            C.SKIPSPACE(true);
            if (C.P >= C.E) C.BAD("the file ends inside term " + std::to_string(k));
            t = C.TOKEN();
            long long v;
            if (!READINT(t, -128, 127, v))
                C.BAD((i <= 6 ? "power " : "multiplier ") + SHOWN(t) + " is not a whole number in -128..127");
            if (i <= 6)
                X.MEC[i] = (int8_t)v;
            else
                X.MAR[i - 6] = (int8_t)v;
        }
        // Two separating characters, then the type letter, all on the term's own line.
        for (int i = 0; i < 3; ++i)
            if (C.P + i >= C.E || C.P[i] == '\n' || (C.P[i] == '\r' && C.P + i + 1 < C.E && C.P[i + 1] == '\n'))
                C.BAD("the term line ends before its type letter");
        X.FCS = C.P[2];
        if (X.FCS != 'C' && X.FCS != 'S') C.BAD("type " + SHOWN(std::string(1, X.FCS)) + " is neither C nor S");
        C.P += 3;
        // The type letter ends the term: a field after it (a file edited elsewhere, or another
        // layout) would be dropped unseen. Blanks may follow, then the line end (LF or CR LF).
        C.SKIPSPACE(false);
        if (C.P < C.E && !C.ATLINEEND()) C.BAD("more after the type letter of term " + std::to_string(k) + ": " + SHOWN(C.TOKEN()));
        C.SKIPLINE();
        // Room for the terms read, never for what the count line claims.
        ROWROOM(R, k);
        R[k] = X;
    }
    // The file ends with its last counted line: a longer run's tail, extra terms or garbage after it
    // would otherwise pass unseen.
    if (C.P < C.E)
        C.BAD("more after the last of its " + std::to_string(count) + " terms (the file must end there)");
    M = (int32_t)count;
}
