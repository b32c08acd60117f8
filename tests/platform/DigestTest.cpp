/*
 * Checks the digest, Base64 and UUID helpers against fixed expected outputs. Hashes and HMACs are
 * compared as lowercase hex text. Base64 is checked in both directions, including padding and
 * rejected input. UUIDs are matched against an uppercase version-4 pattern and checked for
 * repeats.
 */
#include "platform/Digest.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace tamblin::platform {
namespace {

TEST(Digest, KnownVectors)
{
    // Each case computes its result when the array is built, and the loop then compares every
    // entry, so one failure does not hide the others and is reported by its name.
    struct Case {
        std::string name;
        std::string actual;
        std::string expected;
    };
    const Case cases[] = {
        {"sha1 abc", digest::hex(digest::sha1("abc")), "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"md5 empty", digest::hex(digest::md5("")), "d41d8cd98f00b204e9800998ecf8427e"},
        {"sha256 abc", digest::hex(digest::sha256("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        // RFC 2202, test case 2.
        {"hmac-sha1", digest::hex(digest::hmacSha1("Jefe", "what do ya want for nothing?")),
         "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        // RFC 4231, test case 2.
        {"hmac-sha256", digest::hex(digest::hmacSha256("Jefe", "what do ya want for nothing?")),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.actual, c.expected) << c.name;
    }
}

TEST(Digest, Base64RoundTripAndPadding)
{
    const std::pair<std::string, std::string> cases[]
        = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {std::string("\0\xff\x10", 3), "AP8Q"}};
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(digest::base64Encode(bytes), text);
        // Asserting first stops the test before the next line dereferences an empty optional.
        ASSERT_TRUE(digest::base64Decode(text).has_value()) << text;
        EXPECT_EQ(*digest::base64Decode(text), bytes) << text;
    }
    // "abc" is not a multiple of four characters long, and '$' is outside the Base64 alphabet;
    // each must decode to nullopt, not to partial bytes.
    EXPECT_FALSE(digest::base64Decode("abc").has_value());
    EXPECT_FALSE(digest::base64Decode("a$b=").has_value());
}

TEST(Uuid, RandomVersionFourInCanonicalForm)
{
    // The third group must start with 4 (the version), and the fourth group must start with 8, 9,
    // A or B. Only uppercase hex matches.
    const std::regex form("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string id = uuid::generate();
        EXPECT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    // All 100 ids must differ, otherwise the set holds fewer entries.
    EXPECT_EQ(seen.size(), 100u);
}

} // namespace
} // namespace tamblin::platform
