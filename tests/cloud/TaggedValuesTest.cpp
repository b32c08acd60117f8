/*
 * Checks two small cloud helpers. GetXMLToken takes the text between the first exact opening tag
 * of a name and the next closing tag of that name; an attribute, a different case or a missing
 * close gives no value. DownloadStallDetector reports a stall once a set time passes with no
 * growth in the byte count, and reads time through an injected clock.
 */
#include "cloud/DownloadStallDetector.h"
#include "cloud/MiscUtils.h"

#include <gtest/gtest.h>

namespace tamblin::cloud {
namespace {

TEST(MiscUtils, GetXMLTokenTakesTheFirstOpeningAndTheNextClosingTag)
{
    struct Case {
        std::string text;
        std::string name;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"<a><b>x</b></a>", "b", "x"},
        {"<a><b>x</b></a>", "c", std::nullopt},
        {"<b id=1>x</b>", "b", std::nullopt},
        {"<b>x", "b", std::nullopt},
        {"<b></b>", "b", ""},
        {"<b>1</b><b>2</b>", "b", "1"},
        {"<B>1</B>", "b", std::nullopt},
        {"<bb>1</bb><b>2</b>", "b", "2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MiscUtils::GetXMLToken(c.text, c.name), c.expected) << c.text << " / " << c.name;
    }
    EXPECT_FALSE(MiscUtils::GetXMLToken("<x></x>", std::string(253, 'x')).has_value());
}

TEST(DownloadStallDetector, AbortsOnlyAfterTheThresholdWithoutProgress)
{
    DownloadStallDetector::Clock::time_point now{};
    // The lambda stands in for the clock, so each `now +=` moves time forward without waiting.
    DownloadStallDetector detector(std::chrono::seconds(120), [&now] { return now; });
    detector.reset();
    now += std::chrono::seconds(100);
    EXPECT_FALSE(detector.isStalled(0));
    now += std::chrono::seconds(19);
    EXPECT_FALSE(detector.isStalled(0));
    EXPECT_FALSE(detector.isStalled(500)); // progress restarts the wait
    now += std::chrono::seconds(119);
    EXPECT_FALSE(detector.isStalled(500));
    // This is exactly 120 s after the progress seen at 119 s (119 + 120 = 239). A gap equal to the
    // threshold already counts as a stall; it need not go past it.
    now += std::chrono::seconds(1);
    EXPECT_TRUE(detector.isStalled(500));
}

} // namespace
} // namespace tamblin::cloud
