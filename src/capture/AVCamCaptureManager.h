#pragma once

#include "platform/RunLoop.h"
#include "platform/camera/CaptureSession.h"

#include <QImage>

#include <memory>
#include <string>

namespace tamblin::capture {

namespace camera = platform::camera;

class AVCamCaptureManager;

// What the capture manager tells its owner; every call is optional and made
// on the owner's run loop.
class AVCamCaptureManagerDelegate {
public:
    virtual ~AVCamCaptureManagerDelegate() = default;
    virtual void captureStillImageFinished(const QImage& /*image*/) { }
    virtual void captureStillImageFailedWithError(const camera::CameraError& /*error*/) { }
    virtual void captureManagerDidFailWithError(AVCamCaptureManager& /*manager*/, const camera::CameraError& /*error*/) { }
    virtual void acquiringDeviceLockFailedWithError(const camera::CameraError& /*error*/) { }
    virtual void deviceCountChanged() { }
};

// Owns the camera session: the back camera's input, a JPEG still output,
// the camera's focus and exposure, and stills scaled down and written to a
// file. Made, used and destroyed on the thread of the run loop it is given;
// destruction waits until every still asked for is written, and reports
// still on their way to the loop then go nowhere.
class AVCamCaptureManager {
public:
    explicit AVCamCaptureManager(platform::RunLoop& delegateLoop,
                                 camera::DeviceRegistry& devices = camera::DeviceRegistry::shared());
    ~AVCamCaptureManager();
    AVCamCaptureManager(const AVCamCaptureManager&) = delete;
    AVCamCaptureManager& operator=(const AVCamCaptureManager&) = delete;

    void setDelegate(AVCamCaptureManagerDelegate* delegate) { m_delegate = delegate; }

    bool setupSessionWithPreset(const std::string& preset, camera::CameraError* error);
    void setSessionPreset(const std::string& preset);
    std::string sessionPreset() const;
    // Asks for a still; the still output's thread writes it scaled by
    // 1/scale as JPEG 0.85 to the path, then the delegate hears of it on the
    // run loop.
    void captureStillImageSaveResized(const std::string& path, double scale);

    std::shared_ptr<camera::CaptureDevice> backFacingCamera() const;
    std::shared_ptr<camera::CaptureDevice> cameraWithPosition(camera::Position position) const;
    static std::shared_ptr<camera::CaptureConnection>
    connectionWithMediaType(camera::MediaType type, const std::vector<std::shared_ptr<camera::CaptureConnection>>& connections);

    bool hasExposure() const;
    void setFocusMode(camera::FocusMode mode);
    void focusAtPoint(camera::Point point);
    void autoFocusAtPoint(camera::Point point);
    void exposureAtPoint(camera::Point point);

    camera::CaptureSession* session() const { return m_session.get(); }
    const std::shared_ptr<camera::CaptureDeviceInput>& videoInput() const { return m_videoInput; }
    const std::shared_ptr<camera::StillImageOutput>& stillImageOutput() const { return m_stillImageOutput; }

    // The size a still of this size is written at: each side divided by the
    // scale and truncated.
    static QSize scaledStillSize(const QSize& still, double scale);

private:
    // Focus at the point; a failed lock goes to the given report.
    void focusAt(camera::Point point, bool reportAsManagerFailure);
    void reportLockFailure(const camera::CameraError& error);
    void deviceConnected();
    void deviceDisconnected();
    using DelegateCall = std::function<void(AVCamCaptureManagerDelegate&)>;
    using Report = std::function<void(DelegateCall)>;
    // Hands a call over to the run loop, where it runs with the delegate of
    // that moment, unless this manager or its delegate is gone by then.
    Report delegateReport();

    platform::RunLoop& m_delegateLoop;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    camera::DeviceRegistry& m_devices;
    AVCamCaptureManagerDelegate* m_delegate = nullptr;
    std::unique_ptr<camera::CaptureSession> m_session;
    std::shared_ptr<camera::CaptureDeviceInput> m_videoInput;
    std::shared_ptr<camera::CaptureDeviceInput> m_audioInput;
    std::shared_ptr<camera::StillImageOutput> m_stillImageOutput;
    std::uint64_t m_deviceConnectedObserver = 0;
    std::uint64_t m_deviceDisconnectedObserver = 0;
};

} // namespace tamblin::capture
