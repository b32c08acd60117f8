#include "cloud/ObjectStoreUpload.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>

namespace tamblin::cloud {
namespace {

using namespace photo_keys;

TEST(PhotoKeys, CutWithSlash)
{
    struct Case {
        std::string text;
        std::size_t size;
        std::string expected;
    };
    const Case cases[] = {
        {"abcdefghijklmnopqrstuvwxyz12", 4, "/abcd/efgh/ijkl/mnop/qrst/uvwx/yz12"},
        {"abcdefghij", 4, "/abcd/efgh/ij"},
        {"abcd", 4, "/abcd"},
        {"abc", 4, "/abc"},
        {"", 4, "/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CutWithSlash(c.text, c.size), c.expected) << c.text;
    }
}

TEST(PhotoKeys, ObjectKeyAndShotNameOfTheExample)
{
    EXPECT_EQ(objectKey("abcdefghijklmnopqrstuvwxyz12", 1234, 921600), "IMAGES/abcd/efgh/ijkl/mnop/qrst/uvwx/yz12-1234-921600");
    EXPECT_EQ(shotFileName("abcdefghijklmnopqrstuvwxyz12", 1234, 921600), "local://abcdefghijklmnopqrstuvwxyz12-1234-921600");
}

TEST(PhotoKeys, ContentTextGroupsFourBytes)
{
    EXPECT_EQ(contentText(std::string("\x01\x02\x03\x04\x05\xab\xcd", 7)), "01020304 05abcd");
    EXPECT_EQ(contentText(std::string("\xff\x00\x10\x20", 4)), "ff001020");
    EXPECT_EQ(contentText(""), "");
}

TEST(PhotoKeys, HashIsPathSafeBase64OfSha1)
{
    // SHA-1("abc") in base64 is qZk+NkcGgWq6PiVxeFDCbJzQ2J0=.
    EXPECT_EQ(sha1ith64Base("abc"), "qZkPNkcGgWq6PiVxeFDCbJzQ2J0=");
    for (int i = 0; i < 50; ++i) {
        const std::string hash = photoHash(std::string(static_cast<std::size_t>(i * 37), static_cast<char>(i)));
        EXPECT_TRUE(std::regex_match(hash, std::regex("[A-Za-z0-9]{27}="))) << hash;
    }
}

// The photo hash streams the content text into the digest in blocks; it
// must give what hashing the whole text gives, across block boundaries and
// at any length modulo the groups of four.
TEST(PhotoKeys, StreamedHashEqualsTheHashOfTheWholeContentText)
{
    std::mt19937 random(3);
    const auto randomBytes = [&](std::size_t size) {
        std::string bytes(size, '\0');
        for (char& byte : bytes) {
            byte = static_cast<char>(random());
        }
        return bytes;
    };
    constexpr std::size_t kBlock = 16 * 1024;
    for (const std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(3), std::size_t(4), std::size_t(5), kBlock - 1,
                                   kBlock, kBlock + 1, 3 * kBlock + 2, std::size_t(1) << 20}) {
        const std::string bytes = randomBytes(size);
        EXPECT_EQ(photoHash(bytes), sha1ith64Base(contentText(bytes))) << size << " bytes";
    }
    // A value worked out apart, so that a fault shared by both sides still
    // shows: the SHA-1 of "01020304 05" in path-safe base64.
    EXPECT_EQ(photoHash(std::string("\x01\x02\x03\x04\x05", 5)), "MTiakJwJ5ts1XpyLmGPDZqYUZTE=");
}

} // namespace
} // namespace tamblin::cloud
