#pragma once

#include "cloud/ServiceAccess.h"

#include <chrono>
#include <cstddef>
#include <string>

struct curl_mime;

namespace tamblin::cloud {

// Builds and sends one signed request to the photo-scene service: a command
// path under the base URL, named arguments, and the authentication fields
// (client identifier, time stamp, environment, HMAC-SHA1 signature over the
// sign string). GET puts the arguments in the query, POST in a multipart
// form. One object serves exactly one request.
class CurlFrontEnd {
public:
    // The response body collected by SendCmd_alloc.
    struct Response {
        std::string body;
    };
    // The answer size the settings (service.maxAnswerBytes) start from.
    static constexpr std::size_t kDefaultMaxAnswerBytes = std::size_t(64) << 20;

    CurlFrontEnd(); // current device's credentials and TLS policy
    CurlFrontEnd(ClientCredentials credentials, TlsPolicy tls);
    ~CurlFrontEnd();
    CurlFrontEnd(const CurlFrontEnd&) = delete;
    CurlFrontEnd& operator=(const CurlFrontEnd&) = delete;

    bool InitReq(const std::string& baseUrl, bool post);
    bool SetCmd_flag(const std::string& command, bool sign);
    bool SetCmd(const std::string& command) { return SetCmd_flag(command, true); }
    bool AddArg_flag(const std::string& name, const std::string& value, bool sign, bool send);
    bool AddArg(const std::string& name, const std::string& value) { return AddArg_flag(name, value, true, true); }
    bool EndCmd(bool sign);
    // An answer longer than this fails the request (CURLE_FILESIZE_EXCEEDED
    // when announced, CURLE_WRITE_ERROR when it grows past it) and nothing of
    // it is kept; so does an answer there is no memory for.
    void setMaxAnswerBytes(std::size_t bytes) { m_maxAnswerBytes = bytes; }
    // A service that takes the connection and then says nothing for this
    // long fails the request rather than holding its caller for ever (zero:
    // no limit).
    void setAnswerTimeout(std::chrono::seconds timeout) { m_answerTimeout = timeout; }
    // Sends and releases the transfer; answers the libcurl result code (2
    // without a handle) and, on failure, why in error. With a place given, a
    // successful transfer's body is stored there; without one the body is
    // discarded.
    int SendCmd_alloc(Response* response, std::string* error);
    int SendCmd_alloc(Response* response) { return SendCmd_alloc(response, nullptr); }

    // The HTTP status of the sent request's answer (0 before or without one).
    long httpStatus() const { return m_httpStatus; }

    // HMAC-SHA1 of the sign string with the signing secret: 20 bytes.
    std::string _createSignature(const std::string& signString) const;

    // The URL the request goes to (base URL and command), for diagnostics.
    std::string url() const { return m_sBaseURL + m_sCmd; }
    const std::string& signString() const { return m_sSignStr; }

    // Percent-escapes every character but letters, digits, "-", ".", "_"
    // and "~".
    static std::string escape(const std::string& text);

private:
    ClientCredentials m_credentials;
    TlsPolicy m_tls;
    std::string m_sBaseURL;
    std::string m_sCmd;
    std::string m_sSignStr;
    int m_nArg = 0;
    long m_httpStatus = 0;
    std::size_t m_maxAnswerBytes = kDefaultMaxAnswerBytes;
    std::chrono::seconds m_answerTimeout{0};
    bool m_bPost = false;
    void* m_curl = nullptr;
    // The multipart form being built (POST only).
    curl_mime* m_formpost = nullptr;
};

} // namespace tamblin::cloud
