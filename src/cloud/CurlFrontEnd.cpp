/*
 * Builds and sends one signed request per InitReq. InitReq creates the libcurl handle; SetCmd_flag
 * and AddArg_flag build the command path, the query or form, and the string to sign; EndCmd
 * appends clientID, timestamp, env and the signature; SendCmd_alloc performs the transfer and
 * releases the handle. Every builder step returns false while no handle exists, so InitReq must
 * come first. Each curl_global_init in InitReq is matched by a cleanup in SendCmd_alloc, or in the
 * destructor when nothing was sent.
 */
#include "cloud/CurlFrontEnd.h"

#include "cloud/TransferFailure.h"

#include "platform/Digest.h"

#include <curl/curl.h>

#include <ctime>
#include <new>

namespace tamblin::cloud {

namespace {

// Where an answer is collected, and why collecting it stopped.
struct AnswerSink {
    // body is where answer bytes go, and maxBytes caps its size. The two flags tell SendCmd_alloc
    // which error to report.
    std::string* body;
    std::size_t maxBytes;
    bool tooLarge = false;
    bool outOfMemory = false;
};

// Answers fewer bytes than given to make libcurl stop the transfer.
size_t collectBody(char* data, size_t size, size_t count, void* target)
{
    auto* sink = static_cast<AnswerSink*>(target);
    const size_t bytes = size * count;
    // Comparing against maxBytes minus the current size avoids overflowing a sum. Example: with
    // maxBytes 1000, a 900-byte body and a 200-byte chunk, 200 > 100, so the transfer stops.
    if (bytes > sink->maxBytes - sink->body->size()) {
        sink->tooLarge = true;
        return 0;
    }
    try {
        sink->body->append(data, bytes);
    } catch (const std::bad_alloc&) {
        sink->outOfMemory = true;
        return 0;
    }
    return bytes;
}

// Claims every byte as consumed, so the transfer completes while nothing is kept.
size_t discardBody(char*, size_t size, size_t count, void*) { return size * count; }

} // namespace

CurlFrontEnd::CurlFrontEnd() : CurlFrontEnd(ClientCredentials::current(), TlsPolicy::current()) { }

CurlFrontEnd::CurlFrontEnd(ClientCredentials credentials, TlsPolicy tls)
    : m_credentials(std::move(credentials)), m_tls(std::move(tls))
{
}

CurlFrontEnd::~CurlFrontEnd()
{
    // A request that was never sent still releases what it holds.
    if (m_formpost != nullptr) {
        curl_mime_free(m_formpost);
    }
    // Global cleanup runs only when a handle exists, matching the init in InitReq that produced
    // that handle.
    if (m_curl != nullptr) {
        curl_easy_cleanup(m_curl);
        curl_global_cleanup();
    }
}

bool CurlFrontEnd::InitReq(const std::string& baseUrl, bool post)
{
    m_sBaseURL = baseUrl;
    m_sCmd.clear();
    m_sSignStr.clear();
    m_bPost = post;
    // Each request starts without a form; SendCmd_alloc and the destructor free any earlier one.
    m_formpost = nullptr;
    curl_global_init(CURL_GLOBAL_ALL);
    m_curl = curl_easy_init();
    // When no handle can be made, the global init is undone at once.
    if (m_curl == nullptr) {
        curl_global_cleanup();
        return false;
    }
    return true;
}

bool CurlFrontEnd::SetCmd_flag(const std::string& command, bool sign)
{
    if (m_curl == nullptr) {
        return false;
    }
    // Resetting the count makes the first argument after a command start with "?".
    m_nArg = 0;
    m_sCmd += command;
    if (sign) {
        m_sSignStr += "/" + command;
    }
    return true;
}

bool CurlFrontEnd::AddArg_flag(const std::string& name, const std::string& value, bool sign, bool send)
{
    if (m_curl == nullptr) {
        return false;
    }
    // The first argument becomes "?name=value" and later ones "&name=value". This same piece is
    // what gets signed.
    const std::string piece = std::string(m_nArg == 0 ? "?" : "&") + name + "=" + value;
    if (send) {
        // For a POST, arguments travel as multipart form fields instead of in the URL, but they
        // are still signed in their query form.
        if (m_bPost) {
            if (m_formpost == nullptr) {
                m_formpost = curl_mime_init(m_curl);
            }
            curl_mimepart* field = curl_mime_addpart(m_formpost);
            curl_mime_name(field, name.c_str());
            curl_mime_data(field, value.data(), value.size());
        } else {
            m_sCmd += piece;
        }
    }
    if (sign) {
        m_sSignStr += piece;
    }
    ++m_nArg;
    return true;
}

bool CurlFrontEnd::EndCmd(bool sign)
{
    if (m_curl == nullptr) {
        return false;
    }
    // These arguments are added before the signature is computed, so they can become part of
    // m_sSignStr.
    AddArg("clientID", m_credentials.clientId);
    AddArg("timestamp", std::to_string(static_cast<long>(std::time(nullptr))));
    AddArg("env", "");
    // The signature is the HMAC-SHA1 of the signing string under the client secret, Base64-encoded
    // and then percent-escaped. Unsigned requests send NO_SIGNATURE instead.
    const std::string signature = sign ? escape(platform::digest::base64Encode(_createSignature(m_sSignStr))) : "NO_SIGNATURE";
    // The signature is sent but not signed itself, so it never enters m_sSignStr.
    AddArg_flag("signature", signature, false, true);
    return true;
}

std::string CurlFrontEnd::_createSignature(const std::string& signString) const
{
    return platform::digest::hmacSha1(m_credentials.secret, signString);
}

std::string CurlFrontEnd::escape(const std::string& text)
{
    // Letters, digits and - . _ ~ pass through unchanged. Every other byte becomes %XX in
    // upper-case hex, for example '+' gives %2B and '/' gives %2F.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || c == '-' || c == '.'
            || c == '_' || c == '~') {
            escaped += c;
        } else {
            escaped += '%';
            escaped += kHex[byte >> 4];
            escaped += kHex[byte & 0x0f];
        }
    }
    return escaped;
}

