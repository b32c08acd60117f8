#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tamblin::platform {

// Published digests and encodings over OpenSSL. Byte strings travel as
// std::string.
namespace digest {

std::string sha1(std::string_view data);
std::string sha256(std::string_view data);
std::string md5(std::string_view data);
std::string hmacSha1(std::string_view key, std::string_view data);
std::string hmacSha256(std::string_view key, std::string_view data);
// SHA-1 of data given in parts, for texts too large to build whole.
class Sha1Stream {
public:
    Sha1Stream();
    ~Sha1Stream();
    Sha1Stream(const Sha1Stream&) = delete;
    Sha1Stream& operator=(const Sha1Stream&) = delete;

    void update(std::string_view part);
    // The digest of every part so far; the stream is spent afterwards.
    std::string finish();

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

// Lower-case hexadecimal, two digits per byte in order.
std::string hex(std::string_view bytes);

// Standard alphabet with padding, no line breaks.
std::string base64Encode(std::string_view bytes);
// Refuses text that is not valid padded base64.
std::optional<std::string> base64Decode(std::string_view text);

} // namespace digest

namespace uuid {
// A random (version 4) UUID in upper-case canonical form.
std::string generate();
} // namespace uuid

} // namespace tamblin::platform
