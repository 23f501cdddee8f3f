// The run record disturb-run.json: written as plain text, read with nlohmann-json where it is installed.
#include "record/unrunrec.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cfenv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <mutex>
#include <exception>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>


#if DISTURB_HAVE_NLOHMANN
#include <nlohmann/json.hpp>
#endif

#include "options/unoption.h"
#include "runtime/unexits.h"
#include "runtime/unfaults.h"
#include "store/unrowpow.h"
#include "text/undigest.h"
#include "text/unsername.h"
#include "text/unheld.h"

#if DISTURB_HAVE_NLOHMANN
const bool RUNRECREADS = true;
#else
const bool RUNRECREADS = false;
#endif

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

namespace {

std::string PATHIN(const std::string &FOLDER, const std::string &NAME)
{
    return FOLDER.empty() ? NAME : FOLDER + "/" + NAME;
}

// S as a JSON string: quotes, backslashes and control characters escaped, bytes that do not form
// UTF-8 replaced by U+FFFD, so that the record stays valid JSON whatever an argument holds.
std::string JSONQUOTE(const std::string &S)
{
    std::string t = "\"";
    const auto *p = (const unsigned char *)S.data();
    const size_t n = S.size();
    for (size_t i = 0; i < n;) {
        const unsigned c = p[i];
        if (c == '"' || c == '\\') {
            t += '\\';
            t += (char)c;
            ++i;
        } else if (c < 0x20 || c == 0x7f) {
            char e[8];
            std::snprintf(e, sizeof e, "\\u%04x", c);
            t += e;
            ++i;
        } else if (c < 0x80) {
            t += (char)c;
            ++i;
        } else {
            // The length of a well-formed sequence starting here, 0 when there is none.
            size_t len = c >= 0xc2 && c <= 0xdf ? 2 : c >= 0xe0 && c <= 0xef ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 0;
            if (len > 0 && i + len <= n) {
                for (size_t k = 1; k < len; ++k)
                    if ((p[i + k] & 0xc0) != 0x80) len = 0;
                // Overlong forms, surrogates and code points above U+10FFFF.
                if (len == 3 && ((c == 0xe0 && p[i + 1] < 0xa0) || (c == 0xed && p[i + 1] >= 0xa0))) len = 0;
                if (len == 4 && ((c == 0xf0 && p[i + 1] < 0x90) || (c == 0xf4 && p[i + 1] >= 0x90))) len = 0;
            } else {
                len = 0;
            }
            if (len == 0) {
                t += "\\ufffd";
                ++i;
            } else {
                t.append((const char *)p + i, len);
                i += len;
            }
        }
    }
    return t + "\"";
}

} // namespace

bool RUNFILEOF(const std::string &FOLDER, const std::string &NAME, TRUNFILE &F, std::string &WHY)
{
    const std::string path = PATHIN(FOLDER, NAME);
    if (!BOOSERIESNAME(NAME, F.KIND, F.DEGREE)) {
        WHY = NAME + " is not the name of a series file";
        return false;
    }
    F.NAME = NAME;
    // Without blocking, and only a regular file of the folder: a FIFO or a device in its place is not
    // a series file, and a link may lead to a copy outside the folder.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        WHY = path + ": " + (errno == ELOOP ? std::string("a symbolic link, not a file of its folder") : std::strerror(errno));
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        WHY = path + ": not a regular file";
        return false;
    }
    TDIGESTER digests;
    std::string head;  // the first bytes, up to the end of line 2
    std::vector<char> buf(1 << 20);
    for (;;) {
        const ssize_t got = read(fd, buf.data(), buf.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            WHY = path + ": " + std::strerror(errno);
            close(fd);
            return false;
        }
        if (got == 0) break;
        const size_t n = (size_t)got;
        if (head.size() < 4096) head.append(buf.data(), std::min(n, 4096 - head.size()));
        if (!digests.ADD(buf.data(), n)) break;
    }
    close(fd);
    long long terms = -1, order = -1;
    if (!COUNTLINE(head, terms, order) || terms < 0 || order < 0 || order > INT_MAX) {
        WHY = path + ": no term count on line 2";
        return false;
    }
    F.TERMS = terms;
    F.ORDER = (int)order;
    TDIGESTS d;
    if (!digests.DONE(d)) {
        WHY = path + ": cannot take its SHA-256 digests";
        return false;
    }
    F.SHA256 = d.WHOLE;
    F.SHA256BODY = d.BODY;
    return true;
}

