// The info sheet's answers: the introduction, the tutorial, the support page
// in the system's browser, or nothing.
#include "BrowserFixture.h"

#include "browser/help/InfoPage.h"
#include "browser/help/VideoPage.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

namespace tamblin::browser {
namespace {

TEST(InfoSheet, EachAnswerOpensItsScreenOrTheSupportPage)
{
    test::BrowserFixture fixture;
    const std::string page = platform::paths::join(platform::paths::home(), "support.html");
    struct {
        int button;
        const char* opens; // "video", "tutorial", "support" or ""
    } const cases[] = {{0, "video"}, {1, "tutorial"}, {2, "support"}, {3, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        auto controller = fixture.makeController(false, 1);
        fixture.openedAddresses.clear();
        controller->InfoClicked();
        ASSERT_NE(controller->infoSheet(), nullptr);
        controller->actionSheetClickedButtonAtIndex(0, c.button);
        const std::string opens = c.opens;
        QWidget* shown = controller->visibleChildScreen();
        EXPECT_EQ(dynamic_cast<VideoPage*>(shown) != nullptr, opens == "video");
        EXPECT_EQ(dynamic_cast<InfoPage*>(shown) != nullptr, opens == "tutorial");
        if (opens == "support") {
            EXPECT_EQ(fixture.openedAddresses, std::vector<std::string>{"file://" + page});
            const std::string text = test::readFile(page);
            EXPECT_NE(text.find("Version 2.5"), std::string::npos);
            EXPECT_NE(text.find(platform::paths::documents()), std::string::npos);
        } else {
            EXPECT_TRUE(fixture.openedAddresses.empty());
        }
    }
}

} // namespace
} // namespace tamblin::browser
