// SHA-256 of a series file's bytes, whole and body, and the proofs of read-backs (GMAC), by OpenSSL's libcrypto.
#include "text/undigest.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include "runtime/unfaults.h"

// The header only forward-declares the libcrypto context types, so freeing is defined here, where
// the full API is included. The unique_ptr calls this for a non-null context only.
void TDIGESTER::TFREE::operator()(evp_md_ctx_st *C) const
{
    EVP_MD_CTX_free(C);
}

// A digest not asked for leaves its context null, and ADD and DONE go by that null. A failed
// allocation or start clears OK, which no later call sets again.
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
    // The body starts after the first CR LF. LASTCR outlives the call so that the pair may
    // straddle two parts: after "ab\r", a part "\nxy" matches at i = 0, from becomes 1 and only
    // "xy" enters the body digest.
    if (!INBODY) {
        // Until the pair is found, the whole part counts as stamp line and nothing of it reaches
        // the body digest.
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
    // Testing OK first keeps a failure of the whole-file update above from being overwritten by a
    // success here.
    if (from < SIZE) OK = OK && EVP_DigestUpdate(BODYMD.get(), DATA + from, SIZE - from) == 1;
    return OK;
}

namespace {

// Finalizing ends the context, so this works once per digest. Each byte gives two digits, high
// half first: 0xA7 becomes "a7", and SHA-256's 32 bytes become 64 characters.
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

// Call once, after the last ADD. A digest not asked for leaves its string in D as it was; without
// any CR LF in the input, BODY is the digest of zero bytes.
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

// The key of the proofs and its IV, drawn once a process. A proof must come out the same for the same
// bytes within the process (taken while writing, compared when reading back), so every proof uses
// that one IV; a proof is never written out or shown, so nothing outside the process sees a tag
// made under it.
struct TPROOFKEY {
    unsigned char KEY[16], IV[12];
    EVP_MAC *MAC = nullptr;
    TPROOFKEY()
    {
        if (RAND_bytes(KEY, sizeof KEY) != 1 || RAND_bytes(IV, sizeof IV) != 1)
            FAULT("proof", "the random key of the read-back proofs cannot be drawn (libcrypto)");
        MAC = EVP_MAC_fetch(nullptr, "GMAC", nullptr);
        if (MAC == nullptr) FAULT("proof", "libcrypto has no GMAC for the read-back proofs");
    }
};
const TPROOFKEY &PROOFKEY()
{
    // Initialized once even when threads race here, and never deleted, so the key stays valid for
    // proofs taken as late as process exit.
    static const TPROOFKEY *k = new TPROOFKEY;
    return *k;
}

} // namespace

void TPROOF::TFREE::operator()(evp_mac_ctx_st *C) const
{
    EVP_MAC_CTX_free(C);
}

TPROOF::TPROOF()
{
    const TPROOFKEY &k = PROOFKEY();
    CTX.reset(EVP_MAC_CTX_new(k.MAC));
    // A writable array because the parameter constructor takes a non-const char pointer; the size
    // 0 passed with it makes libcrypto measure the string itself.
    char cipher[] = "AES-128-GCM";
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_CIPHER, cipher, 0),
        OSSL_PARAM_construct_octet_string(OSSL_MAC_PARAM_IV, const_cast<unsigned char *>(k.IV), sizeof k.IV),
        OSSL_PARAM_construct_end(),
    };
    if (!CTX || EVP_MAC_init(CTX.get(), k.KEY, sizeof k.KEY, params) != 1)
        FAULT("proof", "libcrypto cannot start a read-back proof (GMAC)");
}

TPROOF::~TPROOF() = default;

void TPROOF::ADD(const char *DATA, size_t SIZE)
{
    // An empty part is skipped, so it leaves the proof unchanged and DATA is not read.
    if (SIZE > 0 && EVP_MAC_update(CTX.get(), reinterpret_cast<const unsigned char *>(DATA), SIZE) != 1)
        FAULT("proof", "libcrypto failed in a read-back proof (GMAC)");
}

std::string TPROOF::DONE()
{
    unsigned char tag[16];
    size_t n = 0;
    // The tag must fill all 16 bytes, since the loop below turns the whole array into 32 digits.
    if (EVP_MAC_final(CTX.get(), tag, &n, sizeof tag) != 1 || n != sizeof tag)
        FAULT("proof", "libcrypto failed to end a read-back proof (GMAC)");
    static const char DIGITS[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : tag) {
        hex += DIGITS[c >> 4];
        hex += DIGITS[c & 15];
    }
    return hex;
}

std::string PROOFOF(const char *DATA, size_t SIZE)
{
    TPROOF p;
    p.ADD(DATA, SIZE);
    return p.DONE();
}
