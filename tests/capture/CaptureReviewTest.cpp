/*
 * Drives the photo review controller and the cancel pop-over through their public members and
 * checks what reaches their delegates. ReviewScreen turns orientation codes into flat placeholder
 * pictures, builds the controller over those lists, and attaches a delegate that erases from the
 * same lists. It then shows the controller and lays out the grid, so cells and tagged subviews
 * have geometry. Tests touch a cell at the centre of a tagged subview, then read the delegate's
 * call log, the title, the Finish button and the highlighted index.
 */
#include "capture/CaptureCancelPopOver.h"
#include "capture/CaptureImages.h"
#include "capture/CaptureReviewCntrl.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tamblin::capture {
namespace {

// Removes what it is told to delete from the lists it shares with the
// review, as the capture controller does.
class RecordingReviewDelegate final : public CaptureReviewCntrlDelegate {
public:
    // Holds references to the caller's two lists, so they must outlive it; ReviewScreen passes its
    // own members, declared before this delegate.
    RecordingReviewDelegate(std::vector<int>& orientations, std::vector<QImage>& images)
        : m_orientations(orientations), m_images(images)
    {
    }
    std::vector<std::string> calls;

    void captureReviewCntrlDidClose(CaptureReviewCntrl&) override { calls.push_back("close"); }
    void didFinishCapture(CaptureReviewCntrl&) override { calls.push_back("finish"); }
    // Erases the same index from both lists so they stay parallel; the index must lie within both.
    void deleteButtonTappedInViewController(CaptureReviewCntrl&, int index) override
    {
        calls.push_back("delete " + std::to_string(index));
        m_orientations.erase(m_orientations.begin() + index);
        m_images.erase(m_images.begin() + index);
    }
    void retakeButtonTappedInViewController(CaptureReviewCntrl&, int index) override
    {
        calls.push_back("retake " + std::to_string(index));
    }

private:
    std::vector<int>& m_orientations;
    std::vector<QImage>& m_images;
};

struct ReviewScreen {
    explicit ReviewScreen(std::vector<int> orientationCodes, bool tablet = true)
        : orientations(std::move(orientationCodes)), delegate(orientations, images)
    {
        for (int code : orientations) {
            // Codes up to 2 give a portrait 150x200 picture, higher codes a landscape 200x150 one,
            // so code 0 counts as portrait here.
            QImage image(code <= 2 ? 150 : 200, code <= 2 ? 200 : 150, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            images.push_back(image);
        }
        review = std::make_unique<CaptureReviewCntrl>(tablet ? "CaptureReviewCntrl" : "CaptureReviewCntrl_iPhone", "project",
                                                      orientations, images, tablet);
        review->setDelegate(&delegate);
        review->show();
        // Forced so every cell and its tagged subviews have their final geometry before any centre
        // or frame is read.
        review->gridView()->layoutSubviews();
    }
    CaptureReviewCell& cell(int i) { return *review->cellAtIndex(i); }
    QPoint centreOf(int i, int tag) { return cell(i).viewWithTag(tag)->geometry().center(); }
    // The retake button stands for both action buttons; isVisibleTo the cell ignores whether the
    // window itself is on screen.
    bool buttonsShown(int i) { return cell(i).viewWithTag(CaptureReviewCell::kRetake)->isVisibleTo(&cell(i)); }

    std::vector<int> orientations;
    std::vector<QImage> images;
    RecordingReviewDelegate delegate;
    std::unique_ptr<CaptureReviewCntrl> review;
};

// Four photos is the threshold: three leave Finish disabled with a hint, four enable it, and
// deleting one of four drops back to three.
TEST(CaptureReview, TitleCountsPhotosAndFinishNeedsFour)
{
    ReviewScreen three({3, 3, 3});
    EXPECT_EQ(three.review->titleLabel->text(), " 3 Images");
    EXPECT_FALSE(three.review->m_FinishCapture->isEnabled());
    EXPECT_TRUE(three.review->finishHint->isVisible()) << "a disabled Finish says why";
    EXPECT_NE(three.review->finishHint->text().indexOf("4 photos"), -1);

    ReviewScreen four({3, 3, 1, 4});
    EXPECT_TRUE(four.review->m_FinishCapture->isEnabled());
    EXPECT_FALSE(four.review->finishHint->isVisible());
    // The first touch only highlights cell 2 and reveals its buttons; only then does a touch on
    // the delete spot reach the delegate.
    four.review->touchCell(2, four.centreOf(2, CaptureReviewCell::kImage));
    four.review->touchCell(2, four.centreOf(2, CaptureReviewCell::kDelete));
    EXPECT_EQ(four.delegate.calls, std::vector<std::string>{"delete 2"});
    EXPECT_EQ(four.review->titleLabel->text(), " 3 Images");
    EXPECT_FALSE(four.review->m_FinishCapture->isEnabled());
    EXPECT_TRUE(four.review->finishHint->isVisible());
    EXPECT_EQ(four.review->m_HighlightedIndex, -1);
    EXPECT_EQ(four.review->numberOfItemsInGridView(*four.review->gridView()), 3);

    four.review->m_BackToCamera->click();
    EXPECT_EQ(four.delegate.calls.back(), "close");
}

// On a 200x200 tablet cell a portrait photo is 150 wide, centred at x 25, its selection frame 3
// pixels outside at 22, and the two buttons split the photo's width, 75 each, at x 25 and 100.
TEST(CaptureReview, CellsFollowTheDeviceAndThePhotosOrientation)
{
    struct Case {
        bool tablet;
        int orientation;
        QRect frame, image, deleteButton, retakeButton;
        const char* deleteImage;
    };
    const Case cases[] = {
        {true, 1, {22, 0, 156, 200}, {25, 3, 150, 194}, {100, 153, 75, 44}, {25, 153, 75, 44}, "Portrait_Delete"},
        {true, 4, {0, 22, 200, 156}, {3, 25, 194, 150}, {100, 131, 97, 44}, {3, 131, 97, 44}, "Landscape_Delete"},
        {false, 2, {15, 0, 118, 150}, {18, 3, 112, 144}, {74, 100, 56, 47}, {18, 100, 56, 47}, "Portrait_Delete_iPhone"},
        {false, 3, {0, 15, 150, 118}, {3, 18, 144, 112}, {75, 80, 72, 50}, {3, 80, 72, 50}, "Delete"},
    };
    for (const Case& c : cases) {
        ReviewScreen screen({c.orientation}, c.tablet);
        CaptureReviewCell& cell = screen.cell(0);
        EXPECT_EQ(cell.viewWithTag(CaptureReviewCell::kSelectionFrame)->geometry(), c.frame) << c.tablet << c.orientation;
        EXPECT_EQ(cell.viewWithTag(CaptureReviewCell::kImage)->geometry(), c.image) << c.tablet << c.orientation;
        EXPECT_EQ(cell.viewWithTag(CaptureReviewCell::kDelete)->geometry(), c.deleteButton) << c.tablet << c.orientation;
        EXPECT_EQ(cell.viewWithTag(CaptureReviewCell::kRetake)->geometry(), c.retakeButton) << c.tablet << c.orientation;
        EXPECT_EQ(cell.viewWithTag(CaptureReviewCell::kDelete)->property("imageName").toString().remove(".png"), c.deleteImage);
        // An unhighlighted cell draws a 1-pixel border; highlighting sets it to 0.
        EXPECT_EQ(cell.imageBorder(), 1);
        EXPECT_EQ(cell.size(), c.tablet ? QSize(200, 200) : QSize(150, 150));
    }
    // Codes other than 1 to 4 leave the cell as its layout placed it.
    ReviewScreen unknown({0});
    EXPECT_EQ(unknown.cell(0).viewWithTag(CaptureReviewCell::kImage)->geometry(), QRect(3, 3, 194, 194));
}

// A touch where a hidden button lies counts as a touch on the photo; touching another photo moves
// the highlight, touching it again clears it.
TEST(CaptureReview, HighlightingMovesBetweenPhotosAndHiddenButtonsActAsThePhoto)
{
    ReviewScreen screen({3, 3, 1});
    // A touch where the (hidden) delete button sits toggles the buttons instead.
    screen.review->touchCell(0, screen.centreOf(0, CaptureReviewCell::kDelete));
    EXPECT_TRUE(screen.delegate.calls.empty());
    EXPECT_TRUE(screen.buttonsShown(0));
    EXPECT_EQ(screen.review->m_HighlightedIndex, 0);
    EXPECT_EQ(screen.cell(0).imageBorder(), 0);

    // Highlighting cell 2 hides cell 0's buttons and restores its border, so one cell at most is
    // highlighted.
    screen.review->touchCell(2, screen.centreOf(2, CaptureReviewCell::kImage));
    EXPECT_FALSE(screen.buttonsShown(0));
    EXPECT_EQ(screen.cell(0).imageBorder(), 1);
    EXPECT_TRUE(screen.buttonsShown(2));
    EXPECT_EQ(screen.review->m_HighlightedIndex, 2);

    screen.review->touchCell(2, screen.centreOf(2, CaptureReviewCell::kRetake));
    EXPECT_EQ(screen.delegate.calls, std::vector<std::string>{"retake 2"});

    // The first touch highlights photo 1, the second clears the highlight to -1 and hides its
    // buttons.
    screen.review->touchCell(1, screen.centreOf(1, CaptureReviewCell::kImage));
    screen.review->touchCell(1, screen.centreOf(1, CaptureReviewCell::kImage));
    EXPECT_FALSE(screen.buttonsShown(1));
    EXPECT_EQ(screen.review->m_HighlightedIndex, -1);
}

// Samples columns 4 and 5 in from each side over the 13 rows around the middle; a pixel whose
// three channels are all 200 or more fails, so light glyphs must stop short of those columns.
TEST(CaptureReview, ButtonLabelsKeepClearOfTheButtonsSidesSoNeighboursNeverReadAsOneWord)
{
    for (const char* name :
         {"Portrait_Retake_iPhone", "Portrait_Delete_iPhone", "Portrait_Retake", "Landscape_Delete", "Replace"}) {
        const QImage image = captureImage(name);
        ASSERT_FALSE(image.isNull()) << name;
        for (const int x : {4, 5, image.width() - 6, image.width() - 5}) {
            for (int y = image.height() / 2 - 6; y <= image.height() / 2 + 6; ++y) {
                const QColor pixel = QColor::fromRgba(image.pixel(x, y));
                EXPECT_LT(std::min({pixel.red(), pixel.green(), pixel.blue()}), 200) << name << " at " << x << "," << y;
            }
        }
    }
}

class RecordingPopupDelegate final : public CaptureCancelPopOverDelegate {
public:
    std::vector<std::string> calls;
    void didPressHome() override { calls.push_back("home"); }
    void didPressRestart() override { calls.push_back("restart"); }
    void didCancelPopup() override { calls.push_back("cancel"); }
};

// Each choice runs on a cleared log: present, choose, dismiss; Home or Restart then dismiss must
// yield only that press, and dismissing with no choice yields cancel.
TEST(CaptureCancelPopOver, EachShowingEndsInExactlyOneCall)
{
    QWidget parent;
    parent.resize(1024, 768);
    CaptureCancelPopOver popup(&parent);
    RecordingPopupDelegate delegate;
    popup.setDelegate(&delegate);
    EXPECT_EQ(popup.size(), QSize(272, 92));

    const std::vector<std::pair<std::function<void()>, std::string>> choices{
        {[&] { popup.m_buttonBackHome->click(); }, "home"},
        {[&] { popup.m_buttonRestart->click(); }, "restart"},
        {[] {}, "cancel"},
    };
    for (const auto& [choose, expected] : choices) {
        delegate.calls.clear();
        popup.presentFrom(QPoint(60, 700));
        EXPECT_TRUE(popup.isShowing());
        choose();
        // Dismissed after every choice, so a choice that already ended the pop-over must not add a
        // cancel call.
        popup.dismiss();
        EXPECT_EQ(delegate.calls, std::vector<std::string>{expected});
    }
}

} // namespace
} // namespace tamblin::capture
