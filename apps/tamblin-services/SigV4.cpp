/*
 * Checks AWS Signature Version 4 requests. verifySigV4 reads Credential, SignedHeaders and
 * Signature from the Authorization header. It rebuilds the canonical request from the received
 * method, raw path, sorted query, listed headers and payload hash. It derives the signing key by
 * chained HMAC-SHA256 over the credential's date, region and service and the terminator. It then
 * compares the hex HMAC of the string to sign with the given signature. parseAmzDate turns the
 * compact UTC timestamp into a time point; how far that time may lie from now is left to the
 * caller.
 */
#include "SigV4.h"

#include "platform/Digest.h"
#include "platform/Failure.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <utility>
#include <vector>

namespace tamblin::services {

namespace digest = platform::digest;

namespace {

std::string trim(const std::string& text)
{
    // Only spaces and tabs count as blanks, and text that is all blanks gives "".
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    // getline drops a trailing empty part but keeps a leading one: "a,b," gives two parts, while
    // ",b" gives "" and "b".
    for (std::string part; std::getline(stream, part, separator);) {
        parts.push_back(part);
    }
    return parts;
}

// Field "Name=value" of the Authorization header.
std::string authorizationField(const std::string& header, const std::string& name)
{
    // Skips the scheme word up to the first space; with no space, npos + 1 wraps to 0 and the
    // whole header is split. Requiring "Name=" at the start of a field keeps "Credential" from
    // matching inside another field's name.
    for (const std::string& part : split(header.substr(header.find(' ') + 1), ',')) {
        const std::string field = trim(part);
        if (field.rfind(name + "=", 0) == 0) {
            return field.substr(name.size() + 1);
        }
    }
    return {};
}

// A header's value as signed: ends trimmed, inner runs of blanks as one
// space.
std::string canonicalHeaderValue(const std::string& value)
{
    std::string collapsed;
    bool blank = false;
    // For example, " a \t  b " becomes "a b".
    for (const char c : trim(value)) {
        if (c == ' ' || c == '\t') {
            blank = true;
            continue;
        }
        if (blank) {
            collapsed += ' ';
            blank = false;
        }
        collapsed += c;
    }
    return collapsed;
}

// Parameters sorted by name, then by value: sorting "name=value" texts would
// put "a-b=1" before "a=2".
std::string canonicalQuery(const std::string& rawQuery)
{
    // A pair without '=' gets an empty value, so "flag" is signed as "flag=". Names and values are
    // kept exactly as received, without decoding or re-encoding.
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const std::string& pair : split(rawQuery, '&')) {
        if (pair.empty()) {
            continue;
        }
        const std::size_t equals = pair.find('=');
        pairs.emplace_back(pair.substr(0, equals), equals == std::string::npos ? std::string() : pair.substr(equals + 1));
    }
    std::sort(pairs.begin(), pairs.end());
    std::string joined;
    for (const auto& [name, value] : pairs) {
        joined += (joined.empty() ? "" : "&") + name + "=" + value;
    }
    return joined;
}

// Compares in time independent of where the texts differ, so that the
// answer's timing does not reveal how much of a guessed signature is right.
bool sameSignature(const std::string& expected, const std::string& given)
{
    // Only the length is compared early, and a length mismatch fails at once.
    return expected.size() == given.size() && CRYPTO_memcmp(expected.data(), given.data(), expected.size()) == 0;
}

} // namespace

