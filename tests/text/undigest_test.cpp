// The digests of series files: the record's SHA-256 whole and body taken in parts of any size, and
// the proof of a read-back, the same however the bytes are cut and different for every change tried.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "text/undigest.h"

namespace {

std::string BYTES(size_t N)
{
    std::string t;
    for (size_t i = 0; i < N; ++i) t += (char)(' ' + (i * 7 + i / 13) % 90);
    return t;
}

} // namespace

TEST(DIGESTS, TheRecordsDigestsDoNotDependOnHowTheBytesAreCut)
{
    const std::string text = "  stamp line\r\n" + BYTES(5000);
    TDIGESTS one;
    TDIGESTER a;
    ASSERT_TRUE(a.ADD(text.data(), text.size()) && a.DONE(one));
    // The SHA-256 of "abc", as sha256sum gives it.
    std::string abc;
    ASSERT_TRUE(DIGESTBYTES("abc", 3, abc));
    EXPECT_EQ(abc, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    std::string body;
    ASSERT_TRUE(DIGESTBYTES(text.data() + 14, text.size() - 14, body));
    EXPECT_EQ(one.BODY, body);
    // Cut anywhere, also between the CR and the LF of the first line end.
    for (size_t cut : {1, 12, 13, 14, 100, 4096}) {
        TDIGESTER b;
        TDIGESTS two;
        ASSERT_TRUE(b.ADD(text.data(), cut) && b.ADD(text.data() + cut, text.size() - cut) && b.DONE(two));
        EXPECT_EQ(two.WHOLE, one.WHOLE) << cut;
        EXPECT_EQ(two.BODY, one.BODY) << cut;
    }
}

TEST(PROOFS, TheSameBytesInAnyPartsAndEveryChangeTriedDiffers)
{
    const std::string text = BYTES(1000);
    const std::string proof = PROOFOF(text.data(), text.size());
    EXPECT_EQ(proof.size(), 32u);
    for (size_t cut : {0, 1, 31, 32, 33, 500, 999, 1000}) {
        TPROOF p;
        p.ADD(text.data(), cut);
        p.ADD(text.data() + cut, text.size() - cut);
        EXPECT_EQ(p.DONE(), proof) << cut;
    }
    std::set<std::string> seen = {proof};
    // One byte changed at every place, by one and by a digit's step.
    for (size_t at = 0; at < text.size(); ++at)
        for (char step : {1, 10}) {
            std::string t = text;
            t[at] = (char)(t[at] + step);
            EXPECT_TRUE(seen.insert(PROOFOF(t.data(), t.size())).second) << at;
        }
    // A zero byte more, a byte less, two blocks of 32 swapped, two bytes swapped.
    const std::string more = text + std::string(1, '\0');
    EXPECT_TRUE(seen.insert(PROOFOF(more.data(), more.size())).second);
    EXPECT_TRUE(seen.insert(PROOFOF(text.data(), text.size() - 1)).second);
    const std::string blocks = text.substr(32, 32) + text.substr(0, 32) + text.substr(64);
    EXPECT_TRUE(seen.insert(PROOFOF(blocks.data(), blocks.size())).second);
    std::string two = text;
    std::swap(two[3], two[40]);
    EXPECT_TRUE(seen.insert(PROOFOF(two.data(), two.size())).second);
}