std::vector<char> RUNFILESOF(const std::string &FOLDER, const std::vector<std::string> &NAMES, int THREADS,
                             std::vector<TRUNFILE> &FILES, std::vector<std::string> &WHY)
{
    // On THREADS threads, each taking the next file: at 1.6 GB/s for one digest, a run of a gigabyte
    // would otherwise wait a second for its record.
    FILES.assign(NAMES.size(), TRUNFILE{});
    WHY.assign(NAMES.size(), std::string());
    std::vector<char> ok(NAMES.size(), 0);
    // The largest files first, so that no thread is left with a large one while the others are done:
    // the files of the high degrees are the largest, and in the order of the names they come last.
    std::vector<std::pair<off_t, size_t>> bysize(NAMES.size());
    for (size_t k = 0; k < NAMES.size(); ++k) {
        struct stat st;
        bysize[k] = {stat(PATHIN(FOLDER, NAMES[k]).c_str(), &st) == 0 ? st.st_size : 0, k};
    }
    std::stable_sort(bysize.begin(), bysize.end(), [](const auto &X, const auto &Y) { return X.first > Y.first; });
    std::atomic<size_t> next{0};
    // What a helper meets (a failed allocation inside a host process, which throws there) is taken
    // back to the calling thread: out of a std::thread it would end the process.
    std::mutex caughtlock;
    std::exception_ptr caught;
    auto work = [&] {
        try {
            for (size_t i; (i = next.fetch_add(1)) < NAMES.size();) {
                const size_t k = bysize[i].second;
                ok[k] = RUNFILEOF(FOLDER, NAMES[k], FILES[k], WHY[k]);
            }
        } catch (...) {
            next.store(NAMES.size());
            std::lock_guard<std::mutex> l(caughtlock);
            if (!caught) caught = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < std::min<int>(THREADS, (int)NAMES.size()); ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error &) {
            break;  // fewer threads: the calling one reads what is left
        }
    }
    work();
    for (std::thread &h : helpers) h.join();
    if (caught) std::rethrow_exception(caught);
    return ok;
}

