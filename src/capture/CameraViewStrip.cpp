// The thumbnail strip: one view per photo with its delete badge, the strip
// button showing the latest thumbnail, and the per-photo lists they mirror.
#include "capture/CameraView.h"

#include "capture/CaptureImages.h"
#include "platform/Log.h"

#include <QMouseEvent>
#include <QScrollBar>

#include <filesystem>

namespace tamblin::capture {
namespace {

// A thumbnail in the strip; its first child is the delete badge.
class ThumbnailView final : public QLabel {
public:
    // tapped and badgeTapped receive the view, and the strip's handlers read its tag.
    ThumbnailView(QWidget* parent, std::function<void(ThumbnailView&)> tapped, std::function<void(ThumbnailView&)> badgeTapped)
        : QLabel(parent), m_tapped(std::move(tapped)), m_badgeTapped(std::move(badgeTapped))
    {
        setObjectName(QStringLiteral("thumbnail"));
    }
    // Index of this photo in the per-photo lists; layoutScrollImages renumbers it and skips
    // negative tags.
    int tag = 0;
    // Found by object name among direct children, so only the badge made by makeThumbnailView
    // matches.
    QLabel* badge() const { return findChild<QLabel*>(QStringLiteral("badge"), Qt::FindDirectChildrenOnly); }

protected:
    // A release inside the visible badge deletes the photo; any other release toggles selection.
    // The event position and the badge geometry are both in this view's coordinates.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QLabel* deleteBadge = badge();
        if (deleteBadge != nullptr && deleteBadge->isVisible() && deleteBadge->geometry().contains(event->position().toPoint())) {
            m_badgeTapped(*this);
        } else {
            m_tapped(*this);
        }
    }

private:
    std::function<void(ThumbnailView&)> m_tapped;
    std::function<void(ThumbnailView&)> m_badgeTapped;
};

// Any child named "thumbnail" is treated as a ThumbnailView.
ThumbnailView* asThumbnail(QObject* object)
{
    return object != nullptr && object->objectName() == QLatin1String("thumbnail") ? static_cast<ThumbnailView*>(object)
                                                                                   : nullptr;
}

} // namespace

// Collects the thumbnails in the order m_stripContent lists its children, skipping other children.
const std::vector<QWidget*> CameraView::thumbnailViews() const
{
    std::vector<QWidget*> views;
    for (QObject* child : m_stripContent->children()) {
        if (ThumbnailView* view = asThumbnail(child)) {
            views.push_back(view);
        }
    }
    return views;
}

// A retake with an in-range index overwrites the three lists in place, and updates the strip
// button only when the last photo changed. Otherwise the previews are appended and a new thumbnail
// is added with the given tag.
void CameraView::storePreviews(const PhotoPreviews& previews, int index, bool retake)
{
    const int orientation = previews.orientation;
    if (retake && index >= 0 && std::size_t(index) < resizedImageArray.size()) {
        const std::size_t at = std::size_t(index);
        resizedReviewImageArray[at] = previews.review;
        resizedImageArray[at] = previews.thumbnail;
        imageOrientationArray[at] = orientation;
        if (at + 1 == resizedImageArray.size()) {
            showStripButtonImage(previews.thumbnail);
        }
    } else {
        resizedReviewImageArray.push_back(previews.review);
        resizedImageArray.push_back(previews.thumbnail);
        imageOrientationArray.push_back(orientation);
        showStripButtonImage(previews.thumbnail);
        addThumbnailView(previews.thumbnail, index);
    }
    m_imageViewNoPics->hide();
}

// m_nThvX is the right edge of the last slot, and each thumbnail adds a 10 px gap plus side. For
// side 60 starting at 0: the view goes at x 8, m_nThvX becomes 70, and the content becomes 80
// wide.
void CameraView::addThumbnailView(const QImage& thumbnail, int tag)
{
    const int side = thumbnailSide();
    m_nThvX += 10;
    makeThumbnailView(thumbnail, tag, m_nThvX - 2);
    const int previous = m_nThvX;
    m_nThvX += side;
    m_stripContent->resize(m_nThvX + 10, m_stripContent->height());
    _updateScrollView(QRect(previous + 8, 3, side + 4, side + 4));
}

// The view is side + 4 square to leave room for the 2 px border. The badge covers its bottom 44 px
// and stays hidden until the thumbnail is tapped.
void CameraView::makeThumbnailView(const QImage& thumbnail, int tag, int x)
{
    const int side = thumbnailSide();
    auto* view = new ThumbnailView(
        m_stripContent, [this](ThumbnailView& tapped) { thumbnailViewTapped(tapped.tag); },
        [this](ThumbnailView& tapped) { thumbnailDeleteViewTapped(tapped.tag); });
    view->tag = tag;
    view->setGeometry(x, 3, side + 4, side + 4);
    view->setStyleSheet(QStringLiteral("QLabel#thumbnail { border: 2px solid white; }"));
    view->setPixmap(QPixmap::fromImage(thumbnail));
    view->setScaledContents(true);
    auto* badge = new QLabel(view);
    badge->setObjectName(QStringLiteral("badge"));
    badge->setGeometry(0, side + 4 - 44, side + 4, 44);
    badge->setPixmap(
        QPixmap::fromImage(captureImage(m_env.tablet ? QStringLiteral("iPadDelete") : QStringLiteral("iPhoneDelete"))));
    badge->setScaledContents(true);
    badge->hide();
    view->show();
}

