#pragma once

#include "platform/qt/kxGridView.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <string>
#include <vector>

namespace tamblin::capture {

class CaptureReviewCntrl;

// The capture controller's side of the review: every decision is handed
// over; the review screen changes no file and no list itself.
class CaptureReviewCntrlDelegate {
public:
    virtual ~CaptureReviewCntrlDelegate() = default;
    virtual void captureReviewCntrlDidClose(CaptureReviewCntrl& review) = 0;
    virtual void didFinishCapture(CaptureReviewCntrl& review) = 0;
    virtual void deleteButtonTappedInViewController(CaptureReviewCntrl& review, int index) = 0;
    virtual void retakeButtonTappedInViewController(CaptureReviewCntrl& review, int index) = 0;
};

// A photo drawn at its own proportions in the middle of the view, whatever
// the view's shape: a cell's frame never stretches the picture.
class FittedImageLabel final : public QLabel {
public:
    using QLabel::QLabel;
    void setImage(QImage image);
    const QImage& image() const { return m_image; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refit();
    QImage m_image;
};

// One photo of the review grid: the selection frame (tag 110), the photo
// (111, white border), the delete (112) and retake (113) buttons.
class CaptureReviewCell final : public platform::kxGridViewCell {
public:
    enum Tag { kSelectionFrame = 110, kImage = 111, kDelete = 112, kRetake = 113 };

    // Built from the cell layout "CaptureReviewCell_iPad" or "CaptureReviewCell_iPhone".
    CaptureReviewCell(const QString& layoutName, const QString& reuseIdentifier, QWidget* parent = nullptr);
    QLabel* viewWithTag(int tag) const;
    FittedImageLabel* photo() const { return m_image; }
    void setImageBorder(int width);
    int imageBorder() const { return m_border; }
    int tag() const { return index(); }

private:
    QLabel* m_frame;
    FittedImageLabel* m_image;
    QLabel* m_delete;
    QLabel* m_retake;
    int m_border = 1;
};

// The modal grid of the current capture's photos: delete one, pick one to
// retake, go back to the camera or finish (with at least four photos).
class CaptureReviewCntrl final : public QWidget, public platform::kxGridViewDataSource, public platform::kxGridViewDelegate {
public:
    // `orientations` and `images` are the controller's own lists, read live:
    // deletions the controller makes show up here.
    CaptureReviewCntrl(const QString& nibName, const std::string& projectName, const std::vector<int>& orientations,
                       const std::vector<QImage>& images, bool tablet, QWidget* parent = nullptr);

    void setDelegate(CaptureReviewCntrlDelegate* delegate) { m_delegate = delegate; }
    const std::string& projectName() const { return m_projectName; }

    void backToCamera();
    void finishCapture();

    int numberOfItemsInGridView(platform::kxGridView& grid) override;
    platform::kxGridViewCell* gridViewCellAtIndex(platform::kxGridView& grid, int index) override;
    void gridViewDidSelectcellAtIndex(platform::kxGridView& grid, int index, QPoint touch) override;
    void repositionCellAtIndex(int index) override;
    // The same touch, in the cell's own coordinates (what a tap on cell i does).
    void touchCell(int index, QPoint inCell);

    int m_HighlightedIndex = -1;
    QPushButton* m_BackToCamera;
    QPushButton* m_FinishCapture;
    QLabel* titleLabel;
    // Says why Finish is disabled while it is.
    QLabel* finishHint;
    platform::kxGridView* gridView() const { return m_grid; }
    CaptureReviewCell* cellAtIndex(int index) const;

private:
    void viewDidLoad();
    void showCount(int count);
    // Frames and pictures of the cell for photo i's orientation.
    void applyLayout(CaptureReviewCell& cell, int index, bool forReposition);
    void setButtonsShown(CaptureReviewCell& cell, bool shown);
    void resizeEvent(QResizeEvent* event) override;
    void layOutParts();

    QString m_nibName;
    std::string m_projectName;
    const std::vector<int>& imageOrientationArray;
    const std::vector<QImage>& imageArray;
    bool m_tablet;
    CaptureReviewCntrlDelegate* m_delegate = nullptr;
    platform::kxGridView* m_grid;
};

} // namespace tamblin::capture
