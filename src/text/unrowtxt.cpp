// Series text files: the name, the three head lines and one fixed-column line per term, CR LF ended.
#include "text/unrowtxt.h"

#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <emmintrin.h>
#include <initializer_list>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "store/unallvar.h"
#include "runtime/unfaults.h"
#include "store/unrowpow.h"
#include "runtime/unthreads.h"
#include "text/unbehind.h"
#include "text/undigest.h"
#include "text/unheld.h"
#include "text/unforstr.h"
#include "text/ungetida.h"

static const char TITLELINE[] =
    "                             e   s   e'  s'  a   a'   l   g   h   l'  g'  h' f";

std::string STRFORMUL(uint8_t N, const std::string &S)
{
    std::string NN = BYTETOFIXSTR(N, 2);
    if (S.find("pec") != std::string::npos) return "(1/r')*(r/r')^" + NN;
    if (S.find("pol") != std::string::npos) return "P_(" + NN + ")(cos(H))";
    if (S.find("puf") != std::string::npos) return "(1/r')*(r/r')^" + NN + "*P_(" + NN + ")(cos(H))";
    return "";
}

std::string RUNFOLDER;
void (*WROTESERIES)(uint8_t N, const std::string &S) = nullptr;

std::string TXTFILEPATH(uint8_t N, const std::string &S)
{
    return RUNFOLDER.empty() ? TXTFILENAME(N, S) : RUNFOLDER + "/" + TXTFILENAME(N, S);
}

// V right-aligned in W characters, at D; returns the length.
static int PUTINT(char *D, long long V, int W)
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

// Every signed byte right-aligned in 4 characters.
struct TBYTEFIELDS {
    char F[256][4];
    TBYTEFIELDS()
    {
        for (int v = -128; v <= 127; ++v) PUTINT(F[v + 128], v, 4);
    }
};
static const TBYTEFIELDS BYTEFIELDS;

// Six numbers in 4-character fields; a number that fills its field gets one blank more before it, so
// that it never touches the number on its left (only -128..-100 do).
static int PUTGROUP(char *D, const int8_t *V)
{
    int len = 0;
    for (int i = 0; i < 6; ++i) {
        if (i > 0 && V[i] < -99) D[len++] = ' ';
        std::memcpy(D + len, BYTEFIELDS.F[V[i] + 128], 4);
        len += 4;
    }
    return len;
}

[[noreturn]] static void FILEFAULT(const char *routine, const std::string &name, const char *what, int err)
{
    FAULTFILE(routine, name, 0, what + (err != 0 ? std::string(": ") + std::strerror(err) : std::string()));
}

int TXTTHREADS = 1;
thread_local bool TXTALONE = false;

namespace {
// The writer's chunk texts, kept from file to file so that their pages are not mapped and cleared
// anew; and each thread's read buffer, kept the same way.
std::vector<std::string> WRITTENTEXT;
struct TFREEBYTES {
    void operator()(char *P) const { std::free(P); }
};
thread_local std::unique_ptr<char[], TFREEBYTES> READDATA;
thread_local size_t READROOM = 0;
thread_local std::vector<std::vector<TROWVAR>> READCHUNKS;
} // namespace

void TXTFREEBUFFERS()
{
    std::vector<std::string>().swap(WRITTENTEXT);
    READDATA.reset();
    READROOM = 0;
    std::vector<std::vector<TROWVAR>>().swap(READCHUNKS);
}

