// SHA-256 of a series file's bytes as the run record keeps them: the whole file, and its body (all
// after the first CR LF, the stamp line), taken in one pass over the bytes in any number of parts.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct evp_md_ctx_st;
struct evp_mac_ctx_st;

// The two digests of one file, 64 lower-case hex digits each.
struct TDIGESTS {
    std::string WHOLE, BODY;
};

// Takes a file's bytes in order, in parts of any size (the first CR LF may straddle two).
class TDIGESTER {
public:
    // The digests to take: the whole file's, its body's (after the first CR LF), or both.
    explicit TDIGESTER(bool WHOLE = true, bool BODY = true);
    ~TDIGESTER();
    // False when the digest library fails (then every later call is false too).
    bool ADD(const char *DATA, size_t SIZE);
    // The digests of the bytes added; false when the library failed.
    bool DONE(TDIGESTS &D);

private:
    struct TFREE {
        void operator()(evp_md_ctx_st *C) const;
    };
    std::unique_ptr<evp_md_ctx_st, TFREE> WHOLEMD, BODYMD;
    bool INBODY = false, LASTCR = false, OK = true;
};

// The digest of SIZE bytes at DATA in HEX; false when the library fails.
bool DIGESTBYTES(const char *DATA, size_t SIZE, std::string &HEX);

// The proof of a read-back: a 128-bit GMAC (AES-128-GCM, libcrypto) of bytes under a key drawn at
// random when the process starts, taken while writing and compared when reading back. Several times
// faster than SHA-256 with the processor's AES and carry-less multiply (about 6 GB/s against 2 on the
// development machine; a run reads back half of what it writes); a change shows but for a chance
// of about 2^-128 per 16 bytes, and nothing outside the process knows the key. Bytes in parts of any
// size; a failure of the library is a fault.
class TPROOF {
public:
    TPROOF();
    ~TPROOF();
    TPROOF(const TPROOF &) = delete;
    TPROOF &operator=(const TPROOF &) = delete;
    void ADD(const char *DATA, size_t SIZE);
    // 32 lower-case hex digits.
    std::string DONE();

private:
    struct TFREE {
        void operator()(evp_mac_ctx_st *C) const;
    };
    std::unique_ptr<evp_mac_ctx_st, TFREE> CTX;
};

// The proof of SIZE bytes at DATA, TPROOF's in one call.
std::string PROOFOF(const char *DATA, size_t SIZE);

// The body digest of SIZE bytes at DATA (all after their first CR LF) in HEX; false when the library
// fails.
bool DIGESTBODY(const char *DATA, size_t SIZE, std::string &HEX);
