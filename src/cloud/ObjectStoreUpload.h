#pragma once

#include "cloud/ServiceAccess.h"

#include <chrono>
#include <string>
#include <string_view>

namespace tamblin::cloud {

// Names under which photos are stored in the service's object store.
namespace photo_keys {

// The bytes as lower-case hex digits in groups of four bytes separated by
// single spaces ("01020304 0506").
std::string contentText(const std::string& bytes);
// Base64 of the SHA-1 of the text's bytes, "/" replaced by "1" and "+" by
// "P": 28 characters that are safe in a path.
std::string sha1ith64Base(const std::string& text);
std::string encodeBase64WithData(const std::string& bytes);
// "/" and n characters at a time, then "/" and the rest.
std::string CutWithSlash(const std::string& text, std::size_t size);

// The hash of a photo file's content (its contentText hashed).
std::string photoHash(const std::string& bytes);
// "IMAGES" + CutWithSlash(hash, 4) + "-" + length + "-" + pixels.
std::string objectKey(const std::string& hash, std::size_t length, long long pixels);
// "local://" + hash + "-" + length + "-" + pixels.
std::string shotFileName(const std::string& hash, std::size_t length, long long pixels);

} // namespace photo_keys

// Where and as whom photos are put into the object store.
struct ObjectStoreTarget {
    std::string scheme; // "https"
    std::string host; // host[:port]
    std::string bucket;
    std::string keyId;
    std::string secret;
    std::string region = "us-east-1";
    TlsPolicy tls;
    std::chrono::seconds timeout{30};
    int retriesOnTimeout = 2;

    // Scheme and upload host from the settings, TLS policy of the process.
    static ObjectStoreTarget fromSettings(const std::string& bucket, const std::string& keyId, const std::string& secret);
};

// How a PUT went, for callers that tell a refusal from a time-out.
struct PutTransfer {
    long httpStatus = 0; // -1 after a time-out, 0 without an answer
    int attempts = 0;
};

// A synchronous path-style PUT of the file under the key, storage class
// "REDUCED_REDUNDANCY", signed with AWS Signature Version 4; retried on
// time-out only. False with the reason when the store did not take it.
bool putObject(const ObjectStoreTarget& target, const std::string& key, const std::string& filePath, std::string* error = nullptr,
               PutTransfer* transfer = nullptr);
// The same for content already read (the photo is read once, for its hash
// and its upload). Each thread keeps its connection to the store open from
// one PUT to the next.
bool putObjectContent(const ObjectStoreTarget& target, const std::string& key, std::string_view content,
                      std::string* error = nullptr, PutTransfer* transfer = nullptr);

} // namespace tamblin::cloud