namespace {

// Runs WORK(i) for i = 0..N-1 on the run's threads (chunk 0 on the caller's), each with the caller's
// floating-point environment: rounding, precision control and traps, on which the digits and values
// of a conversion depend. WORK reports what goes wrong as a value and never stops the run itself, so
// nothing a worker does can write anything or end the process.
template <class F>
void TXTCHUNKS(int N, F &&WORK)
{
    using TWORK = std::remove_reference_t<F>;
    if (N <= 1) {
        WORK(0);
        return;
    }
    RUNTASKS(N, [](void *CTX, int I) { (*static_cast<TWORK *>(CTX))(I); }, (void *)&WORK);
}

// The parts COUNT items are cut into for TXTCHUNKS: one per thread, each of PER items at least, below
// which a thread costs more than it saves; one on a thread that reads alone.
int TXTPARTS(int64_t COUNT, int64_t PER)
{
    return TXTALONE ? 1 : (int)std::max<int64_t>(1, std::min<int64_t>(TXTTHREADS, COUNT / PER));
}

// How many chunks a file of TERMS terms is cut into.
int TXTCHUNKCOUNT(int64_t TERMS)
{
    return TXTPARTS(TERMS, TXTCHUNKTERMS);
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
        line[0] = ' ';
        int len = 1 + PUTAMP26(line + 1, T.AMP);
        line[len++] = ' ';
        len += PUTGROUP(line + len, T.MEC.V);
        line[len++] = ' ';
        len += PUTGROUP(line + len, T.MAR.V);
        line[len++] = ' ';
        line[len++] = ' ';
        line[len++] = T.FCS;
        line[len++] = '\r';
        line[len++] = '\n';
        TEXT.append(line, len);
    }
}

} // namespace

