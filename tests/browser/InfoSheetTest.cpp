// The info sheet's answers: the introduction, the tutorial, the support page
// in the system's browser, or nothing.
#include "BrowserFixture.h"

#include "browser/help/InfoPage.h"
#include "browser/help/TutorialPicture.h"
#include "browser/help/VideoPage.h"
#include "platform/Paths.h"
#include "storage/CoreObj.h"

#include <QLabel>
#include <QLayout>

#include <gtest/gtest.h>

#include <QPointer>

namespace tamblin::browser {
namespace {

// Each case uses a fresh phone controller on the shared fixture and clears openedAddresses first,
// so only that button's opening is counted. Buttons 0 to 3 should show the video page, the
// tutorial, the support page in the browser, or nothing.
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
            // The page must contain the version "2.5" set by makeController and the documents
            // folder path.
            const std::string text = test::readFile(page);
            EXPECT_NE(text.find("Version 2.5"), std::string::npos);
            EXPECT_NE(text.find(platform::paths::documents()), std::string::npos);
        } else {
            EXPECT_TRUE(fixture.openedAddresses.empty());
        }
    }
}

// A capture screen that only counts how often it was opened.
class CountingCaptureScreen final : public CaptureScreen {
public:
    // Holds a reference to the caller's counter, so the counter must outlive this screen.
    explicit CountingCaptureScreen(int& opened) : m_opened(opened) { }
    // Each open increments the counter and creates a new plain widget under the given parent.
    QWidget* open(QWidget* parent) override
    {
        ++m_opened;
        m_view = new QWidget(parent);
        return m_view;
    }
    // QPointer goes null once the widget is deleted, whether here or by its parent, so isOpen then
    // reports false.
    void close() override { delete m_view; }
    bool isOpen() const override { return m_view != nullptr; }

private:
    int& m_opened;
    QPointer<QWidget> m_view;
};

// On a first capture, GoToCameraView shows the tutorial first, and both leaving it and closing the
// top help screen should then open the camera once. Reaching the tutorial through
// GoToTutorialView(false) should open it zero times. In every case the tutorial must be gone
// afterwards.
TEST(InfoSheet, TheFirstCapturesTutorialLeadsToTheCameraHoweverItCloses)
{
    test::BrowserFixture fixture;
    struct {
        const char* how;
        bool firstCapture;
        int cameraOpened;
    } const cases[] = {{"close", true, 1}, {"escape", true, 1}, {"close", false, 0}, {"escape", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.how) + (c.firstCapture ? " first capture" : " from the info sheet"));
        auto controller = fixture.makeController(true, 3);
        int opened = 0;
        controller->setCaptureScreen(std::make_unique<CountingCaptureScreen>(opened));
        if (c.firstCapture) {
            controller->coreObj().setFirstCapture(true);
            controller->GoToCameraView();
        } else {
            controller->GoToTutorialView(false);
        }
        auto* tutorial = dynamic_cast<InfoPage*>(controller->visibleChildScreen());
        ASSERT_NE(tutorial, nullptr);
        // The camera must not be opened while the tutorial is still on screen.
        ASSERT_EQ(opened, 0);
        if (std::string(c.how) == "close") {
            tutorial->leave();
        } else {
            EXPECT_TRUE(controller->closeTopHelpScreen());
        }
        EXPECT_EQ(opened, c.cameraOpened);
        EXPECT_EQ(dynamic_cast<InfoPage*>(controller->visibleChildScreen()), nullptr);
    }
}

// Each page of the tutorial has its picture in the upper part and its text
// below it in lines of a readable length, on the widest and the narrowest screen.
TEST(InfoSheet, TutorialPagesShowAPictureAboveTextOfReadableWidth)
{
    test::BrowserFixture fixture;
    // Tablet in orientation 3 and phone in orientation 1 give the widest and the narrowest
    // screens.
    for (const auto& [tablet, orientation] : {std::pair{true, 3}, std::pair{false, 1}}) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        auto controller = fixture.makeController(tablet, orientation);
        // With this attribute, show() makes the widgets visible and lays them out without a window
        // appearing.
        controller->setAttribute(Qt::WA_DontShowOnScreen);
        controller->show();
        controller->GoToTutorialView(false);
        auto* tutorial = dynamic_cast<InfoPage*>(controller->visibleChildScreen());
        ASSERT_NE(tutorial, nullptr);
        // Activating the layout computes geometries now, so the sizes and positions measured below
        // are real.
        tutorial->layout()->activate();
        help::TutorialPicture* picture = nullptr;
        for (QWidget* child : tutorial->findChildren<QWidget*>()) {
            // Keeps the first TutorialPicture among the tutorial's descendants and ignores any
            // later ones.
            picture = picture ? picture : dynamic_cast<help::TutorialPicture*>(child);
        }
        ASSERT_NE(picture, nullptr);
        for (int page = 0; page < InfoPage::pageCount(); ++page) {
            tutorial->showPage(page);
            EXPECT_EQ(picture->page(), page);
            // The picture must take at least one fifth of the tutorial's height on every page.
            EXPECT_GE(picture->height(), tutorial->height() / 5);
            for (QLabel* text : tutorial->findChildren<QLabel*>()) {
                if (text->text().isEmpty()) {
                    continue;
                }
                // Each non-empty text is at most 560 px wide inside its contents rectangle, tall
                // enough for its wrapped lines, and starts at or below the picture's bottom edge.
                EXPECT_LE(text->contentsRect().width(), 560) << text->text().toStdString();
                EXPECT_GE(text->height(), text->heightForWidth(text->width())) << text->text().toStdString();
                EXPECT_GE(text->y(), picture->geometry().bottom()) << text->text().toStdString();
            }
        }
    }
}

} // namespace
} // namespace tamblin::browser
