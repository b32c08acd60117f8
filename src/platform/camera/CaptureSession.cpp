/*
 * Runs a capture session that links device inputs to outputs through per-output connections. While
 * running, it feeds frames from the first connected video input to every video data output on a
 * delivery thread. Configuration calls take the session mutex first and an output's mutex second,
 * then rebuild connections. stopRunning clears the running flag, wakes a paced wait and joins the
 * thread; the destructor does the same before detaching each output. Stills are taken on the
 * stills output's own queue from the current source at the session's current time.
 */
#include "platform/camera/CaptureSession.h"

#include "platform/RunLoop.h"

#include <algorithm>

namespace tamblin::platform::camera {

// Fails with code -11814 for a null or a disconnected device, with a message that tells which of
// the two; otherwise it wraps the device.
std::shared_ptr<CaptureDeviceInput> CaptureDeviceInput::create(const std::shared_ptr<CaptureDevice>& device, CameraError* error)
{
    if (!device || !device->isConnected()) {
        if (error != nullptr) {
            *error = CameraError{-11814, device ? "the device is not connected" : "no camera"};
        }
        return nullptr;
    }
    return std::make_shared<CaptureDeviceInput>(device);
}

std::vector<std::shared_ptr<CaptureConnection>> CaptureOutput::connections() const
{
    std::lock_guard lock(m_outputMutex);
    return m_connections;
}

void StillImageOutput::captureStillImageAsynchronously(const std::shared_ptr<CaptureConnection>& connection,
                                                       Completion completion)
{
    // The session is asked after the output's lock is released: the session
    // takes its own lock first and the output's second, and the opposite
    // order here could deadlock against addOutput. Sessions are made and
    // destroyed on the thread that asks for stills.
    CaptureSession* session = nullptr;
    {
        std::lock_guard lock(m_outputMutex);
        session = connection ? m_session : nullptr;
    }
    // With no connection or no session, source stays null, so the posted task still runs and
    // reports failure through the completion.
    std::shared_ptr<FrameSource> source = session != nullptr ? session->videoSource() : nullptr;
    const double time = session != nullptr ? session->currentTime() : 0;
    // The completion runs on the stills queue, not on the caller's thread, with either JPEG bytes
    // or error -11800.
    m_stills.post([source, time, completion = std::move(completion)] {
        std::optional<std::string> jpeg = source ? source->stillJpeg(time) : std::nullopt;
        if (jpeg) {
            completion(std::move(jpeg), std::nullopt);
        } else {
            completion(std::nullopt, CameraError{-11800, "the still could not be taken"});
        }
    });
}

void VideoDataOutput::setSampleBufferDelegate(Receiver receiver, RunLoop* queue)
{
    std::lock_guard lock(m_outputMutex);
    m_receiver = std::move(receiver);
    m_queue = queue;
}

CaptureSession::CaptureSession() = default;

CaptureSession::~CaptureSession()
{
    stopRunning();
    std::lock_guard lock(m_mutex);
    for (const auto& output : m_outputs) {
        std::lock_guard outputLock(output->m_outputMutex);
        output->m_session = nullptr;
    }
}

bool CaptureSession::canSetSessionPreset(const std::string& preset) const
{
    return preset == kPresetPhoto || preset == kPreset1280x720;
}

void CaptureSession::setSessionPreset(const std::string& preset)
{
    if (canSetSessionPreset(preset)) {
        std::lock_guard lock(m_mutex);
        m_preset = preset;
    }
}

void CaptureSession::beginConfiguration()
{
    std::lock_guard lock(m_mutex);
    ++m_configurationDepth;
}

void CaptureSession::commitConfiguration()
{
    std::lock_guard lock(m_mutex);
    // An unmatched commit does not take the depth below zero, and connections are rebuilt on every
    // commit whatever the depth.
    if (m_configurationDepth > 0) {
        --m_configurationDepth;
    }
    rebuildConnections();
}

bool CaptureSession::canAddInput(const std::shared_ptr<CaptureDeviceInput>& input) const
{
    if (!input) {
        return false;
    }
    std::lock_guard lock(m_mutex);
    // Allows only one input per media type; a second video input is refused while one is present.
    return std::none_of(m_inputs.begin(), m_inputs.end(),
                        [&input](const auto& existing) { return existing->mediaType() == input->mediaType(); });
}

void CaptureSession::addInput(const std::shared_ptr<CaptureDeviceInput>& input)
{
    if (!canAddInput(input)) {
        return;
    }
    std::lock_guard lock(m_mutex);
    m_inputs.push_back(input);
    rebuildConnections();
}

void CaptureSession::removeInput(const std::shared_ptr<CaptureDeviceInput>& input)
{
    std::lock_guard lock(m_mutex);
    m_inputs.erase(std::remove(m_inputs.begin(), m_inputs.end(), input), m_inputs.end());
    rebuildConnections();
}

std::vector<std::shared_ptr<CaptureDeviceInput>> CaptureSession::inputs() const
{
    std::lock_guard lock(m_mutex);
    return m_inputs;
}

bool CaptureSession::canAddOutput(const std::shared_ptr<CaptureOutput>& output) const
{
    if (!output) {
        return false;
    }
    std::lock_guard lock(m_mutex);
    return std::find(m_outputs.begin(), m_outputs.end(), output) == m_outputs.end();
}

void CaptureSession::addOutput(const std::shared_ptr<CaptureOutput>& output)
{
    if (!canAddOutput(output)) {
        return;
    }
    std::lock_guard lock(m_mutex);
    m_outputs.push_back(output);
    {
        std::lock_guard outputLock(output->m_outputMutex);
        // Sets the back-pointer that captureStillImageAsynchronously reads; removeOutput and the
        // destructor clear it.
        output->m_session = this;
    }
    rebuildConnections();
}

void CaptureSession::removeOutput(const std::shared_ptr<CaptureOutput>& output)
{
    std::lock_guard lock(m_mutex);
    m_outputs.erase(std::remove(m_outputs.begin(), m_outputs.end(), output), m_outputs.end());
    std::lock_guard outputLock(output->m_outputMutex);
    // Connections are not rebuilt here: the removed output's connections are dropped, and the
    // remaining outputs are untouched.
    output->m_session = nullptr;
    output->m_connections.clear();
}

// Every output gets one connection per input; existing connections keep
// their settings.
void CaptureSession::rebuildConnections()
{
    // Callers must hold m_mutex. Connections are matched to inputs by their first port's media
    // type. For example, with one video and one audio input, each output ends up with two
    // connections, and each one is reused if it was already present.
    for (const auto& output : m_outputs) {
        std::lock_guard outputLock(output->m_outputMutex);
        std::vector<std::shared_ptr<CaptureConnection>> connections;
        for (const auto& input : m_inputs) {
            auto existing = std::find_if(output->m_connections.begin(), output->m_connections.end(),
                                         [&input](const auto& c) { return c->inputPortTypes().front() == input->mediaType(); });
            connections.push_back(
                existing != output->m_connections.end() ? *existing : std::make_shared<CaptureConnection>(input->mediaType()));
        }
        output->m_connections = std::move(connections);
    }
}

std::shared_ptr<FrameSource> CaptureSession::videoSource() const
{
    std::lock_guard lock(m_mutex);
    for (const auto& input : m_inputs) {
        // The first connected video input wins; if the camera is disconnected, no source is
        // answered, and that ends delivery.
        if (input->mediaType() == MediaType::Video && input->device()->isConnected()) {
            return input->device()->source();
        }
    }
    return nullptr;
}

void CaptureSession::startRunning()
{
    if (m_running.exchange(true)) {
        return;
    }
    m_delivery = std::thread([this] { deliver(); });
}

void CaptureSession::stopRunning()
{
    {
        std::lock_guard lock(m_mutex);
        // The flag is cleared under the session mutex, so a paced wait in deliver, which checks it
        // under that mutex, cannot miss the notify.
        if (!m_running.exchange(false)) {
            return;
        }
    }
    m_stop.notify_all();
    if (m_delivery.joinable()) {
        m_delivery.join();
    }
}

void CaptureSession::deliver()
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    // Set while a posted frame waits to be taken; a stopped session's late
    // frames are dropped.
    struct Handoff {
        std::mutex mutex;
        std::condition_variable taken;
        int pending = 0;
        bool active = true;
    };
    auto handoff = std::make_shared<Handoff>();
    double elapsed = 0;
    // The source is fetched again on each pass, so removing or disconnecting the camera stops
    // delivery at the next frame.
    for (std::size_t index = 0; m_running.load(); ++index) {
        const std::shared_ptr<FrameSource> source = videoSource();
        std::optional<VideoFrame> frame = source ? source->frame(index) : std::nullopt;
        if (!frame) {
            break; // the source has ended
        }
        std::vector<std::shared_ptr<VideoDataOutput>> outputs;
        // Frame spacing comes from the source's rate, or 1/30 s when it reports none. A video
        // output's first connection can override it with its minimum frame duration, and the last
        // such output in the list wins.
        double duration = source->frameRate() > 0 ? 1.0 / source->frameRate() : 1.0 / 30;
        {
            std::lock_guard lock(m_mutex);
            for (const auto& output : m_outputs) {
                if (auto video = std::dynamic_pointer_cast<VideoDataOutput>(output)) {
                    outputs.push_back(video);
                    std::lock_guard outputLock(video->m_outputMutex);
                    if (!video->m_connections.empty() && video->m_connections.front()->videoMinFrameDuration() > 0) {
                        duration = video->m_connections.front()->videoMinFrameDuration();
                    }
                }
            }
        }
        // The first frame goes out at once; at 30 fps, frame 3 is due 3 × 1/30 = 0.1 s after
        // start.
        if (index > 0) {
            elapsed += duration;
        }
        if (m_pace == Pace::RealTime) {
            std::unique_lock lock(m_mutex);
            // Waits until the frame's due time, or until stopRunning clears the flag and notifies,
            // whichever comes first.
            m_stop.wait_until(lock, start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(elapsed)),
                              [this] { return !m_running.load(); });
            if (!m_running.load()) {
                break;
            }
        }
        m_currentTime = frame->time;
        auto shared = std::make_shared<const VideoFrame>(std::move(*frame));
        for (const auto& output : outputs) {
            VideoDataOutput::Receiver receiver;
            RunLoop* queue = nullptr;
            std::shared_ptr<CaptureConnection> connection;
            bool discardLate = true;
            {
                std::lock_guard outputLock(output->m_outputMutex);
                receiver = output->m_receiver;
                queue = output->m_queue;
                connection = output->m_connections.empty() ? nullptr : output->m_connections.front();
                discardLate = output->m_discardLate;
            }
            if (!receiver || queue == nullptr || !connection) {
                continue;
            }
            {
                std::lock_guard lock(handoff->mutex);
                // At real-time pace with discarding on, a frame is skipped for an output while any
                // posted frame is still untaken; the count is shared by all outputs of this run.
                if (handoff->pending > 0 && discardLate && m_pace == Pace::RealTime) {
                    continue; // the receiver is still busy with an earlier frame
                }
                ++handoff->pending;
            }
            queue->post([handoff, receiver, connection, shared] {
                {
                    std::lock_guard lock(handoff->mutex);
                    // Once delivery has ended, a frame still queued is dropped, but it is still
                    // counted down so that waiters wake.
                    if (!handoff->active) {
                        --handoff->pending;
                        handoff->taken.notify_all();
                        return;
                    }
                }
                receiver(*shared, *connection);
                std::lock_guard lock(handoff->mutex);
                --handoff->pending;
                handoff->taken.notify_all();
            });
            // At as-fast-as-taken pace, delivery waits for the receiver before the next output or
            // frame, rechecking the running flag every 20 ms so that stopRunning is not held up.
            if (m_pace == Pace::AsFastAsTaken) {
                std::unique_lock lock(handoff->mutex);
                while (handoff->pending > 0 && m_running.load()) {
                    handoff->taken.wait_for(lock, std::chrono::milliseconds(20));
                }
            }
        }
    }
    std::lock_guard lock(handoff->mutex);
    // Marks the handoff inactive, so frames still queued on run loops are dropped instead of
    // delivered after the session has stopped.
    handoff->active = false;
}

} // namespace tamblin::platform::camera