int CurlFrontEnd::SendCmd_alloc(Response* response, std::string* error)
{
    if (m_curl == nullptr) {
        if (error != nullptr) {
            *error = "the request could not be prepared";
        }
        // Returns 2, which is libcurl's CURLE_FAILED_INIT, when InitReq did not succeed.
        return 2;
    }
    CURL* curl = m_curl;
    std::string body;
    AnswerSink sink{&body, m_maxAnswerBytes};
    if (response != nullptr) {
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
        // Lets libcurl refuse an answer whose announced size is over the limit; collectBody
        // catches answers that give no size.
        curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_maxAnswerBytes));
    } else {
        // Nobody reads this answer; it is not printed either.
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discardBody);
    }
    const std::string fullUrl = url();
    curl_easy_setopt(curl, CURLOPT_URL, fullUrl.c_str());
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    m_tls.apply(curl);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A timeout of 0 sets no limits. Otherwise both connecting and a stall below 1 byte/s are
    // capped at that many seconds.
    if (m_answerTimeout.count() > 0) {
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(m_answerTimeout.count()));
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(m_answerTimeout.count()));
    }
    if (m_bPost) {
        if (m_formpost == nullptr) {
            m_formpost = curl_mime_init(curl); // an empty form is still a POST
        }
        curl_easy_setopt(curl, CURLOPT_MIMEPOST, m_formpost);
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    // libcurl writes failure details into this stack buffer. The pointer is cleared after the
    // transfer so the handle keeps no reference to it.
    char detail[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &m_httpStatus);
    long osError = 0;
    curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osError);
    // The body is handed over only on success; a partial answer is dropped.
    if (result == CURLE_OK && response != nullptr) {
        response->body = std::move(body);
    }
    if (error != nullptr) {
        // The sink's flags are tested before the result, because a write callback returning 0
        // shows up only as a generic write error.
        if (sink.tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
            *error = "the answer is larger than " + std::to_string(m_maxAnswerBytes) + " bytes (service.maxAnswerBytes)";
        } else if (sink.outOfMemory) {
            *error = "there is no memory for the answer";
        } else if (result == CURLE_OPERATION_TIMEDOUT) {
            *error = "no answer within " + std::to_string(m_answerTimeout.count()) + " s";
        } else if (result != CURLE_OK) {
            *error = transferFailureCause(result, detail, hostOfUrl(fullUrl), osError);
        }
    }
    // The form, the handle and the global state are all released here, so every further request
    // needs a new InitReq.
    if (m_formpost != nullptr) {
        curl_mime_free(m_formpost);
        m_formpost = nullptr;
    }
    curl_easy_cleanup(curl);
    curl_global_cleanup();
    m_curl = nullptr;
    // The libcurl code is returned as an int, 0 for success; the HTTP status is kept separately in
    // m_httpStatus.
    return static_cast<int>(result);
}

} // namespace tamblin::cloud