namespace {
// The first of the files NAMES in FOLDER (its path) whose bytes are not those KEPT says were written,
// part by part on THREADS threads; "" when every part is proven.
std::string PROVEPARTS(const std::string &FOLDER, const std::vector<std::string> &NAMES,
                       const std::vector<TWRITTENFILE> &KEPT, int THREADS)
{
    struct TPART {
        size_t FILE, INDEX, FROM, TO;
    };
    std::vector<TPART> parts;
    for (size_t k = 0; k < NAMES.size(); ++k)
        for (size_t i = 0; i < KEPT[k].PARTEND.size(); ++i)
            parts.push_back({k, i, i == 0 ? 0 : KEPT[k].PARTEND[i - 1], KEPT[k].PARTEND[i]});
    std::stable_sort(parts.begin(), parts.end(), [](const TPART &A, const TPART &B) { return A.TO - A.FROM > B.TO - B.FROM; });
    std::unique_ptr<std::atomic<bool>[]> bad(new std::atomic<bool>[NAMES.size()]());
    std::atomic<size_t> next{0};
    std::mutex caughtlock;
    std::exception_ptr caught;
    auto work = [&] {
        try {
            std::vector<char> buf(1 << 20);
            for (size_t p; (p = next.fetch_add(1)) < parts.size();) {
                const TPART &t = parts[p];
                const std::string path = PATHIN(FOLDER, NAMES[t.FILE]);
                const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
                struct stat st;
                bool same = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                            (size_t)st.st_size == KEPT[t.FILE].PARTEND.back();
                TPROOF proof;
                for (size_t at = t.FROM; same && at < t.TO;) {
                    const ssize_t got = pread(fd, buf.data(), std::min(buf.size(), t.TO - at), (off_t)at);
                    if (got < 0 && errno == EINTR) continue;
                    same = got > 0;
                    if (same) proof.ADD(buf.data(), (size_t)got);
                    at += got > 0 ? (size_t)got : 0;
                }
                if (fd >= 0) close(fd);
                same = same && proof.DONE() == KEPT[t.FILE].PARTDIGEST[t.INDEX];
                if (!same) bad[t.FILE].store(true);
            }
        } catch (...) {
            next.store(parts.size());
            std::lock_guard<std::mutex> l(caughtlock);
            if (!caught) caught = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < std::min<int>(THREADS, (int)parts.size()); ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error &) {
            break;
        }
    }
    work();
    for (std::thread &h : helpers) h.join();
    if (caught) std::rethrow_exception(caught);
    for (size_t k = 0; k < NAMES.size(); ++k)
        if (bad[k].load()) return PATHIN(FOLDER, NAMES[k]);
    return "";
}
} // namespace

TRUNREC MAKERUNREC(const std::string &FOLDER, const std::string &VERSION, const std::vector<std::string> &ARGS,
                   int M, const std::vector<TORDERITEM> &ORDERS, const std::string &CUT, int THREADS,
                   std::time_t START)
{
    TRUNREC R;
    R.VERSION = VERSION;
    R.ARGUMENTS = ARGS;
    R.DEGREE = M;
    R.ORDERS = ORDERSTEXT(ORDERS);
    for (int n = 0; n <= M; ++n) R.ORDEROFDEGREE.push_back(ORDEROF(ORDERS, (uint8_t)n));
    R.CUT = CUT;
    R.THREADS = THREADS;
    R.START = ISOUTC(START);
    R.LDDIGITS = std::numeric_limits<long double>::digits;
    R.LDMAXEXP = std::numeric_limits<long double>::max_exponent;
    const std::vector<std::string> names = RUNFILENAMES(M);
    // The files this run wrote are recorded as it wrote them: read from the disk on THREADS threads
    // for their digests, each proven part by part against the digests taken while writing (a file
    // changed in place since, its time set back, is not vouched for: the run stops), and still the
    // file written under its name. A file the run did not keep (the record made for another's files,
    // as the tests do) is read as it stands.
    std::vector<std::string> unkept, why;
    std::vector<size_t> at;
    std::vector<std::string> keptnames;
    std::vector<TWRITTENFILE> keptfiles;
    std::vector<size_t> keptat;
    for (size_t k = 0; k < names.size(); ++k) {
        const std::string path = PATHIN(FOLDER, names[k]);
        TWRITTENFILE w;
        if (!WRITTENFILE(path, w)) {
            unkept.push_back(names[k]);
            at.push_back(k);
            continue;
        }
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            FAULT("MAKERUNREC", path + ": " + std::strerror(errno) + " (the run wrote it)");
        if (st.st_dev != w.ST.st_dev || st.st_ino != w.ST.st_ino || st.st_size != w.ST.st_size ||
            st.st_mtim.tv_sec != w.ST.st_mtim.tv_sec || st.st_mtim.tv_nsec != w.ST.st_mtim.tv_nsec)
            FAULT("MAKERUNREC", path + ": changed or replaced since this run wrote it");
        keptnames.push_back(names[k]);
        keptfiles.push_back(std::move(w));
        keptat.push_back(k);
    }
    R.FILES.resize(names.size());
    std::vector<TRUNFILE> read;
    std::vector<char> ok = RUNFILESOF(FOLDER, keptnames, THREADS, read, why);
    for (size_t k = 0; k < keptnames.size(); ++k) {
        if (!ok[k]) FAULT("MAKERUNREC", why[k]);
        R.FILES[keptat[k]] = read[k];
    }
    // Then the bytes proven part by part, every part of every file a task of its own, so that the
    // largest file is not one thread's: a change made since the writing and still there now is found,
    // and the digests just taken are of the bytes written.
    const std::string changed = PROVEPARTS(FOLDER, keptnames, keptfiles, THREADS);
    if (!changed.empty()) FAULT("MAKERUNREC", changed + ": " + NOTASWRITTEN);
    ok = RUNFILESOF(FOLDER, unkept, THREADS, read, why);
    for (size_t k = 0; k < unkept.size(); ++k) {
        if (!ok[k]) FAULT("MAKERUNREC", why[k]);
        R.FILES[at[k]] = read[k];
    }
    R.END = ISOUTC(std::time(nullptr));
    return R;
}

