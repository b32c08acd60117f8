// The browser's layouts on each device held each way: every button's text
// fits inside its button, in normal and in delete mode.
#include "BrowserFixture.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

namespace tamblin::browser {
namespace {

// The buttons shown whose text is wider than their inside (border and
// padding of the styles taken off).
std::vector<std::string> cutTexts(MainTamblinView& controller)
{
    constexpr int kFrame = 6;
    std::vector<std::string> cut;
    for (QAbstractButton* button : controller.findChildren<QAbstractButton*>()) {
        button->ensurePolished();
        if (!button->isVisibleTo(&controller) || button->text().isEmpty()) {
            continue;
        }
        if (button->fontMetrics().horizontalAdvance(button->text()) > button->width() - kFrame) {
            cut.push_back(button->text().toStdString() + " (" + std::to_string(button->width()) + " wide)");
        }
    }
    return cut;
}

TEST(BrowserLayout, EveryButtonTextFitsOnEachDeviceAndOrientation)
{
    for (const bool tablet : {true, false}) {
        for (const int orientation : {1, 3}) {
            SCOPED_TRACE(testing::Message() << (tablet ? "tablet" : "phone") << " orientation " << orientation);
            test::BrowserFixture fixture;
            fixture.addProject("sampleA", "downloaded", true);
            auto controller = fixture.makeController(tablet, orientation);
            controller->setAttribute(Qt::WA_DontShowOnScreen);
            controller->show();
            EXPECT_EQ(cutTexts(*controller), std::vector<std::string>{});
            controller->EditClicked();
            EXPECT_EQ(cutTexts(*controller), std::vector<std::string>{}) << "in delete mode";
        }
    }
}

} // namespace
} // namespace tamblin::browser
