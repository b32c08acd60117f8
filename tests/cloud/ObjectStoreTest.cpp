#include "ObjectStore.h"
#include "SigV4.h"

#include "StandInServices.h"
#include "cloud/ObjectStoreUpload.h"
#include "platform/Digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <sstream>

namespace tamblin::services {
namespace {

TEST(ObjectStore, AcceptsOurSignedPutAndRefusesOtherKeys)
{
    test::StandInServices standIn;
    ObjectStore& store = standIn.services().store();
    test::TempDir dir;
    test::writeFile(dir.file("photo.jpg"), "jpeg bytes");
    // The second put appends "x" to this key, so anything found under the refused key can only
    // have come from that refused put.
    const std::string key = cloud::photo_keys::objectKey("abcdefghijklmnopqrstuvwxyz1=", 10, 307200);

    const cloud::ObjectStoreTarget good = standIn.storeTarget();
    std::string error;
    cloud::PutTransfer put;
    EXPECT_TRUE(cloud::putObject(good, key, dir.file("photo.jpg"), &error, &put)) << error;
    EXPECT_EQ(put.attempts, 1);
    EXPECT_EQ(store.get(key), "jpeg bytes");

    // Only the secret differs from the accepted target, so the 403 comes from the signature alone.
    cloud::ObjectStoreTarget wrongSecret = good;
    wrongSecret.secret = "not-the-secret";
    cloud::PutTransfer refused;
    EXPECT_FALSE(cloud::putObject(wrongSecret, key + "x", dir.file("photo.jpg"), &error, &refused));
    EXPECT_EQ(refused.httpStatus, 403);
    EXPECT_EQ(error, "HTTP status 403");
    EXPECT_FALSE(store.get(key + "x").has_value());
}

// A signer we did not write: botocore signs each request; our check must
// accept it as signed (over the awkward forms of query and header) and
// refuse it once tampered with.
SignedRequest signedByBotocore(const std::string& method, const std::string& path, const std::string& query,
                               const std::map<std::string, std::string>& headers, const std::string& body)
{
    test::TempDir dir;
    std::string headerArguments;
    for (const auto& [name, value] : headers) {
        // Each header becomes two quoted shell words; the script zips `argv[4:]` back into name
        // and value pairs.
        headerArguments += " '" + name + "' '" + value + "'";
    }
    // The credentials here must equal the `SigV4Keys` the test verifies with. `add_auth` only
    // signs the request and sends nothing, so no server is needed at the URL's host.
    const std::string script = R"(
import sys
from botocore.auth import S3SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials
method, url, body = sys.argv[1], sys.argv[2], sys.argv[3].encode()
pairs = sys.argv[4:]
request = AWSRequest(method=method, url=url, data=body, headers=dict(zip(pairs[0::2], pairs[1::2])))
S3SigV4Auth(Credentials("KEYID", "SECRET/KEY+1"), "s3", "us-east-1").add_auth(request)
for name, value in request.headers.items():
    print(name.lower() + "\t" + value)
)";
    test::writeFile(dir.file("sign.py"), script);
    const std::string url = "http://127.0.0.1:9" + path + (query.empty() ? "" : "?" + query);
    EXPECT_EQ(test::runShell("python3 '" + dir.file("sign.py") + "' '" + method + "' '" + url + "' '" + body + "'"
                             + headerArguments + " > '" + dir.file("headers") + "'"),
              0);
    SignedRequest request;
    request.method = method;
    request.rawPath = path;
    request.rawQuery = query;
    // The payload hash is computed here from the body, as a receiving server would do, rather than
    // read from botocore's output.
    request.payloadHash = platform::digest::hex(platform::digest::sha256(body));
    std::istringstream lines(test::readFile(dir.file("headers")));
    for (std::string line; std::getline(lines, line);) {
        // A line without a tab gives `find` npos, and npos + 1 wraps to 0, so that line becomes
        // both the name and the value.
        const std::size_t tab = line.find('\t');
        request.headers[line.substr(0, tab)] = line.substr(tab + 1);
    }
    // As a server receives them: botocore signs the raw value, the wire
    // carries it unchanged.
    for (const auto& [name, value] : headers) {
        // Lowercasing matches the names the script printed, so the raw value replaces botocore's
        // entry instead of sitting beside it.
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        request.headers[lower] = value;
    }
    // This is the host the URL was signed with; any other value would change the signed headers
    // and fail every case.
    request.headers["host"] = "127.0.0.1:9";
    return request;
}

TEST(ObjectStore, SignatureCheckAgreesWithAnIndependentSigner)
{
    struct Case {
        const char* name;
        const char* method;
        const char* path;
        const char* query;
        std::map<std::string, std::string> headers;
    };
    const Case cases[] = {
        {"photo put", "PUT", "/tamblin-photos/IMAGES/abcd/efg%3D-11-4", "", {{"x-amz-storage-class", "REDUCED_REDUNDANCY"}}},
        // Sorted as texts "a-b=1" comes first; by name "a" does.
        {"names that prefix others", "GET", "/tamblin-photos", "a-b=1&a=2&a=1", {}},
        {"parameter without a value", "GET", "/tamblin-photos", "uploads&prefix=IMAGES", {}},
        {"inner blanks in a header", "PUT", "/tamblin-photos/k", "", {{"x-amz-meta-note", "two   words\tand  more"}}},
        {"blanks around a header", "PUT", "/tamblin-photos/k", "", {{"x-amz-meta-note", "  padded  "}}},
    };
    // The keys must match the credentials in the Python script, or even the untouched request
    // would be refused.
    const SigV4Keys keys{"KEYID", "SECRET/KEY+1"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SignedRequest request = signedByBotocore(c.method, c.path, c.query, c.headers, "photo bytes");
        std::string error;
        EXPECT_TRUE(verifySigV4(request, keys, &error)) << error;

        struct Tamper {
            const char* name;
            std::function<void(SignedRequest&)> change;
        };
        // Each tamper changes one signed part or removes the authorization header. A rejection
        // must also fill in `error`.
        const Tamper tampers[] = {
            {"body", [](SignedRequest& r) { r.payloadHash = platform::digest::hex(platform::digest::sha256("other")); }},
            {"path", [](SignedRequest& r) { r.rawPath += "x"; }},
            {"query", [](SignedRequest& r) { r.rawQuery += "&z=1"; }},
            {"signed header", [](SignedRequest& r) { r.headers["x-amz-date"][14] ^= 1; }},
            {"signature", [](SignedRequest& r) { r.headers["authorization"].back() ^= 1; }},
            {"no authorization", [](SignedRequest& r) { r.headers.erase("authorization"); }},
        };
        for (const Tamper& tamper : tampers) {
            // Each tamper starts from a fresh copy of the accepted request, so the changes never
            // add up.
            SignedRequest changed = request;
            tamper.change(changed);
            // Clearing first means the `EXPECT_NE` checks this call's message, not one left over
            // from earlier.
            error.clear();
            EXPECT_FALSE(verifySigV4(changed, keys, &error)) << tamper.name;
            EXPECT_NE(error, "") << tamper.name;
        }
        // The untouched request with a different secret must also fail; this call passes no error
        // pointer.
        EXPECT_FALSE(verifySigV4(request, SigV4Keys{"KEYID", "other"}));
    }
}

TEST(ObjectStore, UploadOverTlsNeedsTheRightCa)
{
    test::StandInServices standIn(true);
    test::TempDir dir;
    test::writeFile(dir.file("photo.jpg"), "jpeg");
    cloud::ObjectStoreTarget target = standIn.storeTarget(true);
    // With the CA file from `storeTarget(true)` in place, the put succeeds.
    EXPECT_TRUE(cloud::putObject(target, "IMAGES/a-1-1", dir.file("photo.jpg")));
    // Only the CA file is removed, and a new key is used, so the failure comes from the TLS check.
    target.tls.caFile.clear();
    cloud::PutTransfer refused;
    EXPECT_FALSE(cloud::putObject(target, "IMAGES/b-1-1", dir.file("photo.jpg"), nullptr, &refused));
    EXPECT_EQ(refused.attempts, 1); // not a time-out: no retry
}

} // namespace
} // namespace tamblin::services
