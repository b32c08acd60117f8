/*
 * Drives the app delegate through launches and activations on an AppFixture, then reads back what
 * it left behind: recorded alerts, written defaults and analytics lines cached to a file. The
 * tests cover when the analytics notice appears, how an out-of-date workflow changes the big
 * button, and which analytics lines follow answering the notice and switching analytics off and
 * on.
 */
#include "AppFixture.h"

#include "browser/MainTamblinView.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

namespace tamblin::test {
namespace {

const char* const kNotice = "In order to improve this application, we receive non-personal, aggregated product usage "
                            "data.  You can turn this off in your device application settings";

// Names of the cached analytics lines of a kind.
std::vector<std::string> cached(const AppFixture& fixture, const std::string& kind)
{
    std::vector<std::string> names;
    // Each line of the cache file is parsed as one JSON object; a line lacking kind or name makes
    // at throw.
    std::istringstream in(readFile(fixture.flurry.cacheFile()));
    for (std::string line; std::getline(in, line);) {
        const auto entry = nlohmann::json::parse(line);
        if (entry.at("kind") == kind) {
            names.push_back(entry.at("name"));
        }
    }
    return names;
}

int noticesShown(const AppFixture& fixture)
{
    int count = 0;
    // Counts every alert recorded so far, not only new ones, so expected values are running
    // totals; each notice must also carry the exact text, tag 2 and a single ok button.
    for (const auto& shown : fixture.alerts.shown()) {
        if (shown.alert.title == "Analytics") {
            EXPECT_EQ(shown.alert.message, kNotice);
            EXPECT_EQ(shown.alert.tag, 2);
            EXPECT_EQ(shown.alert.buttons, std::vector<std::string>{"ok"});
            ++count;
        }
    }
    return count;
}

TEST(Activation, NoticeOnTheThirdActivationAndAgainAfterAVersionChange)
{
    AppFixture fixture;
    auto delegate = fixture.makeDelegate();
    delegate->applicationDidFinishLaunchingWithOptions();
    // The notice appears on the third activation only; the fourth and fifth add none, and the
    // Launch count stays at 3.
    const int expectedAfter[] = {0, 0, 1, 1, 1};
    for (int i = 0; i < 5; ++i) {
        delegate->applicationDidBecomeActive();
        EXPECT_EQ(noticesShown(fixture), expectedAfter[i]) << "activation " << i + 1;
    }
    EXPECT_EQ(fixture.defaults.string("version"), "1.0");
    EXPECT_EQ(fixture.defaults.integer("Launch"), 3);

    // A new delegate with a changed bundle version stands for an updated install. Its first two
    // activations show nothing, and the third brings the notice again, making the running total 2.
    fixture.version = "1.1";
    delegate = fixture.makeDelegate();
    delegate->applicationDidFinishLaunchingWithOptions();
    delegate->applicationDidBecomeActive();
    delegate->applicationDidBecomeActive();
    EXPECT_EQ(noticesShown(fixture), 1);
    delegate->applicationDidBecomeActive();
    EXPECT_EQ(noticesShown(fixture), 2);
    EXPECT_EQ(fixture.defaults.string("savedVersion"), "1.1");
}

TEST(Activation, OutOfDateTurnsTheBigButtonToItsUpdateState)
{
    AppFixture fixture;
    auto delegate = fixture.makeDelegate();
    delegate->applicationDidFinishLaunchingWithOptions();
    delegate->applicationDidBecomeActive();
    EXPECT_EQ(delegate->tamblinView()->m_currentButtonStatus, 0);
    // The fake workflow was put in place by the fixture when the view was built; once it reports 0
    // from IsUpToDate, the next activation moves the button status from 0 to 3.
    fixture.workflow->upToDate = 0;
    delegate->applicationDidBecomeActive();
    EXPECT_EQ(delegate->tamblinView()->m_currentButtonStatus, 3);
}

TEST(Activation, AnsweringTheNoticeStartsAnalyticsAndEachSwitchIsReportedOnce)
{
    AppFixture fixture;
    auto delegate = fixture.makeDelegate();
    delegate->applicationDidFinishLaunchingWithOptions();
    for (int i = 0; i < 3; ++i) {
        delegate->applicationDidBecomeActive();
    }
    EXPECT_TRUE(cached(fixture, "event").empty()) << "nothing is kept before the user has seen the notice";
    // Answering with the first button, ok, turns analytics on and writes FlurryEnabled as a
    // last-event line.
    ASSERT_TRUE(fixture.alerts.answer(0));
    EXPECT_EQ(fixture.defaults.boolean(platform::kIsFlurryEnabled), true);
    EXPECT_TRUE(delegate->bCanSendLastEvent);
    EXPECT_EQ(cached(fixture, "lastEvent"), std::vector<std::string>{"FlurryEnabled"});

    delegate->applicationDidBecomeActive();
    EXPECT_EQ(cached(fixture, "event").front(), "Launch in Landscape");

    // The flag is set to false twice with an unrelated key between, yet only one FlurryDisabled
    // line appears, so writing the same value again is not reported.
    fixture.defaults.setBool(platform::kIsFlurryEnabled, false);
    fixture.defaults.setString("unrelated", "change");
    fixture.defaults.setBool(platform::kIsFlurryEnabled, false);
    EXPECT_EQ(cached(fixture, "lastEvent"), (std::vector<std::string>{"FlurryEnabled", "FlurryDisabled"}));

    // Turning it back on yields FlurryEnabled exactly once as an ordinary event, even with another
    // unrelated change after it.
    fixture.defaults.setBool(platform::kIsFlurryEnabled, true);
    fixture.defaults.setString("unrelated", "again");
    const auto events = cached(fixture, "event");
    EXPECT_EQ(std::count(events.begin(), events.end(), "FlurryEnabled"), 1);
}

} // namespace
} // namespace tamblin::test
