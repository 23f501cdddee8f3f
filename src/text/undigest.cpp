// SHA-256 of a series file's bytes, whole and body, by OpenSSL's libcrypto.
#include "text/undigest.h"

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
