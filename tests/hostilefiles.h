// Hostile series files: one table of alterations of a small complete run's puf05.txt, which the
// program's reader, disturb-check and disturb-collect must each refuse (the reader leaves the keys
// to the two tools: a key given twice or out of canonical form is theirs to refuse).
#pragma once
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testsupport.h"

struct THOSTILE {
    const char *WHAT;
    std::function<void(const std::string &FILE)> MAKE;  // alters the file at this path
    const char *READER;  // the reader's diagnostic (a part of it), "" when the reader takes the file
    const char *TOOLS;   // what both tools say, when the reader takes the file
};

namespace hostile {

// Where line K (from 1) starts, and the line itself with its end.
inline size_t OFFSETOF(const std::string &text, int K)
{
    size_t b = 0;
    for (int l = 1; l < K; ++l) b = text.find('\n', b) + 1;
    return b;
}
inline std::string LINEOF(const std::string &text, int K)
{
    const size_t b = OFFSETOF(text, K);
    return text.substr(b, text.find('\n', b) + 1 - b);
}

// The count line's count set to C.
inline std::string WITHCOUNT(const std::string &text, long long C)
{
    const size_t b = text.find('\n') + 1;
    std::string c = std::to_string(C);
    std::string l2 = text.substr(b, text.find('\n', b) - b);
    l2.replace(0, 21, std::string(21 - c.size(), ' ') + c);
    return text.substr(0, b) + l2 + text.substr(text.find('\n', b));
}

inline long long COUNTOF(const std::string &text)
{
    return std::atoll(LINEOF(text, 2).c_str());
}

} // namespace hostile

inline const std::vector<THOSTILE> &HOSTILEFILES()
{
    using namespace hostile;
    static const std::vector<THOSTILE> table = {
        {"the tail of a larger run's file after the last counted term",
         [](const std::string &f) {
             const std::string t = READALL(f);
             WRITEALL(f, t + t.substr(OFFSETOF(t, 5)));
         },
         "more after the last of its", ""},
        {"a term line more than the count",
         [](const std::string &f) {
             const std::string t = READALL(f);
             WRITEALL(f, t + LINEOF(t, 4));
         },
         "more after the last of its", ""},
        {"garbage after the last term", [](const std::string &f) { WRITEALL(f, READALL(f) + "garbage\r\n"); },
         "more after the last of its", ""},
        {"a megabyte of NUL bytes after the last term",
         [](const std::string &f) { WRITEALL(f, READALL(f) + std::string((size_t)1 << 20, '\0')); },
         "more after the last of its", ""},
        {"fewer terms than the count",
         [](const std::string &f) {
             const std::string t = READALL(f);
             WRITEALL(f, WITHCOUNT(t, COUNTOF(t) + 1));
         },
         "the file ends after", ""},
        {"a field after the type letter of a term line",
         [](const std::string &f) {
             const std::string t = READALL(f);
             const size_t b = OFFSETOF(t, 6), e = t.find('\r', b);
             WRITEALL(f, t.substr(0, e) + "   7" + t.substr(e));
         },
         "more after the type letter of term 3", ""},
        {"a symbolic link to /dev/zero",
         [](const std::string &f) {
             unlink(f.c_str());
             if (symlink("/dev/zero", f.c_str()) != 0) std::abort();
         },
         "a symbolic link, not a file of its folder", ""},
        {"a FIFO",
         [](const std::string &f) {
             unlink(f.c_str());
             if (mkfifo(f.c_str(), 0600) != 0) std::abort();
         },
         "not a regular file", ""},
        {"a folder",
         [](const std::string &f) {
             unlink(f.c_str());
             if (mkdir(f.c_str(), 0700) != 0) std::abort();
         },
         "not a regular file", ""},
        {"an amplitude that underflows to zero",
         [](const std::string &f) {
             std::string t = READALL(f);
             const std::string l = LINEOF(t, 5);
             std::string m = l;
             m.replace(0, 25, std::string("  1e-99999") + std::string(15, ' '));
             t.replace(OFFSETOF(t, 5), l.size(), m);
             WRITEALL(f, t);
         },
         "underflows to zero", ""},
        {"a key given twice",
         [](const std::string &f) {
             std::string t = READALL(f);
             t.insert(OFFSETOF(t, 5), LINEOF(t, 4));
             WRITEALL(f, WITHCOUNT(t, COUNTOF(t) + 1));
         },
         "", "its key occurs twice"},
        {"a key out of canonical form",
         [](const std::string &f) {
             std::string t = READALL(f);
             // Line 4 is a term whose first non-zero multiplier is that of l or g; its sign turned.
             std::string l = LINEOF(t, 4), m = l;
             for (size_t i = 51; i < 75; i += 4)
                 if (m.substr(i, 4) != "   0") {
                     m[i + 2] = '-';
                     break;
                 }
             t.replace(OFFSETOF(t, 4), l.size(), m);
             WRITEALL(f, t);
         },
         "", "not in canonical form"},
    };
    return table;
}

// A small complete run (degree 6, the default orders), made once per test program; "" if it failed.
inline const std::string &HOSTILERUN()
{
    struct TRUN {
        std::string ROOT, DIR;
        TRUN()
        {
            std::string t = (std::filesystem::temp_directory_path() / "disturb-hostile-XXXXXX").string();
            if (mkdtemp(t.data()) == nullptr) return;
            ROOT = t;
            std::string out, err;
            if (RUNCOMMAND(std::string(DISTURBEXE()) + " --degree 6 --threads 2 --out '" + t + "/run'", out, err) == 0)
                DIR = t + "/run";
        }
        ~TRUN()
        {
            std::error_code ec;
            if (!ROOT.empty()) std::filesystem::remove_all(ROOT, ec);
        }
    };
    static const TRUN run;
    return run.DIR;
}

// A copy of the small run in DIR (which must not exist), with CASE applied to its puf05.txt. The run
// record goes: its digests would refuse every altered file before a reader sees it, and the readers'
// own rules must hold for a folder without one.
inline void HOSTILECOPY(const std::string &DIR, const THOSTILE &CASE)
{
    std::filesystem::copy(HOSTILERUN(), DIR);
    std::filesystem::remove(DIR + "/disturb-run.json");
    CASE.MAKE(DIR + "/puf05.txt");
}