void WRTTXTONE(uint8_t N, const std::string &S, int32_t M, const TROWPTR &R)
{
    const std::string name = TXTFILEPATH(N, S);
    std::string head = "  " + STRCURTIDA() + "    expression " + STRFORMUL(N, S) + "\r\n";
    char line[160];
    int len = PUTINT(line, M, 21);  // eleven blanks, then the count in 10 characters
    if (len > 21) FAULTFILE("WRTTXTONE", name, 0, "term count " + std::to_string(M) + " does not fit its field");
    len += PUTINT(line + len, TOGETMAXSUM(N), 4);
    head.append(line, len);
    head += "    number of terms and maximum power\r\n";
    head += TITLELINE;
    head += "\r\n";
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
        text[i].reserve((size_t)std::max(0, to - from + 1) * 80);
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

void REATXTONE(uint8_t N, const std::string &S, int32_t &M, TROWPTR &R)
{
    REATXTFILE(TXTFILEPATH(N, S), M, R);
}

namespace {
// Bytes a thread reads at least of a large file.
constexpr size_t READPARTBYTES = (size_t)1 << 20;
} // namespace

const char *REATXTBYTES(const std::string &NAME, size_t &SIZE)
{
    POLLSTOP();
    // A file the run wrote is read once it is written.
    BEHINDWAIT(NAME);
    // Without blocking: a FIFO in a file's place would wait for a writer for ever.
    int fd;
    // Nor through a link: a series file is a file of its folder, and a link may lead anywhere.
    do fd = open(NAME.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == ELOOP) FILEFAULT("REATXTONE", NAME, "a symbolic link, not a file of its folder (series files are read only as they stand in the folder)", 0);
    if (fd < 0) FILEFAULT("REATXTONE", NAME, "cannot open the file", errno);
    struct stat st;
    if (fstat(fd, &st) != 0) {
        const int err = errno;
        close(fd);
        FILEFAULT("REATXTONE", NAME, "cannot examine the file", err);
    }
    // A device, a FIFO or a folder has no size to hold the read to (a link to /dev/zero gives bytes
    // without end).
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        FILEFAULT("REATXTONE", NAME, "not a regular file", 0);
    }
    const std::string other = SAMEASWRITTEN(NAME, st);
    if (!other.empty()) {
        close(fd);
        FAULT("REATXTONE", NAME + ": " + other);
    }
    // Read in place, exactly as many bytes as fstat gave, into a buffer kept from file to file, so
    // that its pages are not mapped and cleared anew each time. It grows to the file's size and a
    // quarter more, never beyond: the files of a run grow a little from degree to degree, and a
    // buffer of the exact size was new memory for every file (two thirds of the page faults of a
    // high-degree run on threads).
    std::unique_ptr<char[], TFREEBYTES> &data = READDATA;
    size_t &room = READROOM;
    const size_t size = (size_t)st.st_size;
    if (room < size + 1) {
        data.reset();
        room = 0;
        // A file too large for the memory the process may have is bad input, told as such: a sparse
        // file of gigabytes is no series file. (By malloc, which returns null where new would end the
        // program through its allocation fault.)
        size_t want = size + 1 + size / 4;
        data.reset(static_cast<char *>(std::malloc(want)));
        if (!data) {
            want = size + 1;
            data.reset(static_cast<char *>(std::malloc(want)));
        }
        if (!data) {
            close(fd);
            // Larger than the address space the process may have, or than the machine's memory: the
            // file's fault. A file of a plausible size on a machine short of memory: the run's.
            struct rlimit as {};
            const unsigned long long limit = getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY ? (unsigned long long)as.rlim_cur : ~0ull;
            const long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGESIZE);
            const unsigned long long memory = pages > 0 && page > 0 ? (unsigned long long)pages * (unsigned long long)page : ~0ull;
            if (size >= limit || size >= memory)
                FAULTFILE("REATXTONE", NAME, 0, "too large to read (" + std::to_string((unsigned long long)size) +
                                                    " bytes, more than the memory the process may have)");
            if (const std::new_handler h = std::get_new_handler()) h();
            throw std::bad_alloc();
        }
        room = want;
    }
    // A large file in parts on the threads: the copy out of the system's cache is most of the read.
    const int parts = TXTPARTS((int64_t)size, (int64_t)READPARTBYTES);
    // Part i is bytes EDGE(i) .. EDGE(i + 1) - 1.
    const auto edge = [&](int i) { return i == parts ? size : size / (size_t)parts * (size_t)i; };
    std::vector<size_t> came((size_t)parts, 0);
    std::vector<int> why((size_t)parts, 0);
    char *into = data.get();
    TXTCHUNKS(parts, [&](int i) {
        size_t at = edge(i);
        while (at < edge(i + 1)) {
            const ssize_t r = pread(fd, into + at, edge(i + 1) - at, (off_t)at);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                why[(size_t)i] = r < 0 ? errno : 0;
                break;
            }
            at += (size_t)r;
        }
        came[(size_t)i] = at - edge(i);
    });
    int err = 0;
    bool whole = true;
    for (int i = 0; i < parts; ++i) {
        if (why[(size_t)i] != 0 && err == 0) err = why[(size_t)i];
        whole = whole && came[(size_t)i] == edge(i + 1) - edge(i);
    }
    // One byte more tells a file that grew while it was read.
    char more;
    ssize_t extra;
    do extra = err == 0 && whole ? pread(fd, &more, 1, (off_t)size) : 0;
    while (extra < 0 && errno == EINTR);
    if (extra < 0) err = errno;
    close(fd);
    if (err != 0) FILEFAULT("REATXTONE", NAME, "cannot read the file", err);
    if (!whole || extra > 0) FILEFAULT("REATXTONE", NAME, "the file changed its size while it was read", 0);
    into[size] = 0;
    // A file the run wrote is read back as the bytes it wrote, proven part by part by the proofs
    // taken while writing (TPROOF), the parts side by side.
    TWRITTENFILE w;
    if (PROVEREADS && WRITTENFILE(NAME, w)) {
        const size_t n = w.PARTEND.size();
        std::vector<char> same(n, 0);
        if (n > 0 && w.PARTEND.back() == size) {
            const int tasks = TXTALONE ? 1 : (int)std::min<size_t>(n, (size_t)std::max(1, TXTTHREADS));
            TXTCHUNKS(tasks, [&](int t) {
                for (size_t i = (size_t)t; i < n; i += (size_t)tasks) {
                    const size_t from = i == 0 ? 0 : w.PARTEND[i - 1];
                    same[i] = PROOFOF(into + from, w.PARTEND[i] - from) == w.PARTDIGEST[i];
                }
            });
        }
        for (size_t i = 0; i < n || n == 0; ++i)
            if (n == 0 || !same[i]) FAULT("REATXTONE", NAME + ": " + NOTASWRITTEN);
    }
    SIZE = size;
    return data.get();
}

