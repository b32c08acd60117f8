#include "cloud/CurlFrontEnd.h"

#include "PhotoSceneService.h"
#include "StandInServices.h"
#include "platform/Digest.h"

#include <gtest/gtest.h>

#include <regex>

namespace tamblin::cloud {
namespace {

class CurlFrontEndTest : public ::testing::Test {
protected:
    test::StandInServices standIn;

    CurlFrontEnd::Response send(CurlFrontEnd& request)
    {
        CurlFrontEnd::Response response;
        // Any nonzero result fails the test here; the response is returned either way.
        EXPECT_EQ(request.SendCmd_alloc(&response), 0);
        return response;
    }
    services::PhotoSceneService& service() { return standIn.services().photoScene(); }
};

TEST_F(CurlFrontEndTest, GetWithoutArgumentsPutsTheAuthenticationInTheQuery)
{
    CurlFrontEnd request(standIn.tabletCredentials(), TlsPolicy{});
    ASSERT_TRUE(request.InitReq(standIn.apiBaseUrl(), false));
    ASSERT_TRUE(request.SetCmd("photoscene/ABC/progress"));
    ASSERT_TRUE(request.EndCmd(true));

    const std::string clientId = standIn.tabletCredentials().clientId;
    // Dots and question marks in the base URL are escaped so they match literally; the signature
    // group allows only letters, digits and percent signs, so an unescaped "+", "/" or "=" fails
    // the match.
    const std::regex url(std::regex_replace(standIn.apiBaseUrl(), std::regex(R"([.?])"), R"(\$&)")
                         + "photoscene/ABC/progress\\?clientID=" + clientId + "&timestamp=[0-9]+&env=&signature=([A-Za-z0-9%]+)");
    std::smatch match;
    const std::string sentUrl = request.url();
    ASSERT_TRUE(std::regex_match(sentUrl, match, url)) << sentUrl;
    // A 20-byte HMAC is 28 base64 characters ending in one "=", sent as %3D.
    const std::string signature = match[1];
    EXPECT_EQ(signature.substr(signature.size() - 3), "%3D");
    // The sign string starts at the path rather than the base URL and ends at env=, so the
    // signature is not part of what it signs.
    EXPECT_TRUE(std::regex_match(request.signString(),
                                 std::regex("/photoscene/ABC/progress\\?clientID=" + clientId + "&timestamp=[0-9]+&env=")))
        << request.signString();
    const std::string signString = request.signString();

    send(request);
    const auto received = service().received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].command, "photoscene/ABC/progress");
    // Equal sign strings show that the service rebuilt exactly what the client signed.
    EXPECT_EQ(received[0].signString, signString);
}

TEST_F(CurlFrontEndTest, PostSendsEveryArgumentAsAFormFieldAndNoQuery)
{
    CurlFrontEnd request(standIn.tabletCredentials(), TlsPolicy{});
    ASSERT_TRUE(request.InitReq(standIn.apiBaseUrl(), true));
    request.SetCmd("photoscene");
    request.AddArg("scenename", "2013_03_07_09_05_03");
    request.AddArg("callback", "apple://<ab cd>");
    request.EndCmd(true);
    // A POST URL carries no query; its arguments go only into the form.
    EXPECT_EQ(request.url(), standIn.apiBaseUrl() + "photoscene");
    const std::string signString = request.signString();
    // The sign string takes the arguments unescaped and in the order they were added, with the
    // authentication fields after them.
    EXPECT_EQ(signString.rfind("/photoscene?scenename=2013_03_07_09_05_03&callback=apple://<ab cd>&clientID=", 0), 0u)
        << signString;

    const std::string answer = send(request).body;
    EXPECT_NE(answer.find("<photosceneid>"), std::string::npos) << answer;
    const auto received = service().received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].signString, signString);
    std::vector<std::string> names;
    for (const auto& [name, value] : received[0].fields) {
        names.push_back(name);
    }
    // The form fields follow the order of the sign string: the caller's arguments first, then
    // clientID, timestamp, env and signature.
    EXPECT_EQ(names, (std::vector<std::string>{"scenename", "callback", "clientID", "timestamp", "env", "signature"}));
    // The form carries the escaped signature too.
    EXPECT_EQ(received[0].fields.back().second.substr(received[0].fields.back().second.size() - 3), "%3D");
}