std::string RUNRECTEXT(const TRUNREC &R)
{
    std::string t = "{\n";
    t += "  \"program\": " + JSONQUOTE(R.PROGRAM) + ",\n";
    t += "  \"version\": " + JSONQUOTE(R.VERSION) + ",\n";
    t += "  \"arguments\": [";
    for (size_t i = 0; i < R.ARGUMENTS.size(); ++i) t += (i ? ", " : "") + JSONQUOTE(R.ARGUMENTS[i]);
    t += "],\n";
    t += "  \"options\": {\n";
    t += "    \"degree\": " + std::to_string(R.DEGREE) + ",\n";
    t += "    \"orders\": " + JSONQUOTE(R.ORDERS) + ",\n";
    t += "    \"order_of_degree\": [";
    for (size_t i = 0; i < R.ORDEROFDEGREE.size(); ++i) t += (i ? ", " : "") + std::to_string(R.ORDEROFDEGREE[i]);
    t += "],\n";
    t += "    \"cut\": " + JSONQUOTE(R.CUT) + ",\n";
    t += "    \"threads\": " + std::to_string(R.THREADS) + "\n";
    t += "  },\n";
    t += "  \"start\": " + JSONQUOTE(R.START) + ",\n";
    t += "  \"end\": " + JSONQUOTE(R.END) + ",\n";
    t += "  \"host\": { \"long_double_digits\": " + std::to_string(R.LDDIGITS) +
         ", \"long_double_max_exponent\": " + std::to_string(R.LDMAXEXP) + " },\n";
    t += "  \"files\": [";
    for (size_t i = 0; i < R.FILES.size(); ++i) {
        const TRUNFILE &F = R.FILES[i];
        t += i ? ",\n" : "\n";
        t += "    { \"name\": " + JSONQUOTE(F.NAME) + ", \"kind\": " + JSONQUOTE(F.KIND) +
             ", \"degree\": " + std::to_string(F.DEGREE) + ", \"order\": " + std::to_string(F.ORDER) +
             ", \"terms\": " + std::to_string(F.TERMS) + ",\n      \"sha256\": " + JSONQUOTE(F.SHA256) +
             ",\n      \"sha256_body\": " + JSONQUOTE(F.SHA256BODY) + " }";
    }
    t += R.FILES.empty() ? "]\n" : "\n  ]\n";
    return t + "}\n";
}