void REATXTFILE(const std::string &NAME, int32_t &M, TROWPTR &R)
{
    size_t size = 0;
    const char *data = REATXTBYTES(NAME, size);
    REATXTTEXT(data, size, NAME, M, R);
}

namespace {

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

// A cursor over the file contents that knows its line.
struct TXTCURSOR {
    const char *P, *E;
    const std::string &NAME;
    long LINE = 1;

    [[noreturn]] void BAD(const std::string &what) const
    {
        FAULTFILE("REATXTONE", NAME, LINE, what);
    }
    // A line feed, or a carriage return right before one.
    bool ATLINEEND() const { return P < E && (*P == '\n' || (*P == '\r' && P + 1 < E && P[1] == '\n')); }
    void SKIPLINE()
    {
        while (P < E && *P != '\n') ++P;
        if (P < E) {
            ++P;
            ++LINE;
        }
    }
    void SKIPSPACE(bool lineends)
    {
        for (;;) {
            if (P < E && (*P == ' ' || *P == '\t')) {
                ++P;
            } else if (lineends && ATLINEEND()) {
                if (*P == '\r') ++P;
                ++P;
                ++LINE;
            } else {
                return;
            }
        }
    }
    std::string_view TOKEN()
    {
        const char *b = P;
        while (P < E && *P != ' ' && *P != '\t' && !ATLINEEND()) ++P;
        return std::string_view(b, (size_t)(P - b));
    }
};

// The token as it may be shown in a diagnostic: printable, and not too long.
std::string SHOWN(std::string_view t)
{
    std::string s;
    for (char c : t.substr(0, 40)) s += (c >= 32 && c < 127) ? c : '?';
    if (t.size() > 40) s += "...";
    return "\"" + s + "\"";
}

bool ALLDIGITS(std::string_view t, size_t from, size_t to)
{
    if (from >= to) return false;
    for (size_t i = from; i < to; ++i)
        if (t[i] < '0' || t[i] > '9') return false;
    return true;
}

// [+-]digits, with the value in LO..HI.
bool READINT(std::string_view t, long long LO, long long HI, long long &V)
{
    size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
    if (!ALLDIGITS(t, i, t.size())) return false;
    long long v = 0;
    for (size_t k = i; k < t.size(); ++k) {
        v = v * 10 + (t[k] - '0');
        if (v > 1000000000000LL) return false;
    }
    V = t[0] == '-' ? -v : v;
    return V >= LO && V <= HI;
}

// A decimal number: [+-] digits [. digits] [e|E [+-] digits], with a digit before or after the point.
bool DECIMALSYNTAX(std::string_view t)
{
    size_t i = 0, n = t.size();
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    size_t d0 = i;
    while (i < n && t[i] >= '0' && t[i] <= '9') ++i;
    size_t digits = i - d0;
    if (i < n && t[i] == '.') {
        ++i;
        size_t f0 = i;
        while (i < n && t[i] >= '0' && t[i] <= '9') ++i;
        digits += i - f0;
    }
    if (digits == 0) return false;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
        if (!ALLDIGITS(t, i, n)) return false;
        i = n;
    }
    return i == n;
}

// Whether the digits before the exponent of a decimal number are not all zero.
bool NONZEROMANTISSA(std::string_view t)
{
    for (char c : t) {
        if (c == 'e' || c == 'E') return false;
        if (c >= '1' && c <= '9') return true;
    }
    return false;
}

// 10^k, k = 0..27: exact in extended precision (5^27 < 2^64).
struct TPOW10L {
    long double V[28];
    TPOW10L()
    {
        long double p = 1;
        for (int k = 0; k < 28; ++k, p *= 10) V[k] = p;
    }
};
const TPOW10L POW10L;

// The bytes of a term line in the writer's layout: 78 characters and a line feed; the writer's own
// carriage return before it makes 80.
constexpr int TERMLINEBYTES = 79;

