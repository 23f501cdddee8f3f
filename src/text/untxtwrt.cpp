// The series file writer: the head lines and one fixed-column line per term, CR LF ended, the term
// lines formatted in chunks side by side.
#include "text/untxtwrt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "runtime/unfaults.h"
#include "store/unallvar.h"
#include "store/unrowpow.h"
#include "text/unbehind.h"
#include "text/unchunks.h"
#include "text/uncolumn.h"
#include "text/undigest.h"
#include "text/unforstr.h"
#include "text/ungetida.h"
#include "text/unheld.h"
#include "text/unsername.h"

void (*WROTESERIES)(uint8_t N, const std::string &S) = nullptr;

namespace {

// The writer's chunk texts, kept from file to file so that their pages are not mapped and cleared
// anew.
std::vector<std::string> WRITTENTEXT;

// V right-aligned in W characters, at D; returns the length.
int PUTINT(char *D, long long V, int W)
{
    char t[24];
    int n = 0;
    bool neg = V < 0;
    unsigned long long u = neg ? 0ull - (unsigned long long)V : (unsigned long long)V;
    do {
        t[n++] = (char)('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (neg) t[n++] = '-';
    int len = 0;
    for (int i = n; i < W; ++i) D[len++] = ' ';
    while (n > 0) D[len++] = t[--n];
    return len;
}

// Every signed byte right-aligned in its field.
struct TBYTEFIELDS {
    char F[256][COLFIELD];
    TBYTEFIELDS()
    {
        for (int v = -128; v <= 127; ++v) PUTINT(F[v + 128], v, COLFIELD);
    }
};
const TBYTEFIELDS BYTEFIELDS;

// Six numbers in their fields; a number that fills its field gets one blank more before it, so that it
// never touches the number on its left (only -128..-100 do).
int PUTGROUP(char *D, const int8_t *V)
{
    int len = 0;
    for (int i = 0; i < 6; ++i) {
        if (i > 0 && V[i] < -99) D[len++] = ' ';
        std::memcpy(D + len, BYTEFIELDS.F[V[i] + 128], COLFIELD);
        len += COLFIELD;
    }
    return len;
}

// N blanks at D; returns N.
inline int PUTBLANKS(char *D, int N)
{
    for (int i = 0; i < N; ++i) D[i] = ' ';
    return N;
}

// The term lines of R[FROM..TO] appended to TEXT; the first term whose amplitude is not finite is
// left in BAD (0 for none), and nothing is written from it on.
void TERMLINES(const TROWPTR &R, int32_t FROM, int32_t TO, std::string &TEXT, int32_t &BAD)
{
    BAD = 0;
    char line[160];
    for (int32_t k = FROM; k <= TO; ++k) {
        const TROWVAR &T = R.P[k - 1];
        if (!std::isfinite(T.AMP)) {
            BAD = k;
            return;
        }
        int len = PUTBLANKS(line, COLOPEN);
        len += PUTAMP26(line + len, T.AMP);
        len += PUTBLANKS(line + len, COLGAPAMP);
        len += PUTGROUP(line + len, T.MEC.V);
        len += PUTBLANKS(line + len, COLGAPGROUP);
        len += PUTGROUP(line + len, T.MAR.V);
        len += PUTBLANKS(line + len, COLGAPTYPE);
        line[len++] = T.FCS;
        line[len++] = '\r';
        line[len++] = '\n';
        TEXT.append(line, len);
    }
}

} // namespace

void TXTFREEWRITER()
{
    std::vector<std::string>().swap(WRITTENTEXT);
}

void WRTTXTONE(uint8_t N, const std::string &S, int32_t M, const TROWPTR &R)
{
    const std::string name = TXTFILEPATH(N, S);
    std::string head;
    if (!HEADLINES(N, S, STRCURTIDA(), M, TOGETMAXSUM(N), head))
        FAULTFILE("WRTTXTONE", name, 0, "term count " + std::to_string(M) + " does not fit its field");
    // The terms the buffer holds, in chunks formatted side by side; a term past the buffer is an index
    // fault, reported (below) only when every term before it was written.
    const int32_t held = std::min(M, R.CAP);
    const int chunks = TXTCHUNKCOUNT(held);
    std::vector<std::string> &text = WRITTENTEXT;
    if (text.size() < (size_t)chunks) text.resize((size_t)chunks);
    std::vector<int32_t> bad(chunks, 0);
    // A run that proves its read-backs keeps each chunk's proof: taken here, on the chunk's thread,
    // for a file in chunks side by side; for a file of one chunk by the writer (behind the run when it
    // writes behind).
    std::vector<std::string> digests(PROVEREADS && chunks > 1 ? chunks : 0);
    TXTCHUNKS(chunks, [&](int i) {
        const int32_t from = 1 + (int32_t)((int64_t)held * i / chunks), to = (int32_t)((int64_t)held * (i + 1) / chunks);
        text[i].clear();
        text[i].reserve((size_t)std::max(0, to - from + 1) * COLLINECRLF);
        TERMLINES(R, from, to, text[i], bad[i]);
        if (!digests.empty() && bad[i] == 0) digests[i] = PROOFOF(text[i].data(), text[i].size());
    });
    for (int i = 0; i < chunks; ++i)
        if (bad[i] != 0)
            FAULTFILE("WRTTXTONE", name, 0, "term " + std::to_string(bad[i]) + " has an amplitude that is not a finite number");
    if (M > held) (void)R[held + 1];
    text.resize((size_t)chunks);
    if (BEHINDON()) {
        BEHINDFILE(name, std::move(head), text, std::move(digests));
    } else {
        const std::string why = WRITESERIESFILE(name, head, text, digests);
        if (!why.empty()) FAULTFILE("WRTTXTONE", name, 0, why);
    }
    if (WROTESERIES) WROTESERIES(N, S);
}
