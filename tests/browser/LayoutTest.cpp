// The browser's layouts on each device held each way: every button's text
// fits inside its button, in normal and in delete mode.
#include "BrowserFixture.h"

#include "browser/ProgramStyle.h"
#include "browser/ThumbImageView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>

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

// An empty captures tab says what to do, inside the screen and clear of
// the capture button; a tab with thumbnails, and the examples, say nothing.
TEST(BrowserLayout, EmptyCapturesTabSaysWhatToDo)
{
    for (const bool tablet : {true, false}) {
        for (const int orientation : {1, 3}) {
            SCOPED_TRACE(testing::Message() << (tablet ? "tablet" : "phone") << " orientation " << orientation);
            test::BrowserFixture fixture;
            fixture.addProject("sampleA", "downloaded", true);
            auto controller = fixture.makeController(tablet, orientation);
            controller->setAttribute(Qt::WA_DontShowOnScreen);
            controller->show();
            QLabel* hint = controller->outlets().emptyHint;
            controller->ProjectClicked(0);
            EXPECT_FALSE(hint->isVisibleTo(controller.get())) << "examples";
            controller->ProjectClicked(1);
            ASSERT_TRUE(hint->isVisibleTo(controller.get()));
            EXPECT_TRUE(hint->text().startsWith("No captures yet."));
            const QRect shown(hint->mapTo(controller.get(), QPoint(0, 0)), hint->size());
            EXPECT_TRUE(controller->rect().contains(shown));
            EXPECT_GE(hint->height(), hint->heightForWidth(hint->width()));
            const QToolButton* capture = controller->outlets().captureButton;
            EXPECT_FALSE(capture->isVisibleTo(controller.get()) && shown.intersects(capture->geometry()));
            fixture.addProject("mine", "downloaded", false);
            controller->UpdateProjectList();
            EXPECT_FALSE(hint->isVisibleTo(controller.get())) << "with a capture";
        }
    }
}

// Samples carry their names, read as a person would, inside their
// thumbnails on either device; captures keep that edge for their status.
TEST(BrowserLayout, SampleThumbnailsShowTheirNames)
{
    for (const bool tablet : {true, false}) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        test::BrowserFixture fixture;
        fixture.addProject("BestTrex", "downloaded", true);
        fixture.addProject("Greek_vase", "downloaded", true);
        fixture.addProject("2026_12_12_10_00_00", "downloaded", false);
        auto controller = fixture.makeController(tablet, tablet ? 3 : 1);
        controller->setAttribute(Qt::WA_DontShowOnScreen);
        controller->show();
        const auto titles = [&] {
            std::map<std::string, QString> shown;
            for (QWidget* child : controller->findChildren<QWidget*>()) {
                auto* thumb = dynamic_cast<ThumbImageView*>(child);
                if (thumb && thumb->isVisibleTo(controller.get())) {
                    shown[thumb->projectName] = thumb->title();
                    for (QLabel* label : thumb->findChildren<QLabel*>()) {
                        if (label->text() == thumb->title() && !label->isHidden()) {
                            EXPECT_TRUE(thumb->rect().contains(label->geometry())) << thumb->projectName;
                        }
                    }
                }
            }
            return shown;
        };
        controller->ProjectClicked(0);
        EXPECT_EQ(titles(), (std::map<std::string, QString>{{"BestTrex", "Best Trex"}, {"Greek_vase", "Greek vase"}}));
        controller->ProjectClicked(1);
        EXPECT_EQ(titles(), (std::map<std::string, QString>{{"2026_12_12_10_00_00", ""}}));
    }
}

// The program's scroll bars everywhere in the window: the thumbnail grid's,
// and those of any screen laid over the browser, not the desktop's own.
TEST(BrowserLayout, ScrollBarsFollowTheProgramsStyle)
{
    test::BrowserFixture fixture;
    for (const bool tablet : {true, false}) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        auto controller = fixture.makeController(tablet, tablet ? 3 : 1);
        controller->setAttribute(Qt::WA_DontShowOnScreen);
        controller->show();
        auto* screen = new QListWidget(controller.get()); // as a screen laid over it would be
        screen->show();
        for (QScrollBar* bar : {controller->outlets().m_thumbScrollView->verticalScrollBar(), screen->verticalScrollBar(),
                                screen->horizontalScrollBar()}) {
            bar->ensurePolished();
            const QSize hint = bar->sizeHint();
            EXPECT_EQ(bar->orientation() == Qt::Vertical ? hint.width() : hint.height(), kScrollBarThickness);
        }
    }
}

} // namespace
} // namespace tamblin::browser
