/*
 * Checks how ThumbImageView turns a project status, progress text, last message and busy flag into
 * an overlay image, progress bar, status label and "Tap to Process" band. The view is built on its
 * own from an empty image, a side length and a tablet flag, and then fed UpdateStatus calls.
 * Beyond the status table, the tests cover unknown statuses, shortened processing labels, overlay
 * colours at the frame's edge, and whether the band text fits each side from
 * ThumbnailGrid::forDevice. A last test checks that each named image loads through browserImage.
 */
#include "browser/BrowserImage.h"
#include "browser/ThumbImageView.h"
#include "browser/ThumbnailGrid.h"

#include <QFontMetrics>
#include <QImage>

#include <gtest/gtest.h>

namespace tamblin::browser {
namespace {

// One row of the expectations: the UpdateStatus inputs (status, progress, last text, busy), then
// the expected overlay (an empty QString for none), bar, label with its text, and band.
struct StatusCase {
    const char* status;
    const char* progress;
    const char* lastText;
    bool busy;
    QString overlay;
    bool bar;
    bool label;
    const char* labelText;
    bool band;
};

TEST(ThumbStatus, EachStatusShowsItsOverlayBarLabelAndBand)
{
    using T = ThumbImageView;
    // Statuses are given exactly as in each row, including "TO_UPLOAD" and "Error". Progress "0"
    // reads "In queue" and "37" reads "37%", but a non-empty last text replaces the percentage.
    // Only a non-busy to_create shows the band; the busy TO_UPLOAD row hides it.
    const StatusCase cases[] = {
        {"to_create", "", "", false, T::m_strPicUploading, false, false, "", true},
        {"TO_UPLOAD", "", "", true, T::m_strPicUploading, false, false, "", false},
        {"created", "", "", false, T::m_strPicUploading, true, false, "", false},
        {"uploading", "", "", false, T::m_strPicUploading, true, false, "", false},
        {"to_download", "", "", false, T::m_strPicCompleted, false, false, "", false},
        {"downloading", "", "", false, T::m_strPicCompleted, false, false, "", false},
        {"downloaded", "", "", false, QString(), false, false, "", false},
        {"processing", "0", "", false, T::m_strPicProcessing, false, true, "In queue", false},
        {"processing", "37", "", false, T::m_strPicProcessing, false, true, "37%", false},
        {"uploaded", "", "", false, T::m_strPicProcessing, false, true, "", false},
        {"processing", "37", "Processing step 2", false, T::m_strPicProcessing, false, true, "Processing step 2", false},
        {"Error", "", "", false, T::m_strPicFailed, false, false, "", false},
        {"cannot_connect", "", "", false, T::m_strPicProcessing, false, false, "", false},
        {"processing_cannot_connect", "", "", false, T::m_strPicProcessing, false, false, "", false},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << " progress '" << c.progress << "' busy " << c.busy);
        ThumbImageView thumb(QImage(), 120, true);
        // The fraction 0.25 is expected to appear as bar value 250, a scale of 1000 (0.5 gives 500
        // below).
        thumb.UpdateStatus(c.status, c.progress, 0.25, c.lastText, c.busy);
        EXPECT_EQ(thumb.overlayImage(), c.overlay);
        EXPECT_EQ(thumb.progressVisible(), c.bar);
        if (c.bar) {
            EXPECT_EQ(thumb.progressValue(), 250);
        }
        EXPECT_EQ(thumb.statusLabelVisible(), c.label);
        if (c.label) {
            EXPECT_EQ(thumb.statusText().toStdString(), c.labelText);
        }
        EXPECT_EQ(thumb.tapBandVisible(), c.band);
    }
}

TEST(ThumbStatus, UnknownStatusKeepsWhatWasShownAndHidesTheLabel)
{
    ThumbImageView thumb(QImage(), 73, false);
    thumb.UpdateStatus("uploading", "", 0.5, "", false);
    // An unrecognised status keeps the uploading overlay and the 500 bar from the previous call
    // but hides the status label.
    thumb.UpdateStatus("something_else", "", 0.0, "", false);
    EXPECT_EQ(thumb.overlayImage(), ThumbImageView::m_strPicUploading);
    EXPECT_TRUE(thumb.progressVisible());
    EXPECT_EQ(thumb.progressValue(), 500);
    EXPECT_FALSE(thumb.statusLabelVisible());
}

TEST(ThumbStatus, ProcessingLabelBecomesProcessingDotsWhenSupressed)
{
    ThumbImageView thumb(QImage(), 120, true);
    thumb.UpdateStatus("processing", "", 0.0, "Processing photo 4 of 20", false);
    // Once suppressed, a label taken from the last text ("Processing photo 4 of 20") becomes
    // "Processing...", while a percentage label such as "12%" is kept.
    thumb.SupressProgress();
    EXPECT_EQ(thumb.statusText(), "Processing...");
    thumb.UpdateStatus("processing", "12", 0.0, "", false);
    thumb.SupressProgress();
    EXPECT_EQ(thumb.statusText(), "12%");
}

// The overlays are our drawings, each in its own colour at the frame's edge.
TEST(ThumbStatus, OverlayColourShowsAtTheThumbnailsEdge)
{
    struct {
        const char* status;
        QColor frame;
    } const cases[] = {
        {"uploading", QColor(40, 120, 230)},
        {"to_download", QColor(40, 170, 70)},
        {"processing", QColor(240, 160, 20)},
        {"error", QColor(210, 30, 30)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        ThumbImageView thumb(QImage(), 120, true);
        thumb.UpdateStatus(c.status, "", 0.0, "", false);
        const QImage shot = thumb.grab().toImage();
        // Samples two pixels in from the left edge at mid-height of the 120-px thumbnail, allowing
        // 12 per channel of difference from the expected colour.
        const QColor edge = shot.pixelColor(2, 60);
        EXPECT_NEAR(edge.red(), c.frame.red(), 12);
        EXPECT_NEAR(edge.green(), c.frame.green(), 12);
        EXPECT_NEAR(edge.blue(), c.frame.blue(), 12);
    }
    ThumbImageView done(QImage(), 120, true);
    done.UpdateStatus("downloaded", "", 0.0, "", false);
    // With an empty image and no overlay, the same pixel is pure black.
    EXPECT_EQ(done.grab().toImage().pixelColor(2, 60), QColor(Qt::black)) << "no overlay on a downloaded project";
}

// "Tap to Process" is read whole on every device's thumbnails: the phone's
// are half the tablet's, so the band's text shrinks to its width.
TEST(ThumbStatus, TapBandTextFitsTheBandOnEveryDevice)
{
    for (const bool tablet : {true, false}) {
        for (const int orientation : {1, 3}) {
            // Two long sides for each device and orientation, eight combinations in all; grid.side
            // is the thumbnail side the band has to fit.
            for (const int longSide : {960, 1136}) {
                const ThumbnailGrid grid = ThumbnailGrid::forDevice(tablet, orientation, longSide);
                SCOPED_TRACE(testing::Message() << (tablet ? "tablet" : "phone") << " orientation " << orientation
                                                << " long side " << longSide << ": side " << grid.side);
                ThumbImageView thumb(QImage(), grid.side, tablet);
                thumb.UpdateStatus("to_create", "", 0.0, "", false);
                ASSERT_TRUE(thumb.tapBandVisible());
                const QLabel* label = thumb.tapBandLabel();
                // The text's advance must fit within the label's width while the font stays at 7
                // pixels or more.
                EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width());
                EXPECT_GE(label->font().pixelSize(), 7);
            }
        }
    }
}

TEST(ThumbStatus, EveryNamedImageIsAResource)
{
    for (const QString& name :
         {ThumbImageView::m_strPicUploading, ThumbImageView::m_strPicCompleted, ThumbImageView::m_strPicDelete,
          ThumbImageView::m_strPicProcessing, ThumbImageView::m_strPicFailed, ThumbImageView::m_strPicDownloaded,
          ThumbImageView::m_strPicUserCreation, ThumbImageView::m_strPicMyNookCreation, QStringLiteral("GalleryBigButton.png"),
          QStringLiteral("GalleryUpdate.png"), QStringLiteral("GalleryReadyToProcess.png"),
          QStringLiteral("GalleryProcessing.png"), QStringLiteral("GallerySignedIn"), QStringLiteral("GallerySignedOut")}) {
        // Each name, including the ones given without an extension, must load to a non-null image.
        EXPECT_FALSE(browserImage(name).isNull()) << name.toStdString();
    }
}

} // namespace
} // namespace tamblin::browser
