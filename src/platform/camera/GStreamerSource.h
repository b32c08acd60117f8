#pragma once

#include "platform/camera/CameraTypes.h"

#include <atomic>
#include <functional>
#include <mutex>

namespace tamblin::platform::camera {

// The size the tracker works at: live frames are fitted into it (scaled,
// black bars where the aspect differs) so that portrait and small pictures
// feed the same analysis as a landscape 1280x720 camera.
inline constexpr int kLiveFrameWidth = 1280;
inline constexpr int kLiveFrameHeight = 720;

// What a video file holds, read before it is played.
struct VideoFileInfo {
    int width = 0; // upright, after the container's rotation
    int height = 0;
    double frameRate = 30;
    double duration = 0; // seconds; 0 when the container does not say
    std::string codec;
};

// Reads what a video file holds without playing it; none (with the reason)
// when it is empty, not a video, a still image, damaged, without a video
// track or in a format no installed decoder reads.
std::optional<VideoFileInfo> probeVideoFile(const std::string& path, std::string* error);

// A GStreamer element's rank (-1 when it is not installed). Decoders of rank
// 0 are never chosen: tests set it to make a decoder missing.
int elementRank(const std::string& element);
void setElementRank(const std::string& element, int rank);

// Frames from one GStreamer pipeline: a video file (decoded in order as fast
// as frames are taken, never in real time), a live camera (v4l2src) or a
// test pattern (videotestsrc). One frame is decoded at a time: the appsink
// holds at most one, so memory does not grow with the length of a video.
// Frames come upright (the container's rotation tag applied) and fitted to
// the live size; the full-resolution picture rides along for photos, and
// the latest one answers still requests.
class GStreamerSource final : public FrameSource {
public:
    struct TestPattern {
        int width = 1280;
        int height = 720;
        int frameRate = 30;
        // Frames before the pattern stops as an unplugged camera does; 0: never.
        int failAfterFrames = 0;
    };

    ~GStreamerSource() override;
    GStreamerSource(const GStreamerSource&) = delete;
    GStreamerSource& operator=(const GStreamerSource&) = delete;

    // None (with a reason naming the file) when the file is empty, not a
    // video, damaged, without a video track or in a format no installed
    // decoder reads.
    static std::shared_ptr<GStreamerSource> openFile(const std::string& path, std::string* error);
    // A V4L2 camera by device path ("/dev/video0"); none when it is busy,
    // refuses every format or delivers nothing.
    static std::shared_ptr<GStreamerSource> openCamera(const std::string& devicePath, std::string* error);
    static std::shared_ptr<GStreamerSource> openTestPattern(const TestPattern& pattern, std::string* error);

    double frameRate() const override { return m_frameRate; }
    // Frames come in the pipeline's order whatever the index asked; none at
    // the end of a file or once the source has failed (see failure()).
    std::optional<VideoFrame> frame(std::size_t index) override;
    // The latest full-resolution picture as JPEG.
    std::optional<std::string> stillJpeg(double time) override;

    const VideoFileInfo& info() const { return m_info; }
    // Why frames stopped before the end; empty after a clean end.
    std::string failure() const;
    // Called once, on the thread taking frames, when a live source stops
    // delivering (unplugged, taken by another program).
    void setFailureHandler(std::function<void(const std::string& reason)> handler);
    // Stops the pipeline; frame() answers none afterwards.
    void stop();

private:
    struct Pipeline;
    explicit GStreamerSource(std::unique_ptr<Pipeline> pipeline, bool live, std::string name);
    static std::shared_ptr<GStreamerSource> start(std::unique_ptr<Pipeline> pipeline, bool live, const std::string& name,
                                                  std::string* error);
    void fail(const std::string& reason);

    std::unique_ptr<Pipeline> m_pipeline;
    bool m_live;
    std::string m_name;
    VideoFileInfo m_info;
    double m_frameRate = 30;
    std::size_t m_delivered = 0;
    std::optional<std::uint64_t> m_firstTimestamp;
    mutable std::mutex m_mutex;
    std::shared_ptr<const VideoFrame> m_latestFull;
    std::string m_failure;
    std::function<void(const std::string&)> m_failureHandler;
    std::atomic<bool> m_stopped{false};
};

// The picture fitted into width x height: scaled with its aspect kept,
// centred on black. The same frame when it has that size already.
VideoFrame fitFrame(const VideoFrame& full, int width, int height);

} // namespace tamblin::platform::camera
