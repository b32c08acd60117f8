/*
 * Tests Settings, keyed values taken from defaults, then a JSON file, then the environment, each
 * later source overriding the earlier. fakeEnvironment turns a map into the EnvLookup that load
 * consults for environment values. The tests also cover the process-wide shared copy and
 * describe's hiding of secret values. They also cover Device, which takes its idiom and
 * orientation from the settings it is built with.
 */
#include "platform/Settings.h"

#include "platform/Device.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <map>

namespace tamblin::platform {
namespace {

Settings::EnvLookup fakeEnvironment(const std::map<std::string, std::string>& values)
{
    // The map is captured by value, so the lookup outlives the caller's map. A name not in the map
    // gives nullopt.
    return [values](const std::string& name) -> std::optional<std::string> {
        auto it = values.find(name);
        if (it == values.end()) {
            return std::nullopt;
        }
        return it->second;
    };
}

TEST(Settings, EnvironmentNamesFollowTheKeys)
{
    // The name is TAMBLIN_ plus the key in upper case, with each dot and each camel-case hump
    // becoming an underscore. For example, baseUrl gives BASE_URL.
    EXPECT_EQ(Settings::environmentName("service.baseUrl"), "TAMBLIN_SERVICE_BASE_URL");
    EXPECT_EQ(Settings::environmentName("objectStore.host"), "TAMBLIN_OBJECT_STORE_HOST");
    EXPECT_EQ(Settings::environmentName("gallery.key"), "TAMBLIN_GALLERY_KEY");
}

TEST(Settings, DefaultsThenFileThenEnvironment)
{
    test::TempDir dir;
    test::writeFile(
        dir.file("settings.json"),
        R"({"gallery.domain": "gallery.test:9000", "archive.maxEntries": 12, "service.baseUrl": "http://file/API/2.0/",
                        "no.such.key": "x"})");
    // The file sets three known keys and one unknown key. The environment sets only the base URL,
    // so it overrides the file for that key alone.
    const Settings settings
        = Settings::load(dir.file("settings.json"), fakeEnvironment({{"TAMBLIN_SERVICE_BASE_URL", "http://env/API/2.0/"}}));

    EXPECT_EQ(settings.text(setting::kGalleryKey), "QWE37K"); // default
    EXPECT_EQ(settings.text(setting::kGalleryDomain), "gallery.test:9000"); // file
    // The file's 12 is read back through integer().
    EXPECT_EQ(settings.integer(setting::kArchiveMaxEntries), 12); // file, as a number
    EXPECT_EQ(settings.text(setting::kServiceBaseUrl), "http://env/API/2.0/"); // environment wins
    // A key with no default reads as empty text, even though the file named it.
    EXPECT_EQ(settings.text("no.such.key"), "");
}

TEST(Settings, SharedValuesHeldByACallerOutliveALaterReplacement)
{
    // The shared settings are saved first and restored at the end, so later tests see them
    // unchanged.
    const Settings saved = Settings::shared();
    Settings first;
    first.set(setting::kGalleryDomain, "first.test");
    Settings::setShared(first);
    // held refers to what shared() returned before the second setShared, and it must keep reading
    // first.test after the swap.
    const Settings& held = Settings::shared();
    Settings second;
    second.set(setting::kGalleryDomain, "second.test");
    Settings::setShared(second);
    EXPECT_EQ(held.text(setting::kGalleryDomain), "first.test");
    EXPECT_EQ(Settings::shared().text(setting::kGalleryDomain), "second.test");
    Settings::setShared(saved);
}

TEST(Settings, DamagedOrMissingFileGivesDefaults)
{
    test::TempDir dir;
    test::writeFile(dir.file("settings.json"), "{ not json");
    // A file that fails to parse and one that does not exist both give the defaults, for example
    // 100000 for archive.maxEntries.
    for (const std::string& path : {dir.file("settings.json"), dir.file("absent.json")}) {
        const Settings settings = Settings::load(path, fakeEnvironment({}));
        EXPECT_EQ(settings.text(setting::kGalleryKey), "QWE37K") << path;
        EXPECT_EQ(settings.integer(setting::kArchiveMaxEntries), 100000) << path;
    }
}

TEST(Settings, ClientIdentifiersHaveTheServiceForm)
{
    const Settings settings;
    // Each default client id and secret must be exactly 27 letters or digits.
    for (const char* key : {setting::kServiceClientIdTablet, setting::kServiceSecretTablet, setting::kServiceClientIdPhone,
                            setting::kServiceSecretPhone}) {
        const std::string value = settings.text(key);
        EXPECT_EQ(value.size(), 27u) << key;
        for (const char c : value) {
            // The cast to unsigned char keeps isalnum defined for bytes above 127.
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << key;
        }
    }
}

TEST(Settings, DescribeHidesSecrets)
{
    Settings settings;
    settings.set(setting::kServiceSecretTablet, "ShouldNotBeShown");
    const auto shown = settings.describe();
    // Secret keys read [redacted] in describe's output whether set or left at their default, while
    // other keys show their value.
    EXPECT_EQ(shown.at(setting::kServiceSecretTablet), "[redacted]");
    EXPECT_EQ(shown.at(setting::kGalleryStagingCookie), "[redacted]");
    EXPECT_EQ(shown.at(setting::kGalleryKey), "QWE37K");
}

TEST(Settings, DeviceIsHeldAsItsClassIsUnlessTold)
{
    struct {
        const char* idiom;
        const char* orientation; // nullptr: not set
        Orientation held;
    } const cases[] = {
        {"tablet", nullptr, Orientation::LandscapeLeft}, {"phone", nullptr, Orientation::Portrait},
        {"phone", "4", Orientation::LandscapeRight},     {"tablet", "2", Orientation::PortraitUpsideDown},
        {"phone", "9", Orientation::Portrait},
    };
    // Without an orientation, a tablet is held landscape-left and a phone portrait. A given value
    // picks another orientation, for example 4 or 2, while 9 on a phone still gives portrait.
    for (const auto& c : cases) {
        std::map<std::string, std::string> environment = {{"TAMBLIN_DEVICE_IDIOM", c.idiom}};
        if (c.orientation) {
            environment["TAMBLIN_DEVICE_ORIENTATION"] = c.orientation;
        }
        // Device reads the idiom and orientation from the settings it is handed.
        const Device device(Settings::load("", fakeEnvironment(environment)));
        EXPECT_EQ(device.orientation(), c.held) << c.idiom << " " << (c.orientation ? c.orientation : "unset");
    }
}

} // namespace
} // namespace tamblin::platform
