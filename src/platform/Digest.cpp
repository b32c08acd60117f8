/*
 * Wraps OpenSSL for one-shot digests and HMACs, a streaming SHA-1, hex and base64 text, and random
 * UUIDs. Every byte result travels in a std::string. The digest helpers and the stream answer an
 * empty string when OpenSSL reports a failure, and since no real digest is empty, an empty result
 * marks that failure.
 */
#include "platform/Digest.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <cstdio>
#include <random>

namespace tamblin::platform {

namespace {

std::string evpDigest(const EVP_MD* type, std::string_view data)
{
    // Sized for the largest digest OpenSSL supports; length then says how many bytes the chosen
    // algorithm filled, for example 20 for SHA-1 or 32 for SHA-256.
    std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), out.data(), &length, type, nullptr) != 1) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(out.data()), length);
}

std::string hmac(const EVP_MD* type, std::string_view key, std::string_view data)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
    unsigned int length = 0;
    // The key length is narrowed to int for this OpenSSL call.
    if (HMAC(type, key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
             out.data(), &length)
        == nullptr) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(out.data()), length);
}

} // namespace

std::string digest::sha1(std::string_view data) { return evpDigest(EVP_sha1(), data); }

struct digest::Sha1Stream::Context {
    EVP_MD_CTX* evp = EVP_MD_CTX_new();
    // Setup happens in the member initialisers: if the allocation or the init fails, ok is false
    // and every later update and finish yield nothing.
    bool ok = evp != nullptr && EVP_DigestInit_ex(evp, EVP_sha1(), nullptr) == 1;
    ~Context() { EVP_MD_CTX_free(evp); }
};

digest::Sha1Stream::Sha1Stream() : m_context(std::make_unique<Context>()) { }

digest::Sha1Stream::~Sha1Stream() = default;

void digest::Sha1Stream::update(std::string_view part)
{
    // Once ok is false it stays false, so a single failed update spoils the whole digest instead
    // of producing a wrong one.
    m_context->ok = m_context->ok && EVP_DigestUpdate(m_context->evp, part.data(), part.size()) == 1;
}

std::string digest::Sha1Stream::finish()
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> out{};
    unsigned int length = 0;
    if (!m_context->ok || EVP_DigestFinal_ex(m_context->evp, out.data(), &length) != 1) {
        return {};
    }
    // Marks the stream as spent, so a second finish answers empty.
    m_context->ok = false;
    return std::string(reinterpret_cast<const char*>(out.data()), length);
}
std::string digest::sha256(std::string_view data) { return evpDigest(EVP_sha256(), data); }
std::string digest::md5(std::string_view data) { return evpDigest(EVP_md5(), data); }
std::string digest::hmacSha1(std::string_view key, std::string_view data) { return hmac(EVP_sha1(), key, data); }
std::string digest::hmacSha256(std::string_view key, std::string_view data) { return hmac(EVP_sha256(), key, data); }

std::string digest::hex(std::string_view bytes)
{
    // Each byte gives its high nibble, then its low one: 0xA5 becomes "a5".
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        text += kDigits[value >> 4];
        text += kDigits[value & 0x0f];
    }
    return text;
}

std::string digest::base64Encode(std::string_view bytes)
{
    // Every 3 input bytes become 4 characters, rounding up, so 5 bytes need 8; the resize keeps
    // the length the encoder reports.
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::optional<std::string> digest::base64Decode(std::string_view text)
{
    // Padded base64 always comes in groups of 4 characters, so any other length is refused at
    // once.
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    // Each group of 4 characters decodes to at most 3 bytes.
    std::string bytes(3 * (text.size() / 4), '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                       reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0) {
        return std::nullopt;
    }
    // EVP_DecodeBlock keeps the zero bytes that padding stands for.
    std::size_t padding = 0;
    // Counts at most two trailing "=" characters: "QQ==" decodes to 3 bytes, 2 of them padding,
    // which leaves 1.
    for (std::size_t i = text.size(); i > 0 && text[i - 1] == '=' && padding < 2; --i) {
        ++padding;
    }
    bytes.resize(static_cast<std::size_t>(length) - padding);
    return bytes;
}

std::string uuid::generate()
{
    std::array<unsigned char, 16> bytes{};
    // If OpenSSL's generator fails, std::random_device fills the bytes instead.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        std::random_device fallback;
        for (unsigned char& byte : bytes) {
            byte = static_cast<unsigned char>(fallback());
        }
    }
    // Sets the version nibble to 4 and the variant bits to binary 10, as RFC 4122 requires for
    // random UUIDs.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    // Holds 36 characters in the 8-4-4-4-12 hex form plus the terminating zero.
    char text[37] = {};
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0], bytes[1],
                  bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10], bytes[11], bytes[12],
                  bytes[13], bytes[14], bytes[15]);
    return text;
}

} // namespace tamblin::platform
