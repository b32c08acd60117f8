/*
 * Drives FlurryManager, which appends events as JSON lines to a cache file in a temporary folder.
 * Whether a line is kept depends on whether a session has started and on the kIsFlurryEnabled
 * switch in the shared UserDefaults. The tests read the cache back with cachedLines, send it
 * through a settable uploader callback, and check that the file is trimmed to kCacheLimit.
 */
#include "platform/FlurryManager.h"
#include "platform/UserDefaults.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

namespace tamblin::platform {
namespace {

struct CachedLine {
    std::string kind;
    std::string name;
    std::int64_t session;
};

// Every line must be complete JSON with kind, name and session. nlohmann's parse and at() throw on
// a torn line or a missing key, and the cache-limit test depends on that.
std::vector<CachedLine> cachedLines(const std::string& path)
{
    std::vector<CachedLine> lines;
    std::istringstream in(test::readFile(path));
    for (std::string text; std::getline(in, text);) {
        const auto entry = nlohmann::json::parse(text);
        lines.push_back({entry.at("kind"), entry.at("name"), entry.at("session")});
    }
    return lines;
}

// Members are built in declaration order, so the temporary folder exists before the defaults file
// and the event cache are named inside it.
class FlurryManagerTest : public testing::Test {
protected:
    test::TempDir dir;
    UserDefaults defaults{dir.file("defaults.json")};
    FlurryManager flurry{defaults, dir.file("analytics/events.jsonl")};
};

TEST_F(FlurryManagerTest, EventsAreKeptOnlyWhileASessionRunsAndTheSwitchIsOn)
{
    // No session is running yet, so neither call adds a line to the cache.
    flurry.logEvent("before session");
    flurry.logError("before session", "m", "e");
    EXPECT_FALSE(flurry.isEnabled());

    flurry.startSession();
    EXPECT_EQ(defaults.boolean(kIsFlurryEnabled), true);
    flurry.logEvent("Tab Examples", {{"from", "test"}});
    // With the switch off, the ordinary event is dropped, but logLastEvent is still written. That
    // gives four lines in all: session, "Tab Examples", lastEvent, error.
    defaults.setBool(kIsFlurryEnabled, false);
    flurry.logEvent("while off");
    flurry.logLastEvent("FlurryDisabled");
    defaults.setBool(kIsFlurryEnabled, true);
    flurry.logError("Uncaught Expection", "std::runtime_error", "boom");

    const auto lines = cachedLines(flurry.cacheFile());
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].kind, "session");
    EXPECT_EQ(lines[1].name, "Tab Examples");
    EXPECT_EQ(lines[2].kind, "lastEvent");
    EXPECT_EQ(lines[2].name, "FlurryDisabled");
    EXPECT_EQ(lines[3].kind, "error");
    for (const auto& line : lines) {
        // Every kept line carries session 1, the number given by the first startSession.
        EXPECT_EQ(line.session, 1);
    }
}

TEST_F(FlurryManagerTest, LastEventsAreKeptWithoutASession)
{
    flurry.logLastEvent("FlurryEnabled");
    const auto lines = cachedLines(flurry.cacheFile());
    ASSERT_EQ(lines.size(), 1u);
    // A last event logged before any session is stamped with session 0.
    EXPECT_EQ(lines[0].session, 0);
}

TEST_F(FlurryManagerTest, UploadSendsTheCacheAndEmptiesItOnlyWhenDelivered)
{
    EXPECT_FALSE(flurry.upload()) << "nothing leaves the machine without an uploader";
    flurry.startSession();
    flurry.logEvent("one");
    std::string sent;
    bool deliver = false;
    flurry.setUploader([&](const std::string& lines) {
        sent = lines;
        return deliver;
    });
    EXPECT_FALSE(flurry.upload());
    // The two lines are the session line and the "one" event; the uploader returned false, so
    // neither was removed.
    EXPECT_EQ(cachedLines(flurry.cacheFile()).size(), 2u) << "a failed upload keeps the events";
    deliver = true;
    EXPECT_TRUE(flurry.upload());
    EXPECT_NE(sent.find("\"one\""), std::string::npos);
    EXPECT_TRUE(cachedLines(flurry.cacheFile()).empty());
}

TEST_F(FlurryManagerTest, TheCacheStaysBelowItsLimit)
{
    flurry.startSession();
    const std::string detail(2000, 'x');
    // 1200 events, each carrying 2000 characters of detail, are far more than the limit allows.
    // The file must end up no larger than kCacheLimit, yet larger than a quarter of it, so
    // trimming does not simply clear the cache.
    for (int i = 0; i < 1200; ++i) {
        flurry.logEvent("event", {{"detail", detail}});
    }
    const std::string content = test::readFile(flurry.cacheFile());
    EXPECT_LE(content.size(), FlurryManager::kCacheLimit);
    EXPECT_GT(content.size(), FlurryManager::kCacheLimit / 4);
    EXPECT_NO_THROW(cachedLines(flurry.cacheFile())) << "trimmed at a line boundary";
}

} // namespace
} // namespace tamblin::platform
