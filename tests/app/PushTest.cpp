/*
 * Checks two parts of remote notifications in the app delegate: how a device token's bytes become
 * a bracketed text description and then the stored string, and how a JSON payload changes a
 * project's status and raises an alert. Each payload case starts a fresh fixture with one project
 * "scene-2" in processing, delivers the payload, then checks the status, the single alert and that
 * the status survives a reload of the store.
 */
#include "AppFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tamblin::test {
namespace {

TEST(DeviceToken, TextFormAndStoredForm)
{
    // Each case runs bytes to description, then description to stored form: the eight bytes 0a..7b
    // read "<0a1b2c3d 4e5f6a7b>", two groups of four split by a space, and are stored as
    // "0a1b2c3d4e5f6a7b"; no bytes give "<>" and "".
    struct {
        std::vector<std::uint8_t> bytes;
        const char* description;
        const char* stored;
    } const cases[] = {
        {{0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f, 0x6a, 0x7b}, "<0a1b2c3d 4e5f6a7b>", "0a1b2c3d4e5f6a7b"},
        {{0xff, 0x00, 0x10}, "<ff0010>", "ff0010"},
        {{}, "<>", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::deviceTokenDescription(c.bytes), c.description);
        // formatDeviceToken is fed the description text, not the bytes, so the stored form is
        // whatever is left once the brackets and spaces are stripped.
        EXPECT_EQ(app::formatDeviceToken(c.description), c.stored);
    }

    AppFixture fixture;
    auto delegate = fixture.makeDelegate();
    delegate->applicationDidFinishLaunchingWithOptions();
    // Before any registration the store holds the literal "NoToken", and a failed registration
    // leaves it there.
    EXPECT_EQ(fixture.store->deviceToken(), "NoToken");
    delegate->applicationDidFailToRegisterForRemoteNotificationsWithError("no relay");
    EXPECT_EQ(fixture.store->deviceToken(), "NoToken");
    // Five bytes become ten lowercase hex digits with nothing between them.
    delegate->applicationDidRegisterForRemoteNotificationsWithDeviceToken({0x0a, 0x1b, 0x2c, 0x3d, 0x4e});
    EXPECT_EQ(fixture.store->deviceToken(), "0a1b2c3d4e");
}

TEST(PushPayload, StatusChangesAndAlerts)
{
    struct Case {
        const char* payload;
        const char* status; // of "scene-2" afterwards
        const char* alertTitle; // "" when none
    };
    // Only a found project changes: "ERROR" marks it error with "Project Failed", while any other
    // status, a non-string status or none marks it to_download. projectID may be a string or an
    // object with "contents"; a numeric ID, an object without contents, no ID or a non-object
    // payload leaves "processing".
    const Case cases[] = {
        {R"({"projectID": "scene-2", "status": "ERROR"})", "error", "Project Failed"},
        {R"({"projectID": {"contents": "scene-2"}})", "to_download", "Project Notification"},
        {R"({"projectID": "scene-2", "status": {"contents": "done"}})", "to_download", "Project Notification"},
        {R"({"projectID": "scene-2", "status": 7})", "to_download", "Project Notification"},
        {R"({"projectID": "unknown", "status": "error"})", "processing", ""},
        {R"({"projectID": 12, "status": "error"})", "processing", ""},
        {R"({"projectID": {"other": "scene-2"}})", "processing", ""},
        {R"({"status": "error"})", "processing", ""},
        {R"(["scene-2"])", "processing", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        // A new fixture for each case, so alerts and statuses never carry over from the previous
        // payload.
        AppFixture fixture;
        auto delegate = fixture.makeDelegate();
        delegate->applicationDidFinishLaunchingWithOptions();
        // Appended after launch has registered its samples, so back() in the checks below is this
        // project's status.
        fixture.store->projectList().push_back("2024_01_01_10_00_00");
        fixture.store->projectIDList().push_back("scene-2");
        fixture.store->projectStatusList().push_back("processing");

        delegate->applicationDidReceiveRemoteNotification(nlohmann::json::parse(c.payload));
        EXPECT_EQ(fixture.store->projectStatusList().back(), c.status);
        const auto& shown = fixture.alerts.shown();
        // An empty title means no alert is expected; the case ends here without the reload check.
        if (*c.alertTitle == '\0') {
            EXPECT_TRUE(shown.empty());
            continue;
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].alert.title, c.alertTitle);
        EXPECT_EQ(shown[0].alert.tag, 1);
        EXPECT_EQ(shown[0].alert.buttons, std::vector<std::string>{"OK"});
        // The expected message follows from the title, one text for failures and one for finished
        // projects.
        const std::string expected = std::string(c.alertTitle) == "Project Failed"
            ? "One of your projects failed to process. This is often due to image quality, "
              "please review the image guidelines and try again."
            : "One of your projects is finished and can be downloaded.";
        EXPECT_EQ(shown[0].alert.message, expected);
        // Saved: a new start sees the status.
        fixture.reloadStore();
        EXPECT_EQ(fixture.store->projectStatusList().back(), c.status);
    }
}

} // namespace
} // namespace tamblin::test
