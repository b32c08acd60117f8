/*
 * Object keys for photos come from a SHA-1 of each photo's hex content text, and photos are
 * uploaded by signed PUT to a path-style object-store URL. photoHash streams that text in blocks
 * through a byte-to-hex table built at compile time, and objectKey spreads the hash over path
 * segments four characters at a time. putObjectContent hashes the content with SHA-256 for a
 * header, then calls putOnce again only while attempts time out. putOnce takes its thread's kept
 * transfer handle, resets it and sets every option again for each request.
 */
#include "cloud/ObjectStoreUpload.h"

#include "cloud/TransferFailure.h"
#include "platform/Digest.h"
#include "platform/Failure.h"
#include "platform/FileContents.h"
#include "platform/Settings.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>

namespace tamblin::cloud {

namespace digest = platform::digest;

std::string photo_keys::contentText(const std::string& bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    // Two characters per byte plus one space per four bytes: 10 bytes reserve 22, which is 20
    // digits and 2 spaces.
    text.reserve(bytes.size() * 2 + bytes.size() / 4);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // A space goes before bytes 4, 8, 12 and so on, never before the first, so the text has no
        // trailing space.
        if (i > 0 && i % 4 == 0) {
            text += ' ';
        }
        const auto value = static_cast<unsigned char>(bytes[i]);
        text += kDigits[value >> 4];
        text += kDigits[value & 0x0f];
    }
    return text;
}

std::string photo_keys::encodeBase64WithData(const std::string& bytes) { return digest::base64Encode(bytes); }

namespace {

std::string pathSafeBase64(const std::string& digestBytes)
{
    std::string hash = photo_keys::encodeBase64WithData(digestBytes);
    // The '=' padding is left in place: a SHA-1's 20 bytes give 28 characters ending in one '='.
    std::replace(hash.begin(), hash.end(), '/', '1');
    std::replace(hash.begin(), hash.end(), '+', 'P');
    return hash;
}

} // namespace

std::string photo_keys::sha1ith64Base(const std::string& text) { return pathSafeBase64(digest::sha1(text)); }

std::string photo_keys::CutWithSlash(const std::string& text, std::size_t size)
{
    std::string result;
    std::size_t position = 0;
    // The text is cut only when it is longer than the size; a size of 0, or a shorter text, gives
    // "/" followed by the whole text.
    if (size > 0 && size < text.size()) {
        // The loop stops while a piece is still left, so the last segment holds 1 to size
        // characters: "abcdefghij" cut by 4 gives "/abcd/efgh/ij", and "abcdefgh" gives
        // "/abcd/efgh".
        while (size + position < text.size()) {
            result += "/" + text.substr(position, size);
            position += size;
        }
    }
    return result + "/" + text.substr(position);
}

namespace {

// Digit pairs of every byte value, so that a byte costs one copy.
struct HexPairs {
    char pairs[256][2];
    constexpr HexPairs() : pairs()
    {
        constexpr char kDigits[] = "0123456789abcdef";
        for (int value = 0; value < 256; ++value) {
            pairs[value][0] = kDigits[value >> 4];
            pairs[value][1] = kDigits[value & 0x0f];
        }
    }
};
constexpr HexPairs kHexPairs;

// The content text of the bytes at `from`, `count` of them, starting at
// byte `offset` of the whole (for the spaces); answers the characters
// written, at most 2 * count + count / 4 + 1.
std::size_t writeContentText(const unsigned char* from, std::size_t count, std::size_t offset, char* to)
{
    char* out = to;
    for (std::size_t i = 0; i < count; ++i) {
        // The byte's position in the whole photo decides where spaces go, so the joined blocks
        // equal contentText: byte 16384 opens the second block with a space.
        if ((offset + i) % 4 == 0 && offset + i > 0) {
            *out++ = ' ';
        }
        out[0] = kHexPairs.pairs[from[i]][0];
        out[1] = kHexPairs.pairs[from[i]][1];
        out += 2;
    }
    return static_cast<std::size_t>(out - to);
}

} // namespace

std::string photo_keys::photoHash(const std::string& bytes)
{
    // The content text is more than twice the photo: it goes into the digest
    // a block at a time and is never held whole.
    constexpr std::size_t kBlockBytes = 16 * 1024;
    // Room for one block's text: 32768 digits, 4096 spaces and one spare character, about 37 kB on
    // the stack.
    char text[kBlockBytes * 2 + kBlockBytes / 4 + 1];
    digest::Sha1Stream sha1;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t at = 0; at < bytes.size(); at += kBlockBytes) {
        const std::size_t count = std::min(kBlockBytes, bytes.size() - at);
        // Feeding the blocks in sequence gives the SHA-1 of contentText(bytes) as a whole; an
        // empty photo hashes the empty text.
        sha1.update(std::string_view(text, writeContentText(data + at, count, at, text)));
    }
    return pathSafeBase64(sha1.finish());
}

std::string photo_keys::objectKey(const std::string& hash, std::size_t length, long long pixels)
{
    // Example: hash "abcdefghij", 5000 bytes and 12000000 pixels give
    // "IMAGES/abcd/efgh/ij-5000-12000000".
    return "IMAGES" + CutWithSlash(hash, 4) + "-" + std::to_string(length) + "-" + std::to_string(pixels);
}

std::string photo_keys::shotFileName(const std::string& hash, std::size_t length, long long pixels)
{
    return "local://" + hash + "-" + std::to_string(length) + "-" + std::to_string(pixels);
}

