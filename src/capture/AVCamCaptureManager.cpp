/*
 * Runs the back camera's capture session and its JPEG still output for an owner that listens
 * through a delegate. setupSessionWithPreset builds the session. Whenever the device registry
 * reports a camera joining or leaving, the session's input is rebuilt around the current back
 * camera. Focus and exposure changes go through the device's configuration lock, and a failed lock
 * is sent to the delegate. A still request's completion runs on the still output's thread, where
 * it decodes, scales, re-encodes and writes the picture, then hands the delegate call to the run
 * loop through delegateReport, guarded by a weak pointer to m_alive.
 */
#include "capture/AVCamCaptureManager.h"

#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/imaging/ImageUtil.h"

#include <QBuffer>
#include <QImageReader>

namespace tamblin::capture {

namespace {

// Applies the change under the device's configuration lock. A lock that
// cannot be had changes nothing and goes to the report.
template <typename Change, typename Report> void changeLocked(camera::CaptureDevice& device, Change change, Report report)
{
    // The error is read only when the lock fails; the change runs only after a successful lock,
    // and the unlock follows it directly.
    camera::CameraError error;
    if (!device.lockForConfiguration(&error)) {
        report(error);
        return;
    }
    change();
    device.unlockForConfiguration();
}

} // namespace

// The registry's first argument picks the event: true for a camera joining, false for one leaving;
// the tokens are kept so the destructor can remove both observers, whose lambdas hold this.
AVCamCaptureManager::AVCamCaptureManager(platform::RunLoop& delegateLoop, camera::DeviceRegistry& devices)
    : m_delegateLoop(delegateLoop), m_devices(devices)
{
    m_deviceConnectedObserver = m_devices.addObserver(true, [this](const auto&) { deviceConnected(); });
    m_deviceDisconnectedObserver = m_devices.addObserver(false, [this](const auto&) { deviceDisconnected(); });
}

AVCamCaptureManager::~AVCamCaptureManager()
{
    // Observers go first, so no connect or disconnect callback runs while the session is being
    // stopped and the manager torn down.
    m_devices.removeObserver(m_deviceConnectedObserver);
    m_devices.removeObserver(m_deviceDisconnectedObserver);
    if (m_session) {
        m_session->stopRunning();
    }
    // No still is left half written, and none reports to a delegate that
    // may go with this manager.
    if (m_stillImageOutput) {
        m_stillImageOutput->waitForStills();
    }
    // Dropping the only strong owner expires the weak pointers held by every report, so calls
    // still queued on the run loop find alive.lock() empty and skip the delegate.
    m_alive.reset();
}

AVCamCaptureManager::Report AVCamCaptureManager::delegateReport()
{
    // Made on the run loop's thread; the report may be called from any
    // thread and reads this manager only back there, once it knows the
    // manager is still alive.
    return [this, loop = &m_delegateLoop, alive = std::weak_ptr<bool>(m_alive)](DelegateCall call) {
        loop->post([this, alive, call = std::move(call)] {
            // The lock is checked when the posted task runs on the loop, not when the report was
            // called, which is what lets a report from the still thread outlive the manager
            // harmlessly.
            if (alive.lock() && m_delegate != nullptr) {
                call(*m_delegate);
            }
        });
    };
}

// Builds the input, the still output and a new session, replacing any earlier ones; the input and
// the preset go in one begin/commit pair. The still output is not added to the session here: an
// owner must add it, as CameraView::setUpCamera does. The return is true whatever became of the
// input, whose failure goes only through the error pointer to CaptureDeviceInput::create.
bool AVCamCaptureManager::setupSessionWithPreset(const std::string& preset, camera::CameraError* error)
{
    m_videoInput = camera::CaptureDeviceInput::create(backFacingCamera(), error);
    m_stillImageOutput = std::make_shared<camera::StillImageOutput>();
    m_stillImageOutput->setOutputSettings({{"codec", "jpeg"}});
    auto session = std::make_unique<camera::CaptureSession>();
    session->beginConfiguration();
    if (session->canAddInput(m_videoInput)) {
        session->addInput(m_videoInput);
    }
    session->setSessionPreset(preset);
    session->commitConfiguration();
    m_session = std::move(session);
    if (m_delegate != nullptr) {
        m_delegate->deviceCountChanged();
    }
    return true;
}

void AVCamCaptureManager::setSessionPreset(const std::string& preset)
{
    // A no-op when there is no session, when the preset is already current, or when the session
    // refuses it, so a call before setupSessionWithPreset changes nothing.
    if (m_session && preset != m_session->sessionPreset() && m_session->canSetSessionPreset(preset)) {
        m_session->beginConfiguration();
        m_session->setSessionPreset(preset);
        m_session->commitConfiguration();
    }
}

// An empty string means no session has been set up yet.
std::string AVCamCaptureManager::sessionPreset() const { return m_session ? m_session->sessionPreset() : std::string(); }

QSize AVCamCaptureManager::scaledStillSize(const QSize& still, double scale)
{
    // Example: a 3264×2448 still at scale 4 gives 816×612; at scale 2.5 the width 1305.6 truncates
    // to 1305.
    return QSize(static_cast<int>(still.width() / scale), static_cast<int>(still.height() / scale));
}

void AVCamCaptureManager::captureStillImageSaveResized(const std::string& path, double scale)
{
    // Without a still output, setup has not run; the request is dropped and the delegate hears
    // nothing.
    if (!m_stillImageOutput) {
        return;
    }
    auto connection = connectionWithMediaType(camera::MediaType::Video, m_stillImageOutput->connections());
    if (connection && connection->isVideoOrientationSupported()) {
        connection->setVideoOrientation(camera::VideoOrientation::LandscapeRight);
    }
    // The completion runs on the still output's thread.
    Report report = delegateReport();
    m_stillImageOutput->captureStillImageAsynchronously(
        connection, [path, scale, report](std::optional<std::string> jpeg, const std::optional<camera::CameraError>& error) {
            if (!jpeg) {
                // A missing picture without an error from the output still reaches the delegate as
                // a failure built here.
                const camera::CameraError failure = error.value_or(camera::CameraError{-1, "no picture"});
                report([failure](AVCamCaptureManagerDelegate& delegate) { delegate.captureStillImageFailedWithError(failure); });
                return;
            }
            QByteArray bytes = QByteArray::fromStdString(*jpeg);
            QBuffer buffer(&bytes);
            QImageReader reader(&buffer, "JPEG");
            reader.setAutoTransform(true); // honour the picture's own orientation
            const QImage picture = reader.read();
            // Bytes that do not decode report a failure, and no file is written.
            if (picture.isNull()) {
                report([](AVCamCaptureManagerDelegate& delegate) {
                    delegate.captureStillImageFailedWithError(camera::CameraError{-2, "the still is not a readable JPEG"});
                });
                return;
            }
            const QSize size = scaledStillSize(picture.size(), scale);
            const QImage scaled = platform::ImageUtil().allocResizeImage(picture, size.width(), size.height());
            const QByteArray encoded = platform::ImageUtil::jpegData(scaled, 0.85);
            std::string writeError;
            if (!platform::atomic_file::write(
                    path, std::string_view(encoded.constData(), static_cast<std::size_t>(encoded.size())), 0644, &writeError)) {
                // A failed write is only logged; the finished report below is sent either way,
                // carrying the scaled image.
                platform::log::error("still capture: " + writeError);
            }
            // The scaled image is captured by value into the delegate call, so it lives until the
            // call runs on the loop.
            report([scaled](AVCamCaptureManagerDelegate& delegate) { delegate.captureStillImageFinished(scaled); });
        });
}

std::shared_ptr<camera::CaptureDevice> AVCamCaptureManager::cameraWithPosition(camera::Position position) const
{
    // Returns the first video device at that position in the registry's order, or null when none
    // matches.
    for (const auto& device : m_devices.devicesWithMediaType(camera::MediaType::Video)) {
        if (device->position() == position) {
            return device;
        }
    }
    return nullptr;
}

std::shared_ptr<camera::CaptureDevice> AVCamCaptureManager::backFacingCamera() const
{
    return cameraWithPosition(camera::Position::Back);
}

std::shared_ptr<camera::CaptureConnection>
AVCamCaptureManager::connectionWithMediaType(camera::MediaType type,
                                             const std::vector<std::shared_ptr<camera::CaptureConnection>>& connections)
{
    // Returns the first connection with any input port of the type; null for an empty list or no
    // match.
    for (const auto& connection : connections) {
        for (const camera::MediaType port : connection->inputPortTypes()) {
            if (port == type) {
                return connection;
            }
        }
    }
    return nullptr;
}

bool AVCamCaptureManager::hasExposure() const
{
    const auto device = backFacingCamera();
    // False when there is no back camera; otherwise true if any one of the three exposure modes is
    // supported.
    return device
        && (device->isExposureModeSupported(camera::ExposureMode::Locked)
            || device->isExposureModeSupported(camera::ExposureMode::AutoExpose)
            || device->isExposureModeSupported(camera::ExposureMode::ContinuousAutoExposure));
}

void AVCamCaptureManager::setFocusMode(camera::FocusMode mode)
{
    const auto device = m_videoInput ? m_videoInput->device() : nullptr;
    // Acts on the current input's device, not a fresh backFacingCamera lookup; unsupported or
    // already-set modes return before taking the lock.
    if (!device || !device->isFocusModeSupported(mode) || device->focusMode() == mode) {
        return;
    }
    // Capturing by reference is enough because changeLocked calls the change before it returns.
    changeLocked(
        *device, [&] { device->setFocusMode(mode); }, [this](const camera::CameraError& error) { reportLockFailure(error); });
}

void AVCamCaptureManager::focusAt(camera::Point point, bool reportAsManagerFailure)
{
    const auto device = m_videoInput ? m_videoInput->device() : nullptr;
    if (!device || !device->isFocusPointOfInterestSupported() || !device->isFocusModeSupported(camera::FocusMode::AutoFocus)) {
        return;
    }
    changeLocked(
        *device,
        [&] {
            // The point of interest is set before the mode, both under one lock.
            device->setFocusPointOfInterest(point);
            device->setFocusMode(camera::FocusMode::AutoFocus);
        },
        [this, reportAsManagerFailure](const camera::CameraError& error) {
            // autoFocusAtPoint passes true and gets captureManagerDidFailWithError; focusAtPoint,
            // or a missing delegate, falls to reportLockFailure, which itself does nothing without
            // a delegate.
            if (reportAsManagerFailure && m_delegate != nullptr) {
                m_delegate->captureManagerDidFailWithError(*this, error);
            } else {
                reportLockFailure(error);
            }
        });
}

void AVCamCaptureManager::reportLockFailure(const camera::CameraError& error)
{
    if (m_delegate != nullptr) {
        m_delegate->acquiringDeviceLockFailedWithError(error);
    }
}

void AVCamCaptureManager::focusAtPoint(camera::Point point) { focusAt(point, false); }

void AVCamCaptureManager::autoFocusAtPoint(camera::Point point) { focusAt(point, true); }

void AVCamCaptureManager::exposureAtPoint(camera::Point point)
{
    const auto device = m_videoInput ? m_videoInput->device() : nullptr;
    // Needs both point-of-interest support and continuous auto exposure; otherwise nothing changes
    // and nothing is reported.
    if (!device || !device->isExposurePointOfInterestSupported()
        || !device->isExposureModeSupported(camera::ExposureMode::ContinuousAutoExposure)) {
        return;
    }
    changeLocked(
        *device,
        [&] {
            device->setExposurePointOfInterest(point);
            device->setExposureMode(camera::ExposureMode::ContinuousAutoExposure);
        },
        [this](const camera::CameraError& error) { reportLockFailure(error); });
}

void AVCamCaptureManager::deviceConnected()
{
    if (!m_session) {
        return;
    }
    // The new input comes from whatever backFacingCamera returns now. The old input is removed in
    // the same configuration before the new one is added. m_videoInput takes the new input even if
    // the session would not accept it.
    auto input = camera::CaptureDeviceInput::create(backFacingCamera(), nullptr);
    m_session->beginConfiguration();
    m_session->removeInput(m_videoInput);
    if (m_session->canAddInput(input)) {
        m_session->addInput(input);
    }
    m_session->commitConfiguration();
    m_videoInput = input;
    if (m_delegate != nullptr) {
        m_delegate->deviceCountChanged();
    }
    // A stopped session is started again after the input change.
    if (!m_session->isRunning()) {
        m_session->startRunning();
    }
}

void AVCamCaptureManager::deviceDisconnected()
{
    if (!m_session) {
        return;
    }
    m_session->beginConfiguration();
    // The input is removed only when its own device reports it is no longer connected, so losing
    // some other camera leaves the back camera in place.
    if (m_videoInput && !m_videoInput->device()->isConnected()) {
        m_session->removeInput(m_videoInput);
    }
    m_session->commitConfiguration();
    m_audioInput.reset();
    if (m_delegate != nullptr) {
        m_delegate->deviceCountChanged();
    }
    if (!m_session->isRunning()) {
        m_session->startRunning();
    }
}

} // namespace tamblin::capture
