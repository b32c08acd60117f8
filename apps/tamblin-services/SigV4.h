#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>

namespace tamblin::services {

// What an AWS Signature Version 4 check needs of a received request.
struct SignedRequest {
    std::string method;
    std::string rawPath; // as received, before percent-decoding
    std::string rawQuery; // as received, without "?"
    std::map<std::string, std::string> headers; // names in lower case
    std::string payloadHash; // hex SHA-256 of the body as received
};

struct SigV4Keys {
    std::string keyId;
    std::string secret;
};

// Checks the Authorization header (AWS4-HMAC-SHA256) of the request against
// the key; the payload hash the client declared must match the body's.
// False with the reason when it is not valid.
bool verifySigV4(const SignedRequest& request, const SigV4Keys& keys, std::string* error = nullptr);

// The time of an x-amz-date value ("20261213T193000Z", UTC), or none when
// it is not one.
std::optional<std::chrono::system_clock::time_point> parseAmzDate(const std::string& text);

} // namespace tamblin::services