bool verifySigV4(const SignedRequest& request, const SigV4Keys& keys, std::string* error)
{
    const auto header = request.headers.find("authorization");
    // The prefix includes the space, so the scheme must be followed by a blank before the fields.
    if (header == request.headers.end() || header->second.rfind("AWS4-HMAC-SHA256 ", 0) != 0) {
        return platform::fail(error, "no AWS4-HMAC-SHA256 authorization");
    }
    const std::string credential = authorizationField(header->second, "Credential");
    const std::string signedHeaders = authorizationField(header->second, "SignedHeaders");
    const std::string signature = authorizationField(header->second, "Signature");
    const std::vector<std::string> scope = split(credential, '/');
    // The credential must be keyId/date/region/service/aws4_request: exactly five parts, ending in
    // the fixed terminator.
    if (scope.size() != 5 || scope[4] != "aws4_request" || signedHeaders.empty() || signature.empty()) {
        return platform::fail(error, "malformed authorization");
    }
    if (scope[0] != keys.keyId) {
        return platform::fail(error, "unknown access key");
    }
    const auto date = request.headers.find("x-amz-date");
    // The first eight characters of x-amz-date (its yyyymmdd part) must equal the credential's
    // date part.
    if (date == request.headers.end() || date->second.compare(0, 8, scope[1]) != 0) {
        return platform::fail(error, "missing or mismatched x-amz-date");
    }
    const auto declaredHash = request.headers.find("x-amz-content-sha256");
    std::string payloadHash = request.payloadHash;
    if (declaredHash != request.headers.end()) {
        // UNSIGNED-PAYLOAD is accepted and signed as that literal; any other declared value must
        // equal the hash of the body. Without the header, the body's own hash is signed.
        if (declaredHash->second != "UNSIGNED-PAYLOAD" && declaredHash->second != request.payloadHash) {
            return platform::fail(error, "body does not match x-amz-content-sha256");
        }
        payloadHash = declaredHash->second;
    }

    std::string canonicalHeaders;
    // Headers are emitted in the order SignedHeaders lists them, without re-sorting, and every
    // listed name must be present in the request.
    for (const std::string& name : split(signedHeaders, ';')) {
        const auto value = request.headers.find(name);
        if (value == request.headers.end()) {
            return platform::fail(error, "signed header " + name + " missing");
        }
        canonicalHeaders += name + ":" + canonicalHeaderValue(value->second) + "\n";
    }
    // The path goes in raw, exactly as received, so percent-encoding differences change the
    // signature.
    const std::string canonicalRequest = request.method + "\n" + request.rawPath + "\n" + canonicalQuery(request.rawQuery) + "\n"
        + canonicalHeaders + "\n" + signedHeaders + "\n" + payloadHash;
    const std::string scopeText = scope[1] + "/" + scope[2] + "/" + scope[3] + "/aws4_request";
    const std::string stringToSign
        = "AWS4-HMAC-SHA256\n" + date->second + "\n" + scopeText + "\n" + digest::hex(digest::sha256(canonicalRequest));
    // The secret prefixed with "AWS4" keys the first HMAC. Each result then keys the next, over
    // region, service and the terminator.
    std::string key = digest::hmacSha256("AWS4" + keys.secret, scope[1]);
    key = digest::hmacSha256(key, scope[2]);
    key = digest::hmacSha256(key, scope[3]);
    key = digest::hmacSha256(key, "aws4_request");
    if (!sameSignature(digest::hex(digest::hmacSha256(key, stringToSign)), signature)) {
        return platform::fail(error, "signature does not match");
    }
    return true;
}

std::optional<std::chrono::system_clock::time_point> parseAmzDate(const std::string& text)
{
    std::tm parts{};
    char zone = 0;
    int consumed = 0;
    // Requires exactly 16 characters. %n confirms that sscanf consumed all of them, and the last
    // must be 'Z'. The ranges are checked before timegm, which would otherwise quietly normalise a
    // month of 13 into the next year. A seconds value of 60 is allowed for a leap second.
    if (text.size() != 16
        || std::sscanf(text.c_str(), "%4d%2d%2dT%2d%2d%2d%c%n", &parts.tm_year, &parts.tm_mon, &parts.tm_mday, &parts.tm_hour,
                       &parts.tm_min, &parts.tm_sec, &zone, &consumed)
            != 7
        || consumed != 16 || zone != 'Z' || parts.tm_mon < 1 || parts.tm_mon > 12 || parts.tm_mday < 1 || parts.tm_mday > 31
        || parts.tm_hour > 23 || parts.tm_min > 59 || parts.tm_sec > 60) {
        return std::nullopt;
    }
    // std::tm counts years from 1900 and months from 0.
    parts.tm_year -= 1900;
    parts.tm_mon -= 1;
    // timegm reads the fields as UTC, whereas mktime would apply the local zone.
    return std::chrono::system_clock::from_time_t(timegm(&parts));
}

} // namespace tamblin::services
