// Signed requests that cannot be sent again: the store's and the API's time
// stamps checked against a window, signatures seen before refused (or, for
// a creation, answered with what they made), the store's own files not
// served as objects, gallery sessions that outlive the process.
#include "ObjectStore.h"
#include "PhotoSceneService.h"
#include "Services.h"
#include "StandInServices.h"
#include "platform/Digest.h"
#include "platform/Settings.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <cctype>
#include <cstdio>
#include <ctime>

namespace tamblin::services {
namespace {

namespace digest = platform::digest;

// gmtime_r keeps the stamp in UTC whatever the local zone is, and the format gives the compact
// form x-amz-date carries; the 32-byte buffer holds its 16 characters and the terminator.
std::string amzDate(std::time_t when)
{
    char text[32];
    std::tm parts{};
    gmtime_r(&when, &parts);
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

// The headers of a PUT of the body under the path, signed with the key as
// of the given x-amz-date.
httplib::Headers signedPut(const SigV4Keys& keys, const std::string& host, const std::string& path, const std::string& body,
                           const std::string& date)
{
    // The first eight characters are the day, which both the credential scope and the first step
    // of the key derivation use.
    const std::string day = date.substr(0, 8);
    // The body's SHA-256 in hex goes into a header and also ends the canonical request, so the
    // store can check the body it received against what was signed.
    const std::string payload = digest::hex(digest::sha256(body));
    // The canonical request is the method, the path, an empty query, the three signed headers in
    // sorted order, a blank line, their names and the payload hash; any byte that differs from the
    // store's rebuild of it makes the signatures differ.
    const std::string canonical = "PUT\n" + path + "\n\nhost:" + host + "\nx-amz-content-sha256:" + payload
        + "\nx-amz-date:" + date + "\n\nhost;x-amz-content-sha256;x-amz-date\n" + payload;
    const std::string scope = day + "/us-east-1/s3/aws4_request";
    const std::string toSign = "AWS4-HMAC-SHA256\n" + date + "\n" + scope + "\n" + digest::hex(digest::sha256(canonical));
    // The signing key is chained HMACs over the day, region, service and terminator, so a
    // signature holds only for that day's scope.
    std::string key = digest::hmacSha256("AWS4" + keys.secret, day);
    for (const char* part : {"us-east-1", "s3", "aws4_request"}) {
        key = digest::hmacSha256(key, part);
    }
    // Host is not among the returned headers because the HTTP client sends it itself; the
    // signature assumes it equals host.
    return {{"x-amz-content-sha256", payload},
            {"x-amz-date", date},
            {"Authorization",
             "AWS4-HMAC-SHA256 Credential=" + keys.keyId + "/" + scope
                 + ", SignedHeaders=host;x-amz-content-sha256;x-amz-date, Signature="
                 + digest::hex(digest::hmacSha256(key, toSign))}};
}

// The cases run in order and build on each other: the second repeats the first byte for byte, and
// "the first PUT again" comes after a newer body for the same key. 14 minutes passes and 16
// minutes fails in both directions, so the store's window lies between them.
TEST(Replay, StoreLetsNoStaleOrReplayedPutTakeEffectAndHidesItsOwnFiles)
{
    test::StandInServices standIn;
    ObjectStore& store = standIn.services().store();
    httplib::Client client("127.0.0.1", standIn.services().storePort());
    const std::string host = standIn.storeHost();
    const std::string bucket = "/" + store.bucket() + "/";
    // Time is read once so that cases with the same date produce identical headers and so the same
    // signature.
    const std::time_t now = std::time(nullptr);
    struct Case {
        const char* name;
        std::string key;
        std::string body;
        std::string date;
        int status;
        bool stored;
    };
    const Case cases[] = {
        {"fresh", "IMAGES/a-1-1", "photo", amzDate(now), 200, true},
        // Takes no effect: the object is what it would store.
        {"the same signed PUT again", "IMAGES/a-1-1", "photo", amzDate(now), 200, false},
        {"fresh, other content", "IMAGES/g-1-1", "one", amzDate(now - 1), 200, true},
        {"a newer content", "IMAGES/g-1-1", "two", amzDate(now), 200, true},
        // Would undo the change since.
        {"the first PUT again", "IMAGES/g-1-1", "one", amzDate(now - 1), 403, false},
        {"a year-old date", "IMAGES/b-1-1", "photo", "20200101T000000Z", 403, false},
        {"16 minutes old", "IMAGES/c-1-1", "photo", amzDate(now - 16 * 60), 403, false},
        {"16 minutes ahead", "IMAGES/d-1-1", "photo", amzDate(now + 16 * 60), 403, false},
        {"14 minutes old", "IMAGES/e-1-1", "photo", amzDate(now - 14 * 60), 200, true},
        {"onto the storage class beside an object", "IMAGES/a-1-1.storage-class", "photo", amzDate(now), 400, false},
        {"onto a partial file", "IMAGES/f-1-1.partial", "photo", amzDate(now), 400, false},
    };
    for (const Case& c : cases) {
        const std::string path = bucket + c.key;
        // The change in storedPuts shows whether the PUT wrote anything, apart from its status: an
        // exact repeat answers 200 but the count must not move.
        const int before = store.storedPuts();
        const auto answer = client.Put(path, signedPut(store.keys(), host, path, c.body, c.date), c.body, "image/jpeg");
        ASSERT_TRUE(answer) << c.name;
        EXPECT_EQ(answer->status, c.status) << c.name;
        EXPECT_EQ(store.storedPuts() - before, c.stored ? 1 : 0) << c.name;
    }
    // The refused replay of "one" left the newer body in place.
    EXPECT_EQ(store.get("IMAGES/g-1-1"), "two");
    // The refused PUT onto the ".storage-class" name did not overwrite the class kept beside the
    // object.
    EXPECT_EQ(store.storageClass("IMAGES/a-1-1"), "STANDARD");

    // The store's side files answer 404 to a GET, as if they did not exist.
    for (const char* key : {"IMAGES/a-1-1.storage-class", "IMAGES/a-1-1.partial"}) {
        const auto answer = client.Get(bucket + key);
        ASSERT_TRUE(answer) << key;
        EXPECT_EQ(answer->status, 404) << key;
    }
    const auto object = client.Get(bucket + "IMAGES/a-1-1");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->body, "photo");
}

// A signed API request as the tablet client sends it, at the given time.
PhotoSceneService::Fields signedFields(const std::string& command, PhotoSceneService::Fields fields, std::time_t when)
{
    // Fields are appended as clientID, timestamp, env and then signature. The signature is
    // computed over the command and the fields before it, so it does not sign itself. Because of
    // this order the time stamp sits at index 1.
    const platform::Settings& settings = platform::Settings::shared();
    const std::string clientId = settings.text(platform::setting::kServiceClientIdTablet);
    fields.emplace_back("clientID", clientId);
    fields.emplace_back("timestamp", std::to_string(when));
    fields.emplace_back("env", "");
    const std::string secret = settings.text(platform::setting::kServiceSecretTablet);
    fields.emplace_back("signature",
                        digest::base64Encode(digest::hmacSha1(secret, PhotoSceneService::signString(command, fields))));
    return fields;
}

// Every byte except ASCII letters and digits becomes %XX in upper-case hex, so '+', '/' and '=' in
// a base64 signature survive the query string. For example, '/' becomes %2F. The buffer of 4 fits
// '%', two hex digits and the terminator.
std::string percentEncoded(const std::string& value)
{
    std::string encoded;
    for (const unsigned char c : value) {
        char escape[4];
        std::snprintf(escape, sizeof escape, "%%%02X", c);
        encoded += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(escape);
    }
    return encoded;
}

// The same fields go out as multipart form items for a POST or as a query string for a GET, so
// either way the service sees the fields that were signed.
httplib::Result send(httplib::Client& client, bool post, const std::string& command, const PhotoSceneService::Fields& fields)
{
    if (post) {
        httplib::MultipartFormDataItems items;
        for (const auto& [name, value] : fields) {
            items.push_back({name, value, "", ""});
        }
        return client.Post("/API/2.0/" + command, items);
    }
    std::string query;
    for (const auto& [name, value] : fields) {
        query += (query.empty() ? "?" : "&") + name + "=" + percentEncoded(value);
    }
    return client.Get("/API/2.0/" + command + query);
}

// Answers the text between the first opening and the first closing tag, or an empty string if
// either is missing. For example, "<a>x</a>" with name "a": start 0, end 4, substr(3, 1) gives
// "x".
std::string tag(const std::string& answer, const std::string& name)
{
    const std::size_t start = answer.find("<" + name + ">");
    const std::size_t end = answer.find("</" + name + ">");
    return start == std::string::npos || end == std::string::npos
        ? std::string()
        : answer.substr(start + name.size() + 2, end - start - name.size() - 2);
}

TEST(Replay, ApiRefusesStaleRequestsAndRepeatedCredentialRequestsAndMakesOneSceneOfACreation)
{
    test::StandInServices standIn;
    httplib::Client client("127.0.0.1", standIn.services().apiPort());
    const std::time_t now = std::time(nullptr);

    const auto credentials = signedFields("service/credentials", {}, now);
    const auto first = send(client, false, "service/credentials", credentials);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    EXPECT_NE(tag(first->body, "secret"), "");
    const auto creation = signedFields("photoscene", {{"scenename", "2026_12_13_20_00_00"}, {"callback", "apple://t"}}, now);
    const auto created = send(client, true, "photoscene", creation);
    // Sending the same fields again also repeats the signature; the service answers that repeat
    // with the scene it already made instead of a second one.
    const auto replayed = send(client, true, "photoscene", creation);
    ASSERT_TRUE(created && replayed);
    const std::string sceneId = tag(created->body, "photosceneid");
    ASSERT_NE(sceneId, "");
    EXPECT_EQ(tag(replayed->body, "photosceneid"), sceneId);
    // A different scene name changes the signature, so this request is not a repeat and makes a
    // new scene.
    const auto other = send(client, true, "photoscene", signedFields("photoscene", {{"scenename", "2026_12_13_20_00_01"}}, now));
    ASSERT_TRUE(other);
    EXPECT_NE(tag(other->body, "photosceneid"), sceneId);

    struct Case {
        const char* name;
        std::string command;
        PhotoSceneService::Fields fields;
        int status;
    };
    const std::string progress = "photoscene/" + sceneId + "/progress";
    auto withoutTimestamp = signedFields(progress, {}, now);
    // Index 1 is the time stamp (see signedFields); the signature stays as it was computed with
    // the stamp included.
    withoutTimestamp.erase(withoutTimestamp.begin() + 1);
    // Unlike the credential request, a repeated progress poll is accepted. An old credential
    // request is refused by the time window even though it was never seen before.
    const Case cases[] = {
        {"a poll", progress, signedFields(progress, {}, now), 200},
        // A client polling twice within one second sends the same signature.
        {"the same poll again", progress, signedFields(progress, {}, now), 200},
        {"signed 16 minutes ago", progress, signedFields(progress, {}, now - 16 * 60), 403},
        {"signed 16 minutes ahead", progress, signedFields(progress, {}, now + 16 * 60), 403},
        {"signed 14 minutes ago", progress, signedFields(progress, {}, now - 14 * 60), 200},
        {"credentials signed in 2020", "service/credentials", signedFields("service/credentials", {}, 1577836800), 403},
        {"no time stamp (the signature left as it was)", progress, withoutTimestamp, 403},
    };
    for (const Case& c : cases) {
        const auto answer = send(client, false, c.command, c.fields);
        ASSERT_TRUE(answer) << c.name;
        EXPECT_EQ(answer->status, c.status) << c.name << ": " << answer->body;
    }
}

// Sessions must be kept under stateFolder. The first Services lives only in the inner block, so it
// is destroyed before the second starts with the same config.
TEST(Replay, GallerySessionsOutliveTheService)
{
    test::TempDir state;
    ServicesConfig config;
    config.stateFolder = state.path();
    config.clientSecrets = ServicesConfig::clientSecretsFromSettings();
    const httplib::Headers key{{"X-AFC", platform::Settings::shared().text(platform::setting::kGalleryKey)}};
    std::string session;
    {
        Services services;
        ASSERT_TRUE(services.start(config));
        httplib::Client client("127.0.0.1", services.galleryPort());
        const auto answer = client.Get("/API/v1/Session", key);
        ASSERT_TRUE(answer);
        const std::size_t start = answer->body.find("\"SESSION\":\"");
        ASSERT_NE(start, std::string::npos) << answer->body;
        // 11 is the length of "\"SESSION\":\"" (9 characters for the quoted name, then a colon and
        // the opening quote), so the substring runs to the value's closing quote.
        session = answer->body.substr(start + 11, answer->body.find('"', start + 11) - start - 11);
    }
    Services restarted;
    ASSERT_TRUE(restarted.start(config));
    httplib::Client client("127.0.0.1", restarted.galleryPort());
    httplib::Headers withSession = key;
    withSession.emplace("X-Session", session);
    const auto search = client.Get("/API/v1/Search?page_size=5&page_num=1", withSession);
    ASSERT_TRUE(search);
    EXPECT_EQ(search->status, 200);
    httplib::Headers unknown = key;
    // A changed session string is unknown to the restarted service and is refused with 401.
    unknown.emplace("X-Session", session + "x");
    const auto refused = client.Get("/API/v1/Search?page_size=5&page_num=1", unknown);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
}

} // namespace
} // namespace tamblin::services