// The bytes of X that are decimal digits, as all-ones bytes. (Signed bytes: 0x80..0xFF are negative,
// never digits.)
inline __m128i DIGITBYTES(__m128i X)
{
    return _mm_and_si128(_mm_cmpgt_epi8(X, _mm_set1_epi8('0' - 1)), _mm_cmplt_epi8(X, _mm_set1_epi8('9' + 1)));
}

// The 4-character fields of a term line, four at a time in the 32-bit lanes of an SSE2 word: each is
// taken when it is as the writer fills it, blanks, an optional minus, then at least one digit to the
// field's end, within -128..127; their values go to V[0..3]. Without a branch on a field's form,
// which varies from term to term and would be guessed wrong.
inline bool FOURFIELDS(__m128i F, int8_t *V)
{
    const __m128i digit = DIGITBYTES(F);
    const __m128i minus = _mm_cmpeq_epi8(F, _mm_set1_epi8('-'));
    const __m128i blank = _mm_cmpeq_epi8(F, _mm_set1_epi8(' '));
    // The form: each character a blank (rank 0), a minus (1) or a digit (2), the ranks never falling
    // within a field and no minus after a minus, and the field's last character a digit.
    const __m128i rank = _mm_or_si128(_mm_and_si128(minus, _mm_set1_epi8(1)), _mm_and_si128(digit, _mm_set1_epi8(2)));
    const __m128i before = _mm_slli_si128(rank, 1);  // the rank of the character before, by byte
    const __m128i inside = _mm_set1_epi32((int)0xFFFFFF00u), last = _mm_set1_epi32((int)0xFF000000u);
    const __m128i one = _mm_set1_epi8(1);
    __m128i bad = _mm_or_si128(_mm_cmplt_epi8(rank, before), _mm_and_si128(_mm_cmpeq_epi8(before, one), _mm_cmpeq_epi8(rank, one)));
    bad = _mm_or_si128(_mm_and_si128(bad, inside), _mm_andnot_si128(digit, last));
    bad = _mm_or_si128(bad, _mm_andnot_si128(_mm_or_si128(_mm_or_si128(digit, minus), blank), _mm_set1_epi8(-1)));
    if (_mm_movemask_epi8(bad) != 0) return false;
    // The digits' values, the characters before them 0, weighted 1000, 100, 10, 1 in each field.
    const __m128i d = _mm_and_si128(_mm_sub_epi8(F, _mm_set1_epi8('0')), digit);
    const __m128i weights = _mm_setr_epi16(1000, 100, 10, 1, 1000, 100, 10, 1);
    const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(d, _mm_setzero_si128()), weights);
    const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(d, _mm_setzero_si128()), weights);
    // Lanes 0 and 2 of each: the sums of the two halves of fields 0 and 1, 2 and 3.
    const __m128i slo = _mm_add_epi32(lo, _mm_shuffle_epi32(lo, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m128i shi = _mm_add_epi32(hi, _mm_shuffle_epi32(hi, _MM_SHUFFLE(2, 3, 0, 1)));
    __m128i v = _mm_unpacklo_epi64(_mm_shuffle_epi32(slo, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_epi32(shi, _MM_SHUFFLE(2, 0, 2, 0)));
    // A field with a minus is negative.
    const __m128i negative = _mm_xor_si128(_mm_cmpeq_epi32(minus, _mm_setzero_si128()), _mm_set1_epi8(-1));
    v = _mm_sub_epi32(_mm_xor_si128(v, negative), negative);
    const __m128i out = _mm_or_si128(_mm_cmpgt_epi32(v, _mm_set1_epi32(127)), _mm_cmplt_epi32(v, _mm_set1_epi32(-128)));
    if (_mm_movemask_epi8(out) != 0) return false;
    const __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(v, v), _mm_setzero_si128());
    const int32_t four = _mm_cvtsi128_si32(bytes);
    std::memcpy(V, &four, 4);
    return true;
}

// Eight digit characters at P as a number (each byte a digit, checked by the caller).
inline uint32_t EIGHTDIGITS(const char *P)
{
    uint64_t v;
    std::memcpy(&v, P, 8);
    v = (v & 0x0F0F0F0F0F0F0F0Full) * 2561 >> 8;
    v = (v & 0x00FF00FF00FF00FFull) * 6553601 >> 16;
    return (uint32_t)((v & 0x0000FFFF0000FFFFull) * 42949672960001ull >> 32);
}

// The positions of a term line's first 32 bytes that hold digits whatever the term: the amplitude's
// digits and exponent.
constexpr uint32_t BITSAT(std::initializer_list<int> AT)
{
    uint32_t m = 0;
    for (int i : AT) m |= 1u << i;
    return m;
}
constexpr uint32_t LINEDIGITS = BITSAT({3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 23, 24});

// The digits among the 32 bytes at L, a bit each.
inline uint32_t DIGITS32(const char *L)
{
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(L));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(L + 16));
    return (uint32_t)_mm_movemask_epi8(DIGITBYTES(a)) | (uint32_t)_mm_movemask_epi8(DIGITBYTES(b)) << 16;
}

} // namespace

