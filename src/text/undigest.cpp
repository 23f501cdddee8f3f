// SHA-256 of a series file's bytes, whole and body, by OpenSSL's libcrypto.
#include "text/undigest.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>

#include <openssl/evp.h>

void TDIGESTER::TFREE::operator()(evp_md_ctx_st *C) const
{
    EVP_MD_CTX_free(C);
}

TDIGESTER::TDIGESTER(bool WHOLE, bool BODY)
{
    if (WHOLE) {
        WHOLEMD.reset(EVP_MD_CTX_new());
        OK = WHOLEMD && EVP_DigestInit_ex(WHOLEMD.get(), EVP_sha256(), nullptr) == 1;
    }
    if (BODY) {
        BODYMD.reset(EVP_MD_CTX_new());
        OK = OK && BODYMD && EVP_DigestInit_ex(BODYMD.get(), EVP_sha256(), nullptr) == 1;
    }
}

TDIGESTER::~TDIGESTER() = default;

bool TDIGESTER::ADD(const char *DATA, size_t SIZE)
{
    if (!OK || SIZE == 0) return OK;
    if (WHOLEMD) OK = EVP_DigestUpdate(WHOLEMD.get(), DATA, SIZE) == 1;
    if (!BODYMD) return OK;
    size_t from = 0;
    if (!INBODY) {
        from = SIZE;
        for (size_t i = 0; i < SIZE; ++i) {
            if (LASTCR && DATA[i] == '\n') {
                INBODY = true;
                from = i + 1;
                break;
            }
            LASTCR = DATA[i] == '\r';
        }
    }
    if (from < SIZE) OK = OK && EVP_DigestUpdate(BODYMD.get(), DATA + from, SIZE - from) == 1;
    return OK;
}

namespace {

bool HEXOF(EVP_MD_CTX *C, std::string &HEX)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_DigestFinal_ex(C, md, &n) != 1) return false;
    static const char DIGITS[] = "0123456789abcdef";
    HEX.clear();
    for (unsigned i = 0; i < n; ++i) {
        HEX += DIGITS[md[i] >> 4];
        HEX += DIGITS[md[i] & 15];
    }
    return true;
}

} // namespace

bool TDIGESTER::DONE(TDIGESTS &D)
{
    if (WHOLEMD) OK = OK && HEXOF(WHOLEMD.get(), D.WHOLE);
    if (BODYMD) OK = OK && HEXOF(BODYMD.get(), D.BODY);
    return OK;
}

bool DIGESTBYTES(const char *DATA, size_t SIZE, std::string &HEX)
{
    TDIGESTER d(true, false);
    TDIGESTS got;
    if (!d.ADD(DATA, SIZE) || !d.DONE(got)) return false;
    HEX = got.WHOLE;
    return true;
}

bool DIGESTBODY(const char *DATA, size_t SIZE, std::string &HEX)
{
    TDIGESTER d(false, true);
    TDIGESTS got;
    if (!d.ADD(DATA, SIZE) || !d.DONE(got)) return false;
    HEX = got.BODY;
    return true;
}

namespace {

// The key of the proofs, drawn once.
struct TPROOFKEY {
    uint64_t K[4];
    TPROOFKEY()
    {
        std::random_device r;
        for (uint64_t &k : K) k = (uint64_t)r() << 32 ^ r();
    }
};
const TPROOFKEY &PROOFKEY()
{
    static const TPROOFKEY *k = new TPROOFKEY;
    return *k;
}

constexpr uint64_t PROOFMUL = 0x9E3779B97F4A7C15ull;  // odd: the multiplication is a bijection

inline uint64_t MIX(uint64_t X)
{
    X *= PROOFMUL;
    return X ^ (X >> 29);
}

} // namespace

TPROOF::TPROOF()
{
    const TPROOFKEY &k = PROOFKEY();
    for (int i = 0; i < 4; ++i) H[i] = k.K[i];
}

void TPROOF::BLOCK(const unsigned char *P)
{
    for (int i = 0; i < 4; ++i) {
        uint64_t w;
        std::memcpy(&w, P + 8 * i, 8);
        H[i] = MIX(H[i] ^ w);
    }
}

void TPROOF::ADD(const char *DATA, size_t SIZE)
{
    const auto *p = reinterpret_cast<const unsigned char *>(DATA);
    TOTAL += SIZE;
    if (HELD > 0) {
        const size_t take = std::min(SIZE, sizeof PENDING - HELD);
        std::memcpy(PENDING + HELD, p, take);
        HELD += take;
        p += take;
        SIZE -= take;
        if (HELD < sizeof PENDING) return;
        BLOCK(PENDING);
        HELD = 0;
    }
    for (; SIZE >= 32; p += 32, SIZE -= 32) BLOCK(p);
    std::memcpy(PENDING, p, SIZE);
    HELD = SIZE;
}

std::string TPROOF::DONE()
{
    // The last bytes padded with zeros, then the length: bytes that differ only in trailing zeros
    // differ in length.
    std::memset(PENDING + HELD, 0, sizeof PENDING - HELD);
    BLOCK(PENDING);
    const uint64_t len = MIX((uint64_t)TOTAL ^ PROOFKEY().K[0]);
    const uint64_t a = MIX(MIX(H[0] ^ len) ^ ((H[2] << 23) | (H[2] >> 41)));
    const uint64_t b = MIX(MIX(H[1] ^ a) ^ ((H[3] << 37) | (H[3] >> 27)));
    char t[40];
    std::snprintf(t, sizeof t, "%016llx%016llx", (unsigned long long)a, (unsigned long long)b);
    return t;
}

std::string PROOFOF(const char *DATA, size_t SIZE)
{
    TPROOF p;
    p.ADD(DATA, SIZE);
    return p.DONE();
}