// The selection is cleared because it would otherwise point at a deleted view.
void CameraView::removeAllThumbnailViews()
{
    for (QWidget* view : thumbnailViews()) {
        delete view;
    }
    thumbnailSelected = nullptr;
}

// Toggles the badge of the first view with this tag and hides the badge of any other selected
// view.
void CameraView::thumbnailViewTapped(int tag)
{
    for (QWidget* widget : thumbnailViews()) {
        auto* view = static_cast<ThumbnailView*>(widget);
        if (view->tag != tag) {
            continue;
        }
        auto* previous = static_cast<ThumbnailView*>(thumbnailSelected.data());
        if (previous != nullptr && previous != view) {
            if (QLabel* badge = previous->badge()) {
                badge->hide();
            }
        }
        QLabel* badge = view->badge();
        badge->setVisible(!badge->isVisible());
        thumbnailSelected = view;
        return;
    }
}

// Each list is erased only when the index is in range for it. A file that cannot be removed is
// logged.
void CameraView::removePhotoAt(int index)
{
    const auto at = std::ptrdiff_t(index);
    const auto eraseAt = [at](auto& list) {
        if (at >= 0 && at < std::ptrdiff_t(list.size())) {
            list.erase(list.begin() + at);
        }
    };
    eraseAt(m_allGyroData);
    eraseAt(resizedReviewImageArray);
    eraseAt(resizedImageArray);
    eraseAt(imageOrientationArray);
    if (at >= 0 && at < std::ptrdiff_t(filePathArray.size())) {
        std::error_code error;
        std::filesystem::remove(filePathArray[std::size_t(at)], error);
        if (error) {
            platform::log::error("Photo " + filePathArray[std::size_t(at)] + " not deleted: " + error.message());
        }
        // The lists stay parallel even when the file could not go.
        eraseAt(filePathArray);
    }
}

// If the last photo was removed and others remain, the strip button shows the new last one.
// Deleting the only photo outside a retake resets the strip button, status label and Review, and
// closes the strip.
void CameraView::thumbnailDeleteViewTapped(int tag)
{
    thumbnailSelected = nullptr;
    const int i = tag;
    removePhotoAt(i);
    if (std::size_t(i) == resizedImageArray.size() && i != 0) {
        showStripButtonImage(resizedImageArray.back());
    }
    for (QWidget* widget : thumbnailViews()) {
        if (static_cast<ThumbnailView*>(widget)->tag == tag) {
            delete widget;
            break;
        }
    }
    const int before = m_numberOfPictures;
    m_numberOfPictures -= 1;
    if (before != 1 || reviewCapture) {
        if (m_env.tablet) {
            if (m_numberOfPictures > 0) {
                setPhotoCountText(m_numberOfPictures);
            } else {
                m_buttonThv->hide();
                if (m_stripShowing) {
                    ToggleTHV();
                }
                m_statusLabel->clear();
            }
        } else {
            setPhotoCountText(m_numberOfPictures);
        }
    } else {
        clearStripButton();
        m_statusLabel->clear();
        m_buttonReview->setEnabled(false);
        if (m_stripShowing) {
            ToggleTHV();
        }
    }
    // Takes one slot off m_nThvX, renumbers the tags through layoutScrollImages, and scrolls to
    // the new end.
    const int side = thumbnailSide();
    m_nThvX -= side + 10;
    layoutScrollImages();
    m_stripContent->resize(m_nThvX + 10, m_stripContent->height());
    _updateScrollView(QRect(m_nThvX, 5, side, side));
}

// Tags become 0, 1, 2… in list order, so they again match the per-photo indices. The content width
// ends as m_nThvX + 10.
void CameraView::layoutScrollImages()
{
    const int side = thumbnailSide();
    int n = 0;
    for (QWidget* widget : thumbnailViews()) {
        auto* view = static_cast<ThumbnailView*>(widget);
        if (view->tag < 0) {
            continue;
        }
        view->tag = n;
        const RectI frame = stripThumbnailFrame(n, side);
        view->move(frame.x, frame.y);
        ++n;
    }
    m_stripContent->resize(side * m_numberOfPictures, m_stripContent->height());
    m_stripContent->resize(m_nThvX + 10, m_stripContent->height());
}

// Scrolls as little as needed, and when both edges are out of view the left edge wins. For
// example, with value 0, width 300 and rect.right() 349, the value becomes 50.
void CameraView::_updateScrollView(QRect rect)
{
    QScrollBar* bar = m_strip->horizontalScrollBar();
    const int viewWidth = m_strip->viewport()->width();
    int value = bar->value();
    if (rect.right() > value + viewWidth) {
        value = rect.right() - viewWidth + 1;
    }
    if (rect.left() < value) {
        value = rect.left();
    }
    bar->setValue(value);
}

void CameraView::showStripButtonImage(const QImage& thumbnail)
{
    m_buttonThv->setIcon(QIcon(QPixmap::fromImage(thumbnail)));
    m_buttonThv->show();
}

void CameraView::clearStripButton()
{
    m_buttonThv->setIcon(QIcon());
    m_buttonThv->hide();
}

// Only the lists, file, slot offset and count change here; captureReviewCntrlDidClose rebuilds the
// thumbnail views after the review closes.
void CameraView::deleteButtonTappedInViewController(CaptureReviewCntrl&, int index)
{
    removePhotoAt(index);
    if (std::size_t(index) == resizedImageArray.size() && !resizedImageArray.empty()) {
        showStripButtonImage(resizedImageArray.back());
    }
    m_nThvX -= thumbnailSide() + 10;
    m_numberOfPictures -= 1;
}

} // namespace tamblin::capture