bool COLUMNTERM(const char *L, size_t SIZE, TROWVAR &X, size_t &LEN)
{
    if (SIZE < (size_t)TERMLINEBYTES || (L[2] != ' ' && L[2] != '-') || L[4] != '.' || L[21] != 'e' ||
        (L[22] != '+' && L[22] != '-') || (L[77] != 'C' && L[77] != 'S'))
        return false;
    if (L[78] == '\n')
        LEN = TERMLINEBYTES;
    else if (L[78] == '\r' && SIZE >= (size_t)TERMLINEBYTES + 1 && L[79] == '\n')
        LEN = TERMLINEBYTES + 1;
    else
        return false;
    if ((DIGITS32(L) & LINEDIGITS) != LINEDIGITS || L[0] != ' ' || L[1] != ' ' || L[25] != ' ' || L[50] != ' ' ||
        L[75] != ' ' || L[76] != ' ')
        return false;
    // Powers in bytes 26..49, multipliers in bytes 51..74: three words of four fields.
    int8_t fields[12];
    const auto at = [&](int i) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(L + i)); };
    const __m128i middle = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(L + 42)),
                                              _mm_loadl_epi64(reinterpret_cast<const __m128i *>(L + 51)));
    if (!FOURFIELDS(at(26), fields) || !FOURFIELDS(middle, fields + 4) || !FOURFIELDS(at(59), fields + 8)) return false;
    // The amplitude is the 17-digit integer M times 10^k, k = exponent - 16; with |k| <= 27 both are
    // exact, so the one multiplication or division rounds as strtold does (to nearest), and gives the
    // same value.
    const uint64_t M = (uint64_t)(L[3] - '0') * 10000000000000000ull + (uint64_t)EIGHTDIGITS(L + 5) * 100000000ull +
                       EIGHTDIGITS(L + 13);
    const int exp10 = (L[22] == '-' ? -1 : 1) * ((L[23] - '0') * 10 + (L[24] - '0'));
    const int k = exp10 - 16;
    if (k < -27 || k > 27) return false;
    long double amp = k >= 0 ? (long double)M * POW10L.V[k] : (long double)M / POW10L.V[-k];
    if (L[2] == '-') amp = -amp;
    X.AMP = amp;
    std::memcpy(X.MEC.V, fields, 6);
    std::memcpy(X.MAR.V, fields + 6, 6);
    X.FCS = L[77];
    return true;
}

namespace {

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
    const int chunks = TXTCHUNKCOUNT(std::min<int64_t>(COUNT, (C.E - C.P) / TERMLINEBYTES));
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
        got[i].reserve((size_t)(at[i + 1] - at[i]) / TERMLINEBYTES + 1);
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

void REATXTTEXT(const char *DATA, size_t SIZE, const std::string &NAME, int32_t &M, TROWPTR &R)
{
    TRAPSOFF traps;
    TXTCURSOR C{DATA, DATA + SIZE, NAME};
    C.SKIPLINE();
    if (C.LINE != 2) C.BAD("the file ends before its count line");
    C.SKIPSPACE(false);
    std::string_view t = C.TOKEN();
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
