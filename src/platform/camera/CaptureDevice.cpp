/*
 * Implements a capture device whose settings change only while its configuration flag is set, and
 * a process-wide registry of devices with connect and disconnect observers. A device's changeable
 * state (connection, lock flag, stored failure, modes, points) is read and written under the
 * device's mutex, and the registry guards its list and observers with its own mutex. Callers lock
 * for configuration, call the setters, then unlock. Registry observers are copied under the lock
 * and called after it is released, on the calling thread.
 */
#include "platform/camera/CaptureDevice.h"

#include <algorithm>

namespace tamblin::platform::camera {

CaptureDevice::CaptureDevice(std::string uniqueID, MediaType mediaType, Position position, std::shared_ptr<FrameSource> source,
                             Capabilities capabilities)
    : m_uniqueID(std::move(uniqueID))
    , m_mediaType(mediaType)
    , m_position(position)
    , m_source(std::move(source))
    , m_capabilities(std::move(capabilities))
{
}

bool CaptureDevice::isConnected() const
{
    std::lock_guard lock(m_mutex);
    return m_connected;
}

void CaptureDevice::setConnected(bool connected)
{
    std::lock_guard lock(m_mutex);
    m_connected = connected;
}

bool CaptureDevice::lockForConfiguration(CameraError* error)
{
    std::lock_guard lock(m_mutex);
    // While a failure is stored, every lock attempt fails and copies that failure out, until
    // failNextLocks is called with none; m_locked is left as it was.
    if (m_lockFailure) {
        if (error != nullptr) {
            *error = *m_lockFailure;
        }
        return false;
    }
    m_locked = true;
    return true;
}

void CaptureDevice::unlockForConfiguration()
{
    std::lock_guard lock(m_mutex);
    m_locked = false;
}

void CaptureDevice::failNextLocks(std::optional<CameraError> error)
{
    std::lock_guard lock(m_mutex);
    m_lockFailure = std::move(error);
}

FocusMode CaptureDevice::focusMode() const
{
    std::lock_guard lock(m_mutex);
    return m_focusMode;
}

ExposureMode CaptureDevice::exposureMode() const
{
    std::lock_guard lock(m_mutex);
    return m_exposureMode;
}

Point CaptureDevice::focusPointOfInterest() const
{
    std::lock_guard lock(m_mutex);
    return m_focusPoint;
}

Point CaptureDevice::exposurePointOfInterest() const
{
    std::lock_guard lock(m_mutex);
    return m_exposurePoint;
}

namespace {
// The four setters share this body. The value is stored only when the configuration flag is set
// and the device supports it, so an unlocked or unsupported call leaves the field unchanged and
// answers false.
template <typename T> bool setLocked(std::mutex& mutex, bool locked, bool supported, T& field, T value)
{
    std::lock_guard lock(mutex);
    if (!locked || !supported) {
        return false;
    }
    field = value;
    return true;
}
} // namespace

bool CaptureDevice::setFocusMode(FocusMode mode)
{
    return setLocked(m_mutex, m_locked, isFocusModeSupported(mode), m_focusMode, mode);
}

bool CaptureDevice::setExposureMode(ExposureMode mode)
{
    return setLocked(m_mutex, m_locked, isExposureModeSupported(mode), m_exposureMode, mode);
}

bool CaptureDevice::setFocusPointOfInterest(Point point)
{
    return setLocked(m_mutex, m_locked, isFocusPointOfInterestSupported(), m_focusPoint, point);
}

bool CaptureDevice::setExposurePointOfInterest(Point point)
{
    return setLocked(m_mutex, m_locked, isExposurePointOfInterestSupported(), m_exposurePoint, point);
}

DeviceRegistry& DeviceRegistry::shared()
{
    static DeviceRegistry registry;
    return registry;
}

std::vector<std::shared_ptr<CaptureDevice>> DeviceRegistry::devicesWithMediaType(MediaType type) const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<CaptureDevice>> found;
    for (const auto& device : m_devices) {
        if (device->mediaType() == type) {
            found.push_back(device);
        }
    }
    return found;
}

void DeviceRegistry::connect(const std::shared_ptr<CaptureDevice>& device)
{
    std::vector<Observer> observers;
    {
        std::lock_guard lock(m_mutex);
        // A device already in the list is not added twice, but it is still marked connected and
        // the observers are still told.
        if (std::find(m_devices.begin(), m_devices.end(), device) == m_devices.end()) {
            m_devices.push_back(device);
        }
        for (const auto& [id, entry] : m_observers) {
            if (entry.first) {
                observers.push_back(entry.second);
            }
        }
    }
    // Observers run after the registry lock is released, so one can call back into the registry
    // without blocking on the non-recursive mutex.
    device->setConnected(true);
    for (const Observer& observer : observers) {
        observer(device);
    }
}

void DeviceRegistry::disconnect(const std::shared_ptr<CaptureDevice>& device)
{
    std::vector<Observer> observers;
    {
        std::lock_guard lock(m_mutex);
        // Removing a device that is not listed leaves the list unchanged, but the device is still
        // marked disconnected and the disconnected observers are still called.
        m_devices.erase(std::remove(m_devices.begin(), m_devices.end(), device), m_devices.end());
        for (const auto& [id, entry] : m_observers) {
            if (!entry.first) {
                observers.push_back(entry.second);
            }
        }
    }
    device->setConnected(false);
    for (const Observer& observer : observers) {
        observer(device);
    }
}

std::uint64_t DeviceRegistry::addObserver(bool connected, Observer observer)
{
    std::lock_guard lock(m_mutex);
    // Ids count up from 1, so removing an observer does not free its id for reuse.
    const std::uint64_t id = m_nextObserver++;
    m_observers.emplace(id, std::make_pair(connected, std::move(observer)));
    return id;
}

void DeviceRegistry::removeObserver(std::uint64_t id)
{
    std::lock_guard lock(m_mutex);
    m_observers.erase(id);
}

} // namespace tamblin::platform::camera