ObjectStoreTarget ObjectStoreTarget::fromSettings(const std::string& bucket, const std::string& keyId, const std::string& secret)
{
    const platform::Settings& settings = platform::Settings::shared();
    ObjectStoreTarget target;
    target.scheme = settings.text(platform::setting::kObjectStoreScheme);
    target.host = settings.text(platform::setting::kObjectStoreUploadHost);
    // An empty upload-host setting falls back to the general object-store host.
    if (target.host.empty()) {
        target.host = settings.text(platform::setting::kObjectStoreHost);
    }
    target.bucket = bucket;
    target.keyId = keyId;
    target.secret = secret;
    target.tls = TlsPolicy::current();
    return target;
}

namespace {

// libcurl keeps only a pointer to the header list, so this owner frees the list at scope end,
// after curl_easy_perform has returned.
struct CurlList {
    curl_slist* list = nullptr;
    ~CurlList() { curl_slist_free_all(list); }
    void add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

// Drops the answer body; answering fewer bytes than given would make libcurl abort the transfer.
size_t discardBody(char*, size_t size, size_t count, void*) { return size * count; }

// One transfer handle per thread, kept for the thread's life: its
// connection to the store stays open between photos (keep-alive) instead of
// a new connection and handshake for every PUT.
class ReusedHandle {
public:
    ~ReusedHandle()
    {
        if (m_handle != nullptr) {
            curl_easy_cleanup(m_handle);
        }
    }
    // The handle with every option back at its default; live connections
    // survive the reset.
    CURL* fresh()
    {
        if (m_handle == nullptr) {
            m_handle = curl_easy_init();
        } else {
            // The reset clears what the previous PUT set, including its header list and error
            // buffer, so every option below must be set again each time.
            curl_easy_reset(m_handle);
        }
        return m_handle;
    }

private:
    CURL* m_handle = nullptr;
};

// One PUT: true when the store took it; the answer's status (-1 for a
// time-out) in httpStatus either way.
bool putOnce(const ObjectStoreTarget& target, const std::string& url, std::string_view content, const std::string& contentHash,
             long& httpStatus, std::string* error)
{
    httpStatus = 0;
    // Each thread has its own handle, because an easy handle must not be used by two threads at
    // once; the handle is freed when its thread exits.
    thread_local ReusedHandle reused;
    CURL* curl = reused.fresh();
    if (curl == nullptr) {
        return platform::fail(error, "no transfer handle");
    }
    CurlList headers;
    headers.add("x-amz-storage-class: REDUCED_REDUNDANCY");
    // curl 7.88 signs this header's value but does not add it for uploads.
    headers.add("x-amz-content-sha256: " + contentHash);
    headers.add("Content-Type: image/jpeg");
    const std::string userPassword = target.keyId + ":" + target.secret;
    const std::string provider = "aws:amz:" + target.region + ":s3";

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
    // The body is sent from the caller's buffer with an explicit size, so binary bytes pass
    // intact; the custom method turns the POST into a PUT.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, content.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(content.size()));
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    // libcurl signs with Signature Version 4 for the region and service in the provider string,
    // taking the key id and secret as user and password.
    curl_easy_setopt(curl, CURLOPT_AWS_SIGV4, provider.c_str());
    curl_easy_setopt(curl, CURLOPT_USERPWD, userPassword.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(target.timeout.count()));
    // Stops libcurl from using signals for its time-outs, which matters when transfers run on
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discardBody);
    target.tls.apply(curl);

    char detail[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    const CURLcode code = curl_easy_perform(curl);
    // The error buffer is a local array, so it is detached before it goes out of scope.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    // Read even on failure: a transfer that failed after the answer's headers still reports their
    // status.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &httpStatus);
    if (code != CURLE_OK) {
        long osError = 0;
        curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osError);
        // A time-out becomes -1 so that putObjectContent can tell it from a refusal and retry.
        httpStatus = code == CURLE_OPERATION_TIMEDOUT ? -1 : httpStatus;
        return platform::fail(error, transferFailureCause(code, detail, target.host, osError));
    }
    // Any answer outside 2xx, redirects included, counts as not stored.
    if (httpStatus < 200 || httpStatus >= 300) {
        return platform::fail(error, "HTTP status " + std::to_string(httpStatus));
    }
    return true;
}

} // namespace

bool putObject(const ObjectStoreTarget& target, const std::string& key, const std::string& filePath, std::string* error,
               PutTransfer* transfer)
{
    const std::optional<std::string> read = platform::readFileContents(filePath);
    if (!read) {
        return platform::fail(error, "cannot read " + filePath);
    }
    return putObjectContent(target, key, *read, error, transfer);
}

bool putObjectContent(const ObjectStoreTarget& target, const std::string& key, std::string_view content, std::string* error,
                      PutTransfer* transfer)
{
    // Computed once and reused for every attempt, as the value of the x-amz-content-sha256 header.
    const std::string contentHash = digest::hex(digest::sha256(content));
    const std::string url = target.scheme + "://" + target.host + "/" + target.bucket + "/" + key;

    PutTransfer made;
    bool stored = false;
    // At most retriesOnTimeout + 1 attempts, so three PUTs with the default of 2; success or any
    // other failure ends the loop.
    for (int attempt = 0; attempt <= target.retriesOnTimeout; ++attempt) {
        ++made.attempts;
        stored = putOnce(target, url, content, contentHash, made.httpStatus, error);
        const bool timedOut = !stored && made.httpStatus == -1;
        if (!timedOut) {
            break;
        }
    }
    // The caller gets the last attempt's status and the number of attempts made.
    if (transfer != nullptr) {
        *transfer = made;
    }
    return stored;
}

} // namespace tamblin::cloud
