/*
 * Turns a libcurl result code and its error-buffer text into one sentence naming the host and what
 * went wrong, and extracts that host from a URL. Certificate refusals are sorted by keywords in
 * the detail text, since the result code alone does not say why a certificate was refused. The raw
 * detail is appended in parentheses in every case except success and a refused connection.
 */
#include "cloud/TransferFailure.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

namespace tamblin::cloud {

namespace {

// Only the text is lowercased, so the words must be given in lower case; "Certificate Has Expired"
// matches "expired".
bool mentions(const std::string& text, const char* words)
{
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return lower.find(words) != std::string::npos;
}

std::string withDetail(const std::string& what, const std::string& detail)
{
    return detail.empty() ? what : what + " (" + detail + ")";
}

// The first matching keyword wins: a detail mentioning both "expired" and "self signed" is
// reported as expired.
std::string certificateCause(const std::string& detail, const std::string& host)
{
    if (mentions(detail, "expired")) {
        return withDetail("the certificate of " + host + " is not trusted: it has expired", detail);
    }
    if (mentions(detail, "not yet valid")) {
        return withDetail("the certificate of " + host + " is not trusted: it is not valid yet (is the clock right?)", detail);
    }
    if (mentions(detail, "subject name") || mentions(detail, "does not match") || mentions(detail, "hostname mismatch")) {
        return withDetail("the certificate of " + host + " is not trusted: it was made for another name", detail);
    }
    if (mentions(detail, "self-signed") || mentions(detail, "self signed") || mentions(detail, "local issuer")
        || mentions(detail, "unknown ca")) {
        return withDetail("the certificate of " + host + " is not trusted: no trusted authority signed it", detail);
    }
    return withDetail("the certificate of " + host + " is not trusted", detail);
}

} // namespace

std::string hostOfUrl(const std::string& url)
{
    const std::size_t scheme = url.find("://");
    const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t end = url.find_first_of("/?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string transferFailureCause(int code, const std::string& detail, const std::string& host, long osError)
{
    switch (static_cast<CURLcode>(code)) {
    case CURLE_OK:
        return {};
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
        return certificateCause(detail, host);
    case CURLE_COULDNT_RESOLVE_HOST:
        return withDetail("the host " + host + " was not found (its name does not resolve)", detail);
    case CURLE_COULDNT_RESOLVE_PROXY:
        return withDetail("the proxy for " + host + " was not found", detail);
    case CURLE_COULDNT_CONNECT:
        // A refused connection is told apart from other connect failures by the system error
        // number or the detail's wording, and its message leaves the detail out.
        if (osError == ECONNREFUSED || mentions(detail, "refused")) {
            return "the connection to " + host + " was refused (nothing answers there)";
        }
        return withDetail("no connection could be made to " + host, detail);
    case CURLE_SSL_CONNECT_ERROR:
        // Some TLS libraries report a refused certificate only here.
        if (mentions(detail, "certificate")) {
            return certificateCause(detail, host);
        }
        return withDetail("the secure connection to " + host + " failed", detail);
    case CURLE_OPERATION_TIMEDOUT:
        return withDetail(host + " did not answer in time", detail);
    default:
        // Any other code falls back to libcurl's own text for it.
        return withDetail(std::string(curl_easy_strerror(static_cast<CURLcode>(code))) + " (" + host + ")", detail);
    }
}

} // namespace tamblin::cloud
