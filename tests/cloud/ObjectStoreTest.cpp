#include "ObjectStore.h"
#include "SigV4.h"

#include "StandInServices.h"
#include "cloud/ObjectStoreUpload.h"
#include "platform/Digest.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tamblin::services {
namespace {

TEST(ObjectStore, AcceptsOurSignedPutAndRefusesOtherKeys)
{
    test::StandInServices standIn;
    ObjectStore& store = standIn.services().store();
    test::TempDir dir;
    test::writeFile(dir.file("photo.jpg"), "jpeg bytes");
    const std::string key = cloud::photo_keys::objectKey("abcdefghijklmnopqrstuvwxyz1=", 10, 307200);

    const cloud::ObjectStoreTarget good = standIn.storeTarget();
    std::string error;
    cloud::PutTransfer put;
    EXPECT_TRUE(cloud::putObject(good, key, dir.file("photo.jpg"), &error, &put)) << error;
    EXPECT_EQ(put.attempts, 1);
    EXPECT_EQ(store.get(key), "jpeg bytes");

    cloud::ObjectStoreTarget wrongSecret = good;
    wrongSecret.secret = "not-the-secret";
    cloud::PutTransfer refused;
    EXPECT_FALSE(cloud::putObject(wrongSecret, key + "x", dir.file("photo.jpg"), &error, &refused));
    EXPECT_EQ(refused.httpStatus, 403);
    EXPECT_EQ(error, "HTTP status 403");
    EXPECT_FALSE(store.get(key + "x").has_value());
}

// A signer we did not write: botocore signs a PUT; our check must accept it
// and refuse the same request once tampered with.
TEST(ObjectStore, SignatureCheckAgreesWithAnIndependentSigner)
{
    test::TempDir dir;
    const std::string script = R"(
import sys
from botocore.auth import S3SigV4Auth
from botocore.awsrequest import AWSRequest
from botocore.credentials import Credentials
body = b"photo bytes"
request = AWSRequest(method="PUT", url="http://127.0.0.1:9/tamblin-photos/IMAGES/abcd/efg%3D-11-4", data=body,
                     headers={"x-amz-storage-class": "REDUCED_REDUNDANCY"})
S3SigV4Auth(Credentials("KEYID", "SECRET/KEY+1"), "s3", "us-east-1").add_auth(request)
for name, value in request.headers.items():
    print(name.lower() + "\t" + value)
)";
    test::writeFile(dir.file("sign.py"), script);
    ASSERT_EQ(test::runShell("python3 '" + dir.file("sign.py") + "' > '" + dir.file("headers") + "'"), 0);

    SignedRequest request;
    request.method = "PUT";
    request.rawPath = "/tamblin-photos/IMAGES/abcd/efg%3D-11-4";
    request.payloadHash = platform::digest::hex(platform::digest::sha256("photo bytes"));
    std::istringstream lines(test::readFile(dir.file("headers")));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t tab = line.find('\t');
        request.headers[line.substr(0, tab)] = line.substr(tab + 1);
    }
    request.headers["host"] = "127.0.0.1:9";
    const SigV4Keys keys{"KEYID", "SECRET/KEY+1"};
    std::string error;
    EXPECT_TRUE(verifySigV4(request, keys, &error)) << error;

    struct Tamper {
        const char* name;
        std::function<void(SignedRequest&)> change;
    };
    const Tamper tampers[] = {
        {"body", [](SignedRequest& r) { r.payloadHash = platform::digest::hex(platform::digest::sha256("other")); }},
        {"path", [](SignedRequest& r) { r.rawPath += "x"; }},
        {"storage class", [](SignedRequest& r) { r.headers["x-amz-storage-class"] = "STANDARD"; }},
        {"no authorization", [](SignedRequest& r) { r.headers.erase("authorization"); }},
    };
    for (const Tamper& tamper : tampers) {
        SignedRequest changed = request;
        tamper.change(changed);
        error.clear();
        EXPECT_FALSE(verifySigV4(changed, keys, &error)) << tamper.name;
        EXPECT_NE(error, "") << tamper.name;
    }
    EXPECT_FALSE(verifySigV4(request, SigV4Keys{"KEYID", "other"}));
}

TEST(ObjectStore, UploadOverTlsNeedsTheRightCa)
{
    test::StandInServices standIn(true);
    test::TempDir dir;
    test::writeFile(dir.file("photo.jpg"), "jpeg");
    cloud::ObjectStoreTarget target = standIn.storeTarget(true);
    EXPECT_TRUE(cloud::putObject(target, "IMAGES/a-1-1", dir.file("photo.jpg")));
    target.tls.caFile.clear();
    cloud::PutTransfer refused;
    EXPECT_FALSE(cloud::putObject(target, "IMAGES/b-1-1", dir.file("photo.jpg"), nullptr, &refused));
    EXPECT_EQ(refused.attempts, 1); // not a time-out: no retry
}

} // namespace
} // namespace tamblin::services
