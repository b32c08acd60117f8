#pragma once

#include "browser/ThumbStatus.h"

#include <QImage>
#include <QLabel>
#include <QPoint>
#include <QPointer>
#include <QProgressBar>
#include <QRect>
#include <QString>

#include <string>

class QTimer;

namespace tamblin::browser {

class ThumbImageView;

class ThumbImageViewDelegate {
public:
    virtual ~ThumbImageViewDelegate() = default;
    virtual void thumbImageViewWasTapped(ThumbImageView& thumb) = 0;
    virtual void thumbImageViewWasLongTapped(ThumbImageView& thumb) { (void)thumb; }
    virtual void thumbImageViewStartedTracking(ThumbImageView& thumb) { (void)thumb; }
    virtual void thumbImageViewMoved(ThumbImageView& thumb) { (void)thumb; }
    virtual void thumbImageViewStoppedTracking(ThumbImageView& thumb) { (void)thumb; }
};

// One project's thumbnail: its icon with the origin badge, the status
// overlay, the upload progress bar, the status label, the "Tap to Process"
// band and, in delete mode, the selection overlay. A tap is a press and
// release within 10 points; anything farther is a drag that springs back.
class ThumbImageView : public QWidget {
public:
    // side: the thumbnail's side s (120 tablets, 73 phones). A null icon
    // (undecodable file) leaves the thumbnail black.
    ThumbImageView(const QImage& icon, int side, bool tablet, QWidget* parent = nullptr);

    ThumbImageViewDelegate* delegate = nullptr;
    std::string projectName;
    std::string projectStatus = "uploading";
    bool m_bIsFromUser = false;
    QRect home;
    // The project's registry index + 1.
    int tag = 0;

    void UpdateStatus(const std::string& status, const std::string& progress, double fraction, const std::string& lastText,
                      bool busy);
    void UpdateProgress(double fraction);
    void SupressProgress();
    void SetIsFromUser(bool fromUser);
    void SetEditState(bool editing);
    void ToggleHightlight();
    bool IsEditing() const { return m_editing; }
    bool IsSelected() const { return !m_highlightView->isHidden(); }
    bool isDragging() const { return m_dragging; }
    void goHome();
    void moveByOffset(const QPoint& offset);
    void longTap();

    // What is shown, for the screen's own checks and tests.
    QString statusText() const { return m_statusLabel->text(); }
    bool statusLabelVisible() const { return !m_statusLabel->isHidden(); }
    bool progressVisible() const { return !m_progressView->isHidden(); }
    int progressValue() const { return m_progressView->value(); }
    bool tapBandVisible() const { return !m_tapToProcessView->isHidden(); }
    const QLabel* tapBandLabel() const { return m_tapToProcessLabel; }
    // A name along the bottom edge (the samples', which carry no status
    // there); empty: none.
    void setTitle(const QString& title);
    QString title() const { return m_titleLabel ? m_titleLabel->text() : QString(); }
    QString overlayImage() const { return m_overlayName; }

    // Image names of the overlays.
    static inline const QString m_strPicUploading = QStringLiteral("frame_overlay_uploading_iphone.png");
    static inline const QString m_strPicCompleted = QStringLiteral("frame_overlay_complete_iphone.png");
    static inline const QString m_strPicDelete = QStringLiteral("frame_overlay_delete_iphone.png");
    static inline const QString m_strPicProcessing = QStringLiteral("frame_overlay_processing_iphone.png");
    static inline const QString m_strPicFailed = QStringLiteral("frame_overlay_failure_iphone.png");
    static inline const QString m_strPicDownloaded = QStringLiteral("frame_overlay_downloaded_iphone.png");
    static inline const QString m_strPicUserCreation = QStringLiteral("frame_overlay_iPad_UserCreated.png");
    static inline const QString m_strPicMyNookCreation = QStringLiteral("frame_overlay_iPad_NonUserCreated.png");

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* imageLayer(const QString& imageName);
    void setOverlay(const QString& imageName);

    int m_side;
    QImage m_icon;
    QLabel* m_overlayViewUSerCreated;
    QLabel* m_overlayView;
    QProgressBar* m_progressView;
    QLabel* m_statusLabel;
    QLabel* m_tapToProcessView;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_tapToProcessLabel;
    QLabel* m_highlightView;
    QString m_overlayName;
    QPoint m_touchLocation;
    bool m_tracking = false;
    bool m_dragging = false;
    bool m_editing = false;
    QTimer* m_longPress;
    bool m_longPressed = false;
};

} // namespace tamblin::browser