TEST_F(CurlFrontEndTest, SignOnlyArgumentChangesTheSignStringNotTheRequest)
{
    CurlFrontEnd request(standIn.tabletCredentials(), TlsPolicy{});
    request.InitReq(standIn.apiBaseUrl(), false);
    request.SetCmd("user");
    // With these two flags the argument reaches the sign string but not the URL, as the next two
    // checks show.
    request.AddArg_flag("hidden", "1", true, false);
    request.AddArg("deviceID", "d");
    EXPECT_EQ(request.url(), standIn.apiBaseUrl() + "user&deviceID=d");
    EXPECT_EQ(request.signString(), "/user?hidden=1&deviceID=d");
}

TEST_F(CurlFrontEndTest, UnsignedOrWronglySignedRequestsAreRefused)
{
    CurlFrontEnd unsignedRequest(standIn.tabletCredentials(), TlsPolicy{});
    unsignedRequest.InitReq(standIn.apiBaseUrl(), false);
    unsignedRequest.SetCmd("service/credentials");
    // EndCmd(false) leaves the request unsigned, and the URL then carries the NO_SIGNATURE marker.
    unsignedRequest.EndCmd(false);
    EXPECT_NE(unsignedRequest.url().find("&signature=NO_SIGNATURE"), std::string::npos);
    EXPECT_NE(send(unsignedRequest).body.find("unsigned request"), std::string::npos);

    CurlFrontEnd wrongSecret(ClientCredentials{standIn.tabletCredentials().clientId, "WrongSecret0000000000000000"}, TlsPolicy{});
    wrongSecret.InitReq(standIn.apiBaseUrl(), false);
    wrongSecret.SetCmd("service/credentials");
    wrongSecret.EndCmd(true);
    EXPECT_NE(send(wrongSecret).body.find("bad signature"), std::string::npos);
    // Neither refused request appears in the photo-scene service's received list.
    EXPECT_TRUE(service().received().empty());
}

TEST_F(CurlFrontEndTest, BuilderWithoutHandleRefusesEveryStep)
{
    CurlFrontEnd request(standIn.tabletCredentials(), TlsPolicy{});
    EXPECT_FALSE(request.SetCmd("user"));
    EXPECT_FALSE(request.AddArg("a", "b"));
    EXPECT_FALSE(request.EndCmd(true));
    EXPECT_EQ(request.SendCmd_alloc(nullptr), 2);
    std::string error;
    EXPECT_EQ(request.SendCmd_alloc(nullptr, &error), 2);
    EXPECT_FALSE(error.empty());
}

TEST(CurlFrontEndTls, VerifiesThePeerAgainstTheConfiguredCa)
{
    test::StandInServices standIn(true);
    struct Case {
        const char* name;
        std::string caFile;
        bool reaches;
    };
    for (const Case& c : {Case{"stand-in CA", standIn.certificateFile(), true}, Case{"system CAs only", "", false}}) {
        CurlFrontEnd request(standIn.tabletCredentials(), TlsPolicy{c.caFile});
        request.InitReq(standIn.apiTlsBaseUrl(), false);
        request.SetCmd("service/status");
        request.EndCmd(true);
        CurlFrontEnd::Response response;
        std::string error;
        const int code = request.SendCmd_alloc(&response, &error);
        EXPECT_EQ(code == 0, c.reaches) << c.name << ": code " << code;
        EXPECT_EQ(response.body.find("<client>") != std::string::npos, c.reaches) << c.name;
        // A refused peer is named as a certificate problem, not left unexplained.
        EXPECT_EQ(error.find("certificate") != std::string::npos, !c.reaches) << c.name << ": " << error;
    }
}

} // namespace
} // namespace tamblin::cloud
