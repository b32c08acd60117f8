#pragma once

#include "platform/camera/CameraTypes.h"

#include <functional>
#include <map>
#include <mutex>
#include <set>

namespace tamblin::platform::camera {

// A camera (or microphone) as the capture stack offers it: its position,
// what it supports, and settings that change only under its configuration
// lock.
class CaptureDevice {
public:
    struct Capabilities {
        std::set<FocusMode> focusModes{FocusMode::Locked, FocusMode::AutoFocus, FocusMode::ContinuousAutoFocus};
        std::set<ExposureMode> exposureModes{ExposureMode::Locked, ExposureMode::AutoExpose,
                                             ExposureMode::ContinuousAutoExposure};
        bool focusPointOfInterest = true;
        bool exposurePointOfInterest = true;
    };

    CaptureDevice(std::string uniqueID, MediaType mediaType, Position position, std::shared_ptr<FrameSource> source,
                  Capabilities capabilities);

    const std::string& uniqueID() const { return m_uniqueID; }
    MediaType mediaType() const { return m_mediaType; }
    Position position() const { return m_position; }
    const std::shared_ptr<FrameSource>& source() const { return m_source; }
    bool isConnected() const;
    void setConnected(bool connected);

    bool isFocusModeSupported(FocusMode mode) const { return m_capabilities.focusModes.count(mode) != 0; }
    bool isExposureModeSupported(ExposureMode mode) const { return m_capabilities.exposureModes.count(mode) != 0; }
    bool isFocusPointOfInterestSupported() const { return m_capabilities.focusPointOfInterest; }
    bool isExposurePointOfInterestSupported() const { return m_capabilities.exposurePointOfInterest; }

    // The lock every setter below needs. A test can make it fail.
    bool lockForConfiguration(CameraError* error);
    void unlockForConfiguration();
    void failNextLocks(std::optional<CameraError> error);

    FocusMode focusMode() const;
    ExposureMode exposureMode() const;
    Point focusPointOfInterest() const;
    Point exposurePointOfInterest() const;
    // Each answers false (and changes nothing) without the lock.
    bool setFocusMode(FocusMode mode);
    bool setExposureMode(ExposureMode mode);
    bool setFocusPointOfInterest(Point point);
    bool setExposurePointOfInterest(Point point);

private:
    std::string m_uniqueID;
    MediaType m_mediaType;
    Position m_position;
    std::shared_ptr<FrameSource> m_source;
    Capabilities m_capabilities;
    mutable std::mutex m_mutex;
    bool m_connected = true;
    bool m_locked = false;
    std::optional<CameraError> m_lockFailure;
    FocusMode m_focusMode = FocusMode::ContinuousAutoFocus;
    ExposureMode m_exposureMode = ExposureMode::ContinuousAutoExposure;
    Point m_focusPoint{0.5, 0.5};
    Point m_exposurePoint{0.5, 0.5};
};

// The devices of the machine, and the connected and disconnected
// notifications.
class DeviceRegistry {
public:
    using Observer = std::function<void(const std::shared_ptr<CaptureDevice>&)>;

    static DeviceRegistry& shared();

    std::vector<std::shared_ptr<CaptureDevice>> devicesWithMediaType(MediaType type) const;
    // Adds (or reconnects) a device and tells the connected observers.
    void connect(const std::shared_ptr<CaptureDevice>& device);
    // Marks it disconnected, removes it and tells the disconnected observers.
    void disconnect(const std::shared_ptr<CaptureDevice>& device);

    std::uint64_t addObserver(bool connected, Observer observer);
    void removeObserver(std::uint64_t id);

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<CaptureDevice>> m_devices;
    std::map<std::uint64_t, std::pair<bool, Observer>> m_observers;
    std::uint64_t m_nextObserver = 1;
};

} // namespace tamblin::platform::camera