void WRITERUNREC(const std::string &FOLDER, const TRUNREC &REC)
{
    const std::string text = RUNRECTEXT(REC);
    const std::string path = PATHIN(FOLDER, RUNRECNAME), temp = path + ".tmp";
    // The temporary name created anew: a link left there is removed, never written through.
    if (unlink(temp.c_str()) != 0 && errno != ENOENT)
        FAULT("WRITERUNREC", "cannot remove " + temp + ": " + std::strerror(errno));
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) FAULT("WRITERUNREC", "cannot create " + temp + ": " + std::strerror(errno));
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            const int e = put < 0 ? errno : ENOSPC;
            close(fd);
            unlink(temp.c_str());
            FAULT("WRITERUNREC", "cannot write " + temp + ": " + std::strerror(e));
        }
        done += (size_t)put;
    }
    // On the disk before the name: a record that exists is a whole one.
    if (fsync(fd) != 0 || close(fd) != 0) {
        const int e = errno;
        unlink(temp.c_str());
        FAULT("WRITERUNREC", "cannot write " + temp + ": " + std::strerror(e));
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        const int e = errno;
        unlink(temp.c_str());
        FAULT("WRITERUNREC", "cannot rename " + temp + " to " + path + ": " + std::strerror(e));
    }
}

#if DISTURB_HAVE_NLOHMANN
namespace {

using TJSON = nlohmann::json;

// The member KEY of O, of the kind CHECK accepts; throws a message naming the key otherwise.
const TJSON &MEMBER(const TJSON &O, const char *KEY, bool (TJSON::*CHECK)() const noexcept, const char *WHAT)
{
    const auto it = O.find(KEY);
    if (it == O.end()) throw std::runtime_error(std::string("no \"") + KEY + "\"");
    if (!((*it).*CHECK)()) throw std::runtime_error(std::string("\"") + KEY + "\" is not " + WHAT);
    return *it;
}

std::string TEXTOF(const TJSON &O, const char *KEY)
{
    return MEMBER(O, KEY, &TJSON::is_string, "a string").get<std::string>();
}

long long WHOLEOF(const TJSON &O, const char *KEY, long long LO, long long HI)
{
    const TJSON &v = MEMBER(O, KEY, &TJSON::is_number_integer, "a whole number");
    const long long x = v.is_number_unsigned() && v.get<unsigned long long>() > (unsigned long long)HI
                            ? HI + 1
                            : v.get<long long>();
    if (x < LO || x > HI)
        throw std::runtime_error(std::string("\"") + KEY + "\" is " + std::to_string(x) + ", not in " +
                                 std::to_string(LO) + ".." + std::to_string(HI));
    return x;
}

bool BOOHEX64(const std::string &S)
{
    return S.size() == 64 && std::all_of(S.begin(), S.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

void FROMJSON(const TJSON &J, TRUNREC &R)
{
    if (!J.is_object()) throw std::runtime_error("not a JSON object");
    R.PROGRAM = TEXTOF(J, "program");
    if (R.PROGRAM != "disturb") throw std::runtime_error("\"program\" is not \"disturb\"");
    R.VERSION = TEXTOF(J, "version");
    R.ARGUMENTS.clear();
    for (const TJSON &a : MEMBER(J, "arguments", &TJSON::is_array, "an array")) {
        if (!a.is_string()) throw std::runtime_error("\"arguments\" holds a value that is not a string");
        R.ARGUMENTS.push_back(a.get<std::string>());
    }
    const TJSON &O = MEMBER(J, "options", &TJSON::is_object, "an object");
    R.DEGREE = (int)WHOLEOF(O, "degree", 0, MAXDEGREE);
    R.ORDERS = TEXTOF(O, "orders");
    std::vector<TORDERITEM> table;
    std::string why;
    if (!PARSEORDERS(R.ORDERS, table, why)) throw std::runtime_error("\"orders\" \"" + R.ORDERS + "\": " + why);
    R.ORDEROFDEGREE.clear();
    for (const TJSON &a : MEMBER(O, "order_of_degree", &TJSON::is_array, "an array")) {
        if (!a.is_number_integer()) throw std::runtime_error("\"order_of_degree\" holds a value that is not whole");
        R.ORDEROFDEGREE.push_back(a.get<int>());
    }
    if ((int)R.ORDEROFDEGREE.size() != R.DEGREE + 1)
        throw std::runtime_error("\"order_of_degree\" has " + std::to_string(R.ORDEROFDEGREE.size()) +
                                 " orders for degrees 0.." + std::to_string(R.DEGREE));
    for (int n = 0; n <= R.DEGREE; ++n)
        if (R.ORDEROFDEGREE[n] != ORDEROF(table, (uint8_t)n))
            throw std::runtime_error("\"order_of_degree\" gives degree " + std::to_string(n) + " the order " +
                                     std::to_string(R.ORDEROFDEGREE[n]) + ", \"orders\" " +
                                     std::to_string(ORDEROF(table, (uint8_t)n)));
    R.CUT = TEXTOF(O, "cut");
    long double cut;
    if (!PARSECUT(R.CUT, cut, why)) throw std::runtime_error("\"cut\" \"" + R.CUT + "\": " + why);
    R.THREADS = (int)WHOLEOF(O, "threads", 1, THREADLIMIT);
    R.START = TEXTOF(J, "start");
    R.END = TEXTOF(J, "end");
    const TJSON &H = MEMBER(J, "host", &TJSON::is_object, "an object");
    R.LDDIGITS = (int)WHOLEOF(H, "long_double_digits", 1, 1 << 20);
    R.LDMAXEXP = (int)WHOLEOF(H, "long_double_max_exponent", 1, 1 << 30);
    R.FILES.clear();
    std::set<std::string> names;
    for (const TJSON &f : MEMBER(J, "files", &TJSON::is_array, "an array")) {
        if (!f.is_object()) throw std::runtime_error("\"files\" holds a value that is not an object");
        TRUNFILE F;
        F.NAME = TEXTOF(f, "name");
        std::string kind;
        int degree = 0;
        if (!BOOSERIESNAME(F.NAME, kind, degree))
            throw std::runtime_error("\"files\" names \"" + F.NAME + "\", not a series file");
        if (!names.insert(F.NAME).second) throw std::runtime_error("\"files\" lists " + F.NAME + " twice");
        F.KIND = TEXTOF(f, "kind");
        F.DEGREE = (int)WHOLEOF(f, "degree", 0, 999);
        if (F.KIND != kind || F.DEGREE != degree)
            throw std::runtime_error("\"files\": the kind or degree of " + F.NAME + " is not that of its name");
        F.ORDER = (int)WHOLEOF(f, "order", 0, MAXORDER);
        F.TERMS = WHOLEOF(f, "terms", 0, INT32_MAX);
        F.SHA256 = TEXTOF(f, "sha256");
        F.SHA256BODY = TEXTOF(f, "sha256_body");
        if (!BOOHEX64(F.SHA256) || !BOOHEX64(F.SHA256BODY))
            throw std::runtime_error("\"files\": a digest of " + F.NAME + " is not 64 lower-case hex digits");
        R.FILES.push_back(F);
    }
}

} // namespace
#endif

bool PARSERUNREC(const std::string &TEXT, TRUNREC &REC, std::string &WHY)
{
#if DISTURB_HAVE_NLOHMANN
    if (TEXT.find('\0') != std::string::npos) {
        WHY = "it holds a NUL byte at byte " + std::to_string(TEXT.find('\0') + 1);
        return false;
    }
    // Floating-point traps off while the text is read: a number out of range ("terms": 1e400) is a
    // bad record, refused as such, not a trap. They come back however the parse ends.
    struct TTRAPSOFF {
        int SAVED = fegetexcept();
        TTRAPSOFF() { fedisableexcept(FE_ALL_EXCEPT); }
        ~TTRAPSOFF()
        {
            std::feclearexcept(FE_ALL_EXCEPT);
            feenableexcept(SAVED);
        }
    } traps;
    try {
        FROMJSON(nlohmann::json::parse(TEXT), REC);
        return true;
    } catch (const std::exception &e) {
        WHY = e.what();
        return false;
    }
#else
    (void)TEXT;
    (void)REC;
    WHY = "this build reads no run records (nlohmann-json was not found when it was configured)";
    return false;
#endif
}

int LOADRUNREC(const std::string &FOLDER, TRUNREC &REC, std::string &WHY)
{
    if (!RUNRECREADS) return 0;
    const std::string path = PATHIN(FOLDER, RUNRECNAME);
    // Without blocking (a FIFO in its place), never through a link (a copy outside the folder).
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    std::string why;
    if (fd < 0 && errno == ENOENT) return 0;
    if (fd < 0) {
        why = errno == ELOOP ? "a symbolic link, not the folder's own record" : std::strerror(errno);
    } else {
        struct stat st;
        // A record is a few kilobytes per degree; anything far larger is not one.
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            why = "not a regular file";
        } else if (st.st_size > (64 << 20)) {
            why = "larger than any record (" + std::to_string((long long)st.st_size) + " bytes)";
        } else {
            std::string text((size_t)st.st_size, '\0');
            size_t done = 0;
            int err = 0;
            while (done < text.size()) {
                const ssize_t got = read(fd, text.data() + done, text.size() - done);
                if (got < 0 && errno == EINTR) continue;
                if (got < 0) err = errno;
                if (got <= 0) break;
                done += (size_t)got;
            }
            // One byte more tells a record that grew while it was read.
            char more;
            if (err == 0 && done == text.size() && read(fd, &more, 1) > 0) done = text.size() + 1;
            if (err != 0)
                why = std::string("cannot read it: ") + std::strerror(err);
            else if (done != text.size())
                why = "it changed its size while it was read";
            else if (!PARSERUNREC(text, REC, why))
                why = "not a run record: " + why;
        }
        close(fd);
    }
    if (why.empty()) return 1;
    WHY = path + ": " + why;
    return -1;
}

bool READRUNREC(const std::string &FOLDER, TRUNREC &REC)
{
    std::string why;
    const int got = LOADRUNREC(FOLDER, REC, why);
    if (got >= 0) return got == 1;
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, why.c_str());
    std::_Exit(EXITBADARGS);
}

