/*
 * Runs the review grid of captured photos. CaptureReviewCntrl acts as the kxGridView's data source
 * and delegate, and also owns a header with Camera and Finish buttons and a photo count. Each cell
 * is dequeued or built, given its photo, then laid out from kCellFrames by that photo's
 * orientation code. A tap goes to touchCell in cell coordinates, which either forwards delete or
 * retake to the delegate or toggles that cell's buttons and frame. m_HighlightedIndex tracks the
 * one open cell. The photo and orientation lists are references to the owner's vectors, so they
 * must outlive this widget.
 */
#include "capture/CaptureReviewCntrl.h"

#include "capture/CaptureImages.h"

#include <QResizeEvent>

namespace tamblin::capture {
namespace {

// One identifier for every cell, so dequeueing can hand back any cell built here.
const QString kReuseIdentifier = QStringLiteral("CaptureReviewGridCell");

// Rects are in cell coordinates; the picture names are resolved through captureImage.
struct CellFrames {
    QRect frame;
    const char* frameImage;
    QRect image;
    QRect deleteButton;
    const char* deleteImage;
    QRect retakeButton;
    const char* retakeImage;
};

// Per device and orientation (portrait: codes 1 and 2, landscape: 3 and 4).
constexpr int kTabletPortrait = 0;
constexpr int kTabletLandscape = 1;
constexpr int kHandsetPortrait = 2;
constexpr int kHandsetLandscape = 3;
// Rows follow the four constants above. The tablet landscape names carry ".png", which
// captureImage strips.
const CellFrames kCellFrames[] = {
    {{22, 0, 156, 200},
     "Portrait_Selected",
     {25, 3, 150, 194},
     {100, 153, 75, 44},
     "Portrait_Delete",
     {25, 153, 75, 44},
     "Portrait_Retake"},
    {{0, 22, 200, 156},
     "Landscape_Selected",
     {3, 25, 194, 150},
     {100, 131, 97, 44},
     "Landscape_Delete.png",
     {3, 131, 97, 44},
     "Landscape_Retake.png"},
    {{15, 0, 118, 150},
     "Portrait_Selected_iPhone",
     {18, 3, 112, 144},
     {74, 100, 56, 47},
     "Portrait_Delete_iPhone",
     {18, 100, 56, 47},
     "Portrait_Retake_iPhone"},
    {{0, 15, 150, 118}, "Landscape_Selected_iPhone", {3, 18, 144, 112}, {75, 80, 72, 50}, "Delete", {3, 80, 72, 50}, "Replace"},
};

// Parts ignore the mouse so clicks reach the cell; touchCell hit-tests their geometry itself.
QLabel* makePart(QWidget* parent, const QRect& frame)
{
    auto* label = new QLabel(parent);
    label->setGeometry(frame);
    label->setScaledContents(true);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

} // namespace

void FittedImageLabel::setImage(QImage image)
{
    m_image = std::move(image);
    refit();
}

void FittedImageLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refit();
}

void FittedImageLabel::refit()
{
    const QSize room = contentsRect().size();
    // Before the first layout the contents rect can be empty; a null image or no room leaves the
    // label blank.
    if (m_image.isNull() || room.isEmpty()) {
        clear();
        return;
    }
    // A 1000 x 500 photo in a 150 x 194 room becomes 150 x 75; the label's alignment centres it.
    setPixmap(QPixmap::fromImage(m_image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

CaptureReviewCell::CaptureReviewCell(const QString& layoutName, const QString& reuseIdentifier, QWidget* parent)
    : kxGridViewCell(reuseIdentifier, parent)
{
    // The cell layouts as loaded: the photo filling the cell, the buttons
    // along its bottom, all hidden but the photo.
    const bool tablet = layoutName == QLatin1String("CaptureReviewCell_iPad");
    // A square default layout used until applyLayout places the parts by orientation.
    const int side = tablet ? 200 : 150;
    resize(side, side);
    m_frame = makePart(this, QRect(0, 0, side, side));
    m_image = new FittedImageLabel(this);
    m_image->setGeometry(3, 3, side - 6, side - 6);
    m_image->setAlignment(Qt::AlignCenter);
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
    const int buttonHeight = tablet ? 44 : 47;
    // On tablet this gives delete at (100, 153, 97, 44) and retake at (3, 153, 97, 44).
    m_delete = makePart(this, QRect(side / 2, side - buttonHeight - 3, side / 2 - 3, buttonHeight));
    m_retake = makePart(this, QRect(3, side - buttonHeight - 3, side / 2 - 3, buttonHeight));
    // Needed for the black stylesheet background to be painted around a letterboxed photo.
    m_image->setAutoFillBackground(true);
    m_frame->hide();
    m_delete->hide();
    m_retake->hide();
    // A 1-px white border marks the unselected state; setButtonsShown drops it to 0 while
    // selected.
    setImageBorder(1);
}

QLabel* CaptureReviewCell::viewWithTag(int tag) const
{
    switch (tag) {
    case kSelectionFrame:
        return m_frame;
    case kImage:
        return m_image;
    case kDelete:
        return m_delete;
    case kRetake:
        return m_retake;
    default:
        return nullptr;
    }
}

void CaptureReviewCell::setImageBorder(int width)
{
    m_border = width;
    m_image->setStyleSheet(width > 0 ? QStringLiteral("border: %1px solid white; background: black;").arg(width)
                                     : QStringLiteral("background: black;"));
}

CaptureReviewCntrl::CaptureReviewCntrl(const QString& nibName, const std::string& projectName,
                                       const std::vector<int>& orientations, const std::vector<QImage>& images, bool tablet,
                                       QWidget* parent)
    : QWidget(parent)
    , m_BackToCamera(new QPushButton(QStringLiteral("Camera"), this))
    , m_FinishCapture(new QPushButton(QStringLiteral("Finish"), this))
    , titleLabel(new QLabel(this))
    , finishHint(new QLabel(QStringLiteral("Finish needs at least 4 photos"), this))
    , m_nibName(nibName)
    , m_projectName(projectName)
    , imageOrientationArray(orientations)
    , imageArray(images)
    , m_tablet(tablet)
    , m_grid(new platform::kxGridView(this))
{
    // The object name is the stylesheet selector, so the dark background applies to this widget
    // and not to its children.
    setObjectName(nibName);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral("QWidget#%1 { background: #1d2025; } QLabel { color: white; }").arg(nibName));
    QFont font = titleLabel->font();
    font.setPixelSize(m_tablet ? 24 : 18);
    font.setBold(true);
    titleLabel->setFont(font);
    titleLabel->setAlignment(Qt::AlignCenter);
    finishHint->setAlignment(Qt::AlignCenter);
    finishHint->setStyleSheet(QStringLiteral("color: #f0c060; font-size: %1px;").arg(m_tablet ? 16 : 12));
    connect(m_BackToCamera, &QPushButton::clicked, this, [this] { backToCamera(); });
    connect(m_FinishCapture, &QPushButton::clicked, this, [this] { finishCapture(); });
    m_grid->setDataSource(this);
    m_grid->setGridViewDelegate(this);
    m_grid->setStyleSheet(QStringLiteral("background: #1d2025;"));
    // A default device-sized window until a parent or layout resizes it.
    resize(m_tablet ? QSize(1024, 768) : QSize(320, 480));
    // Runs last, after the grid has its data source and delegate, since reloadData calls back into
    // them.
    viewDidLoad();
}

void CaptureReviewCntrl::viewDidLoad()
{
    if (m_tablet) {
        m_grid->setItemSpace(28);
        m_grid->setItemSize(QSize(200, 200));
    } else {
        m_grid->setItemSize(QSize(150, 150));
        m_grid->setItemSpace(6);
    }
    // The title and Finish state are set before the grid asks for cells.
    showCount(int(imageArray.size()));
    m_grid->reloadData();
}

void CaptureReviewCntrl::showCount(int count)
{
    titleLabel->setText(QString::asprintf(" %d Images", count));
    // A capture is finished from here only with at least four photos.
    const bool canFinish = count > 3;
    m_FinishCapture->setEnabled(canFinish);
    m_FinishCapture->setToolTip(canFinish ? QString() : finishHint->text());
    finishHint->setVisible(!canFinish);
    // The hint's visibility changes where the grid starts, so the parts are placed again.
    layOutParts();
}

void CaptureReviewCntrl::backToCamera()
{
    if (m_delegate) {
        m_delegate->captureReviewCntrlDidClose(*this);
    }
}

void CaptureReviewCntrl::finishCapture()
{
    if (m_delegate) {
        m_delegate->didFinishCapture(*this);
    }
}

int CaptureReviewCntrl::numberOfItemsInGridView(platform::kxGridView&) { return int(imageArray.size()); }

platform::kxGridViewCell* CaptureReviewCntrl::gridViewCellAtIndex(platform::kxGridView& grid, int index)
{
    auto* cell = static_cast<CaptureReviewCell*>(grid.dequeueReusableCellWithIdentifier(kReuseIdentifier));
    if (cell == nullptr) {
        // Built with the device's layout name only when no cell is waiting for reuse.
        cell = new CaptureReviewCell(
            m_tablet ? QStringLiteral("CaptureReviewCell_iPad") : QStringLiteral("CaptureReviewCell_iPhone"), kReuseIdentifier);
    }
    cell->setIndex(index);
    // An index outside the photo list sets no photo.
    if (index >= 0 && std::size_t(index) < imageArray.size()) {
        cell->photo()->setImage(imageArray[std::size_t(index)]);
    }
    // Both steps run on every dequeue, so a reused cell takes this photo's orientation and shows
    // buttons only if this index is the open one.
    applyLayout(*cell, index, false);
    setButtonsShown(*cell, index == m_HighlightedIndex);
    return cell;
}

void CaptureReviewCntrl::applyLayout(CaptureReviewCell& cell, int index, bool forReposition)
{
    // An index without an orientation, or a code outside 1..4, leaves the cell's parts where they
    // are.
    if (index < 0 || std::size_t(index) >= imageOrientationArray.size()) {
        return;
    }
    const int orientation = imageOrientationArray[std::size_t(index)];
    if (orientation < 1 || orientation > 4) {
        return; // left as the cell layout places it
    }
    const bool portrait = orientation <= 2;
    const int row
        = m_tablet ? (portrait ? kTabletPortrait : kTabletLandscape) : (portrait ? kHandsetPortrait : kHandsetLandscape);
    const CellFrames& frames = kCellFrames[row];
    const auto place = [&cell](int tag, const QRect& rect, const char* image) {
        QLabel* view = cell.viewWithTag(tag);
        view->setGeometry(rect);
        if (image != nullptr) {
            // The property keeps the picture's name on the label beside its pixmap.
            view->setPixmap(QPixmap::fromImage(captureImage(QString::fromLatin1(image))));
            view->setProperty("imageName", QString::fromLatin1(image));
        }
    };
    // The grid's own re-layout names the tablet's landscape buttons without the suffix.
    const bool plainNames = forReposition && row == kTabletLandscape;
    place(CaptureReviewCell::kSelectionFrame, frames.frame, frames.frameImage);
    place(CaptureReviewCell::kImage, frames.image, nullptr);
    place(CaptureReviewCell::kDelete, frames.deleteButton, plainNames ? "Landscape_Delete" : frames.deleteImage);
    place(CaptureReviewCell::kRetake, frames.retakeButton, plainNames ? "Landscape_Retake" : frames.retakeImage);
}

void CaptureReviewCntrl::setButtonsShown(CaptureReviewCell& cell, bool shown)
{
    cell.viewWithTag(CaptureReviewCell::kDelete)->setVisible(shown);
    cell.viewWithTag(CaptureReviewCell::kRetake)->setVisible(shown);
    cell.viewWithTag(CaptureReviewCell::kSelectionFrame)->setVisible(shown);
    // No photo border while selected, since the selection frame surrounds it.
    cell.setImageBorder(shown ? 0 : 1);
}

void CaptureReviewCntrl::repositionCellAtIndex(int index)
{
    if (CaptureReviewCell* cell = cellAtIndex(index)) {
        applyLayout(*cell, index, true);
    }
}

CaptureReviewCell* CaptureReviewCntrl::cellAtIndex(int index) const
{
    // Null when the grid has no cell for that index.
    return static_cast<CaptureReviewCell*>(m_grid->cellAtIndex(index));
}

void CaptureReviewCntrl::gridViewDidSelectcellAtIndex(platform::kxGridView&, int index, QPoint touch)
{
    CaptureReviewCell* cell = cellAtIndex(index);
    if (cell == nullptr) {
        return;
    }
    // Subtracting the cell's position turns the touch into the cell's own coordinates, assuming
    // touch is given in the same coordinates as that position.
    touchCell(index, touch - cell->pos());
}

void CaptureReviewCntrl::touchCell(int index, QPoint inCell)
{
    CaptureReviewCell* cell = cellAtIndex(index);
    if (cell == nullptr) {
        return;
    }
    const auto hits = [&](int tag) {
        const QLabel* view = cell->viewWithTag(tag);
        // Hidden buttons do not count, so a tap where a hidden button sits falls through to the
        // photo test.
        return view->isVisibleTo(cell) && view->geometry().contains(inCell);
    };
    if (hits(CaptureReviewCell::kDelete)) {
        m_HighlightedIndex = -1;
        // The count shown is the size less one, set before the delegate runs; reloadData then
        // rebuilds the cells from the live list. With 4 photos the title becomes " 3 Images" and
        // Finish turns off.
        showCount(int(imageArray.size()) - 1);
        if (m_delegate) {
            m_delegate->deleteButtonTappedInViewController(*this, index);
        }
        m_grid->reloadData();
        return;
    }
    // A retake tap continues below. The tablet portrait retake rect (25, 153, 75, 44) lies inside
    // the photo rect (25, 3, 150, 194), so the same tap then hides the cell's buttons.
    if (hits(CaptureReviewCell::kRetake)) {
        if (m_delegate) {
            m_delegate->retakeButtonTappedInViewController(*this, index);
        }
        // The delegate may have closed this screen; nothing below needs it open.
    }
    // Taps on the margin around the photo change nothing.
    if (!cell->viewWithTag(CaptureReviewCell::kImage)->geometry().contains(inCell)) {
        return;
    }
    // Only one cell shows its buttons at a time; the previous one is closed first.
    if (m_HighlightedIndex >= 0 && m_HighlightedIndex != index) {
        if (CaptureReviewCell* previous = cellAtIndex(m_HighlightedIndex)) {
            setButtonsShown(*previous, false);
        }
    }
    // The retake button's visibility stands for the cell's open state, so a tap toggles it.
    const bool show = !cell->viewWithTag(CaptureReviewCell::kRetake)->isVisibleTo(cell);
    setButtonsShown(*cell, show);
    m_HighlightedIndex = show ? index : -1;
}

void CaptureReviewCntrl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOutParts();
}

void CaptureReviewCntrl::layOutParts()
{
    // On a 1024-wide tablet, the title spans x 170 with width 1024 - 300 - 40 = 684.
    const int bar = m_tablet ? 64 : 48;
    const int buttonWidth = m_tablet ? 150 : 84;
    m_BackToCamera->setGeometry(10, 10, buttonWidth, bar - 20);
    m_FinishCapture->setGeometry(width() - buttonWidth - 10, 10, buttonWidth, bar - 20);
    titleLabel->setGeometry(buttonWidth + 20, 0, width() - 2 * buttonWidth - 40, bar);
    // isHidden, not isVisible, so the hint's height is counted even before the window is shown.
    // When hidden it takes 0 and the grid moves up.
    const int hint = !finishHint->isHidden() ? (m_tablet ? 28 : 22) : 0;
    finishHint->setGeometry(0, bar, width(), hint);
    m_grid->setGeometry(0, bar + hint, width(), height() - bar - hint);
}

} // namespace tamblin::capture
