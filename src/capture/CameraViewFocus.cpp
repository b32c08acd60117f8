// Focus and exposure by tapping, and the exposure box that marks the spot.
#include "capture/CameraView.h"

#include "capture/LiveView.h"
#include "platform/camera/CaptureSession.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>

namespace tamblin::capture {

namespace camera = platform::camera;

namespace {

// Copies x and y across unchanged; the geometry helpers and the capture manager use the same point
// of interest space.
camera::Point toCamera(PointF point) { return {point.x, point.y}; }

} // namespace

PointF CameraView::convertToPointOfInterestFromViewCoordinates(QPointF point) const
{
    // With several connections the last one's mirroring wins; with none the point is taken as
    // unmirrored.
    bool mirrored = false;
    for (const auto& connection : m_videoOutput->connections()) {
        mirrored = connection->isVideoMirrored();
    }
    // The clean aperture is the camera's picture; before the first frame, the
    // 1280 x 720 the capture asks for.
    const double cw = m_vW > 0 ? m_vW : 1280;
    const double ch = m_vH > 0 ? m_vH : 720;
    // The handset preview fills its view; the tablet's live view stretches.
    const VideoGravity gravity = m_env.tablet ? VideoGravity::Resize : VideoGravity::ResizeAspectFill;
    // The mapping depends on the view size, the gravity, the mirroring and the picture size, so a
    // tap lands on the same spot of the picture the user sees.
    return convertToPointOfInterest({point.x(), point.y()}, m_liveView->width(), m_liveView->height(), gravity, mirrored, cw, ch);
}

// Exposure follows focus only when the device supports a focus point; tapToExpose then checks
// exposure support on its own.
void CameraView::tapToAutoFocus(QPointF point)
{
    const auto& input = m_captureManager->videoInput();
    if (input && input->device()->isFocusPointOfInterestSupported()) {
        m_captureManager->autoFocusAtPoint(toCamera(convertToPointOfInterestFromViewCoordinates(point)));
        // The raw view point is passed because tapToExpose converts it itself; a converted point
        // here would be converted twice.
        tapToExpose(camera::Point{point.x(), point.y()});
    }
}

void CameraView::tapToExpose(camera::Point point)
{
    const auto& input = m_captureManager->videoInput();
    if (input && input->device()->isExposurePointOfInterestSupported()) {
        const QPointF at(point.x, point.y);
        m_captureManager->exposureAtPoint(toCamera(convertToPointOfInterestFromViewCoordinates(at)));
        drawExposeBoxAtPointOfInterest(at);
    }
}

void CameraView::tapToFocus(camera::Point point)
{
    const auto& input = m_captureManager->videoInput();
    if (input && input->device()->isFocusPointOfInterestSupported()) {
        m_captureManager->focusAtPoint(toCamera(convertToPointOfInterestFromViewCoordinates(QPointF(point.x, point.y))));
    }
}

// The tablet maps the tap with tabletExposurePoint over the live view's size instead of the
// gravity and mirroring conversion, and sets no focus.
void CameraView::tapToExposeIpad(QPointF point)
{
    const auto& input = m_captureManager->videoInput();
    if (input && input->device()->isExposurePointOfInterestSupported()) {
        m_captureManager->exposureAtPoint(
            toCamera(tabletExposurePoint({point.x(), point.y()}, m_liveView->width(), m_liveView->height())));
        drawExposeBoxAtPointOfInterest(point);
    }
}

// Both points go to the picture's centre before focus returns to continuous auto focus, and the
// box moves to the centre of the live view.
void CameraView::resetFocusAndExpose()
{
    m_captureManager->focusAtPoint({0.5, 0.5});
    m_captureManager->exposureAtPoint({0.5, 0.5});
    resetFocusAndExposeBox();
    m_captureManager->setFocusMode(camera::FocusMode::ContinuousAutoFocus);
}

void CameraView::resetFocusAndExposeBox() { drawExposeBoxAtPointOfInterest(m_liveView->geometry().center()); }

void CameraView::drawExposeBoxAtPointOfInterest(QPointF point)
{
    // Without exposure support the box neither moves nor flashes.
    if (!m_captureManager->hasExposure()) {
        return;
    }
    const int side = m_exposeBox->width();
    // Centres the box on the point: a 60-wide box at (200, 100) gets its top-left corner at (170,
    // 70).
    m_exposeBox->move(int(point.x()) - side / 2, int(point.y()) - side / 2);
    m_exposeBox->raise();
    // The QPointer reads null once an earlier animation has ended and deleted itself; stopping it
    // also deletes it because of DeleteWhenStopped.
    if (QPropertyAnimation* running = m_exposeAnimation.data()) {
        running->stop(); // a running one is replaced
    }
    auto* animation = new QPropertyAnimation(m_exposeOpacity, "opacity", m_exposeBox);
    animation->setObjectName(QStringLiteral("animateOpacity"));
    // 1 -> 0 over 0.3 s and back; the box then rests at opacity 0.
    animation->setDuration(600);
    animation->setKeyValueAt(0, 1.0);
    animation->setKeyValueAt(0.5, 0.0);
    animation->setKeyValueAt(1, 1.0);
    // The keyframes end at 1, so the handler drops the opacity to 0 once the run ends.
    QObject::connect(animation, &QPropertyAnimation::finished, m_exposeBox,
                     [effect = m_exposeOpacity] { effect->setOpacity(0); });
    m_exposeAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace tamblin::capture