std::string NORUNRECTEXT(bool ORDERSGIVEN, bool CUTGIVEN)
{
    std::string t = RUNRECREADS ? "no run record" : "this build reads no run record (built without nlohmann-json)";
    if (!ORDERSGIVEN && !CUTGIVEN) return t + ": assuming the default orders and cut";
    return t + ": assuming the " + (ORDERSGIVEN ? "orders given" : "default orders") + " and the " +
           (CUTGIVEN ? "cut given" : "default cut");
}

bool TOOLRUNREC(const std::string &FOLDER, bool ORDERSGIVEN, std::vector<TORDERITEM> &ORDERS, bool CUTGIVEN,
                long double &CUT, std::string &CUTTEXT, int THREADS)
{
    const char *tool = program_invocation_short_name;
    const std::string path = PATHIN(FOLDER, RUNRECNAME);
    TRUNREC R;
    if (!READRUNREC(FOLDER, R)) {
        std::fprintf(stderr, "%s: %s\n", tool, NORUNRECTEXT(ORDERSGIVEN, CUTGIVEN).c_str());
        return false;
    }
    std::vector<TORDERITEM> orders;
    long double cut = 0;
    std::string why;
    PARSEORDERS(R.ORDERS, orders, why);
    PARSECUT(R.CUT, cut, why);
    std::vector<std::string> bad;
    // Two tables agree when they give every degree of the run the same order.
    bool same = true;
    for (int n = 0; n <= R.DEGREE; ++n) same = same && ORDEROF(ORDERS, (uint8_t)n) == ORDEROF(orders, (uint8_t)n);
    if (ORDERSGIVEN && !same)
        bad.push_back("--orders " + ORDERSTEXT(ORDERS) + " disagrees with the orders " + R.ORDERS + " of " + path);
    if (CUTGIVEN && CUT != cut)
        bad.push_back("--cut " + CUTTEXT + " disagrees with the cut " + R.CUT + " of " + path);
    if (bad.empty()) {
        bad = VERIFYRUNREC(FOLDER, R, THREADS);
        if (!bad.empty()) bad.push_back(SHOWVALUE(FOLDER) + " does not hold the run of its record " + RUNRECNAME);
    }
    if (!bad.empty()) {
        std::fflush(stdout);
        for (const std::string &b : bad) std::fprintf(stderr, "%s: %s\n", tool, b.c_str());
        std::_Exit(EXITBADARGS);
    }
    ORDERS = orders;
    CUT = cut;
    CUTTEXT = R.CUT;
    return true;
}

