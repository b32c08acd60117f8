#pragma once

#include "platform/SerialQueue.h"
#include "platform/camera/CaptureDevice.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <thread>

namespace tamblin::platform {
class RunLoop;
}

namespace tamblin::platform::camera {

// A device feeding a session.
class CaptureDeviceInput {
public:
    // None (with the reason) when there is no device or it is disconnected.
    static std::shared_ptr<CaptureDeviceInput> create(const std::shared_ptr<CaptureDevice>& device, CameraError* error);

    const std::shared_ptr<CaptureDevice>& device() const { return m_device; }
    MediaType mediaType() const { return m_device->mediaType(); }

    explicit CaptureDeviceInput(std::shared_ptr<CaptureDevice> device) : m_device(std::move(device)) { }

private:
    std::shared_ptr<CaptureDevice> m_device;
};

// Joins an input's port to an output.
class CaptureConnection {
public:
    explicit CaptureConnection(MediaType portType) : m_portType(portType) { }

    // The media types of the input ports (one port per connection here).
    std::vector<MediaType> inputPortTypes() const { return {m_portType}; }
    bool isVideoOrientationSupported() const { return m_portType == MediaType::Video; }
    VideoOrientation videoOrientation() const { return m_orientation.load(); }
    void setVideoOrientation(VideoOrientation orientation) { m_orientation = orientation; }
    bool isVideoMirrored() const { return m_mirrored.load(); }
    void setVideoMirrored(bool mirrored) { m_mirrored = mirrored; }
    // Seconds per frame; 0 leaves the source's own rate.
    double videoMinFrameDuration() const { return m_minFrameDuration.load(); }
    void setVideoMinFrameDuration(double seconds) { m_minFrameDuration = seconds; }
    double videoMaxFrameDuration() const { return m_maxFrameDuration.load(); }
    void setVideoMaxFrameDuration(double seconds) { m_maxFrameDuration = seconds; }

private:
    MediaType m_portType;
    std::atomic<VideoOrientation> m_orientation{VideoOrientation::LandscapeRight};
    std::atomic<bool> m_mirrored{false};
    std::atomic<double> m_minFrameDuration{0};
    std::atomic<double> m_maxFrameDuration{0};
};

class CaptureSession;

class CaptureOutput {
public:
    virtual ~CaptureOutput() = default;
    std::vector<std::shared_ptr<CaptureConnection>> connections() const;

protected:
    friend class CaptureSession;
    mutable std::mutex m_outputMutex;
    std::vector<std::shared_ptr<CaptureConnection>> m_connections;
    CaptureSession* m_session = nullptr;
};

// Single JPEG stills on request.
class StillImageOutput final : public CaptureOutput {
public:
    using Completion = std::function<void(std::optional<std::string> jpeg, std::optional<CameraError> error)>;

    void setOutputSettings(std::map<std::string, std::string> settings) { m_settings = std::move(settings); }
    const std::map<std::string, std::string>& outputSettings() const { return m_settings; }
    // Asks for one still; the completion runs later on the output's own
    // thread, stills in the order asked.
    void captureStillImageAsynchronously(const std::shared_ptr<CaptureConnection>& connection, Completion completion);
    // Blocks until every still asked for so far has run its completion. The
    // output's destruction waits for them too. Not from a completion.
    void waitForStills() { m_stills.wait(); }

private:
    std::map<std::string, std::string> m_settings{{"codec", "jpeg"}};
    SerialQueue m_stills;
};

// Video frames (32-bit BGRA) to a receiver on a run loop.
class VideoDataOutput final : public CaptureOutput {
public:
    using Receiver = std::function<void(const VideoFrame& frame, CaptureConnection& connection)>;

    void setSampleBufferDelegate(Receiver receiver, RunLoop* queue);
    bool alwaysDiscardsLateVideoFrames() const { return m_discardLate; }
    void setAlwaysDiscardsLateVideoFrames(bool discard) { m_discardLate = discard; }

private:
    friend class CaptureSession;
    Receiver m_receiver;
    RunLoop* m_queue = nullptr;
    bool m_discardLate = true;
};

// Inputs, outputs and a preset; while running, the video input's frames go
// to every video-data output at the connection's frame duration.
class CaptureSession {
public:
    enum class Pace {
        RealTime, // one frame per frame duration of the clock
        AsFastAsTaken, // the next frame as soon as the receiver has taken the last
    };

    CaptureSession();
    ~CaptureSession();
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    const std::string& sessionPreset() const { return m_preset; }
    bool canSetSessionPreset(const std::string& preset) const;
    void setSessionPreset(const std::string& preset);

    void beginConfiguration();
    void commitConfiguration();

    bool canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const;
    void addInput(const std::shared_ptr<CaptureDeviceInput>& input);
    void removeInput(const std::shared_ptr<CaptureDeviceInput>& input);
    std::vector<std::shared_ptr<CaptureDeviceInput>> inputs() const;
    bool canAddOutput(const std::shared_ptr<CaptureOutput>& output) const;
    void addOutput(const std::shared_ptr<CaptureOutput>& output);
    void removeOutput(const std::shared_ptr<CaptureOutput>& output);

    void setPace(Pace pace) { m_pace = pace; }
    void startRunning();
    void stopRunning();
    bool isRunning() const { return m_running.load(); }
    // Time of the last delivered frame, in the source's seconds.
    double currentTime() const { return m_currentTime.load(); }
    // The frame source of the current video input, if any.
    std::shared_ptr<FrameSource> videoSource() const;

private:
    void deliver();
    void rebuildConnections();

    mutable std::mutex m_mutex;
    std::string m_preset = kPresetPhoto;
    int m_configurationDepth = 0;
    std::vector<std::shared_ptr<CaptureDeviceInput>> m_inputs;
    std::vector<std::shared_ptr<CaptureOutput>> m_outputs;
    Pace m_pace = Pace::RealTime;
    std::atomic<bool> m_running{false};
    std::atomic<double> m_currentTime{0};
    std::thread m_delivery;
    std::condition_variable m_stop;
};

} // namespace tamblin::platform::camera