std::vector<std::string> VERIFYRUNREC(const std::string &FOLDER, const TRUNREC &REC, int THREADS)
{
    std::vector<std::string> found;
    std::set<std::string> listed;
    std::vector<std::string> names;
    for (const TRUNFILE &R : REC.FILES) names.push_back(R.NAME);
    std::vector<TRUNFILE> got;
    std::vector<std::string> why;
    const std::vector<char> ok = RUNFILESOF(FOLDER, names, THREADS, got, why);
    for (size_t k = 0; k < REC.FILES.size(); ++k) {
        const TRUNFILE &R = REC.FILES[k], &F = got[k];
        listed.insert(R.NAME);
        struct stat st;
        if (stat(PATHIN(FOLDER, R.NAME).c_str(), &st) != 0 && errno == ENOENT) {
            found.push_back(R.NAME + " is missing: the run record lists it");
        } else if (!ok[k]) {
            found.push_back(why[k]);
        } else if (F.TERMS != R.TERMS) {
            found.push_back(R.NAME + " has " + std::to_string(F.TERMS) + " terms, the run record " +
                            std::to_string(R.TERMS));
        } else if (F.ORDER != R.ORDER) {
            found.push_back(R.NAME + " has the order " + std::to_string(F.ORDER) + ", the run record " +
                            std::to_string(R.ORDER));
        } else if (F.SHA256 != R.SHA256) {
            found.push_back(R.NAME + " is not the file the run wrote: its SHA-256 differs from the run record's");
        } else if (F.SHA256BODY != R.SHA256BODY) {
            found.push_back(R.NAME + " is not the file the run wrote: its sha256_body differs from the run record's");
        }
    }
    // The record itself: the files a run of its degree writes, each of the order its table gives.
    const std::vector<std::string> due = RUNFILENAMES(REC.DEGREE);
    const std::set<std::string> written(due.begin(), due.end());
    for (const std::string &n : due)
        if (!listed.count(n))
            found.push_back("the run record lacks " + n + ", which a run of degree " + std::to_string(REC.DEGREE) +
                            " writes");
    for (const TRUNFILE &R : REC.FILES) {
        if (!written.count(R.NAME)) {
            found.push_back("the run record lists " + R.NAME + ", which a run of degree " + std::to_string(REC.DEGREE) +
                            " does not write");
        } else if (R.DEGREE <= REC.DEGREE && (size_t)R.DEGREE < REC.ORDEROFDEGREE.size() &&
                   R.ORDER != REC.ORDEROFDEGREE[(size_t)R.DEGREE]) {
            found.push_back("the run record gives " + R.NAME + " the order " + std::to_string(R.ORDER) +
                            ", its orders " + REC.ORDERS + " give degree " + std::to_string(R.DEGREE) + " the order " +
                            std::to_string(REC.ORDEROFDEGREE[(size_t)R.DEGREE]));
        }
    }
    std::vector<std::string> extra;
    if (DIR *d = opendir(FOLDER.empty() ? "." : FOLDER.c_str())) {
        while (const dirent *e = readdir(d)) {
            std::string kind;
            int degree;
            if (BOOSERIESNAME(e->d_name, kind, degree) && !listed.count(e->d_name)) extra.push_back(e->d_name);
        }
        closedir(d);
    }
    std::sort(extra.begin(), extra.end());
    for (const std::string &x : extra) found.push_back(x + " is not a file of the run of the record");
    return found;
}
