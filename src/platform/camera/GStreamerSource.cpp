/*
 * Turns a video file, a V4L2 camera or a GStreamer test pattern into a FrameSource. Each opener
 * builds a pipeline ending in the shared converter-and-appsink tail; start() plays it and pulls
 * one sample to prove it delivers and to learn the size and rate. frame() serves that first frame,
 * then pulls new ones, renumbers and retimes them, keeps the latest full-resolution frames for
 * stillJpeg under the mutex and returns a copy fitted to the live size. Pull failures go once to
 * the failure handler, and stop() takes the pipeline to NULL.
 */
#include "platform/camera/GStreamerSource.h"

#include "platform/camera/GStreamerSupport.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>

namespace tamblin::platform::camera {

namespace {

// Everything after the source element: upright BGRA into an appsink that
// holds one frame. A file's decoder waits for the taker and never races
// ahead; a camera's older picture gives way to the newest.
std::string tail(bool live)
{
    // sync=false lets the sink take frames as soon as they are decoded instead of at their clock
    // time, so pacing is left to whoever calls frame().
    return std::string("videoconvert ! video/x-raw,format=BGRA ! videoflip video-direction=auto ! "
                       "appsink name=sink sync=false max-buffers=1 enable-last-sample=false caps=video/x-raw,format=BGRA drop=")
        + (live ? "true" : "false");
}

// How long a file may take to give its next frame, and a camera its next
// picture, before it counts as stopped.
constexpr double kFileFrameTimeout = 20;
constexpr double kLiveFrameTimeout = 3;
// Full-resolution frames kept for still requests that arrive after the
// frame they ask for.
constexpr std::size_t kRecentFrames = 3;

std::optional<VideoFrame> frameFromSample(GstSample* sample)
{
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    // Without caps the buffer's layout is unknown, so a sample lacking either gives no frame.
    if (caps == nullptr || buffer == nullptr || gst_video_info_from_caps(&info, caps) == FALSE) {
        return std::nullopt;
    }
    GstVideoFrame mapped;
    if (gst_video_frame_map(&mapped, &info, buffer, GST_MAP_READ) == FALSE) {
        return std::nullopt;
    }
    VideoFrame frame;
    frame.width = GST_VIDEO_FRAME_WIDTH(&mapped);
    frame.height = GST_VIDEO_FRAME_HEIGHT(&mapped);
    frame.bytesPerRow = frame.width * 4;
    const auto rowBytes = std::size_t(frame.bytesPerRow);
    // The mapped plane's stride can exceed width*4 because of row padding, so rows are copied one
    // by one into tightly packed rows.
    const auto stride = std::size_t(GST_VIDEO_FRAME_PLANE_STRIDE(&mapped, 0));
    const auto* pixels = static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&mapped, 0));
    frame.bgra.resize(rowBytes * std::size_t(frame.height));
    for (int y = 0; y < frame.height; ++y) {
        std::memcpy(frame.bgra.data() + rowBytes * std::size_t(y), pixels + stride * std::size_t(y), rowBytes);
    }
    gst_video_frame_unmap(&mapped);
    // A buffer without a presentation timestamp gets -1, which frame() later replaces with a time
    // derived from the frame index.
    frame.time = GST_BUFFER_PTS_IS_VALID(buffer) ? double(GST_BUFFER_PTS(buffer)) / double(GST_SECOND) : -1;
    return frame;
}

GstElement* tailBin(std::string* error)
{
    GError* failure = nullptr;
    // The bin is built with ghost pads (TRUE), so it exposes the converter's unlinked input as
    // "sink", which linkDecodedPad looks up.
    GstElement* bin = gst_parse_bin_from_description(tail(false).c_str(), TRUE, &failure);
    if (bin == nullptr && error != nullptr) {
        *error = std::string("the frame converter could not be made: ") + (failure != nullptr ? failure->message : "");
    }
    g_clear_error(&failure);
    return bin;
}

// uridecodebin's streams: the first video stream goes to the converter, any
// other stream (sound, a second video) to a sink that drops it, so that no
// unlinked stream stops the file.
void linkDecodedPad(GstElement* decoder, GstPad* pad, gpointer tail)
{
    // Before negotiation a new pad may have no current caps, so its possible caps are queried
    // instead.
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (caps == nullptr) {
        caps = gst_pad_query_caps(pad, nullptr);
    }
    const gchar* media
        = caps != nullptr && gst_caps_get_size(caps) > 0 ? gst_structure_get_name(gst_caps_get_structure(caps, 0)) : "";
    GstPad* videoInput = gst_element_get_static_pad(GST_ELEMENT(tail), "sink");
    // Only raw video can feed the converter, and only the first such stream, since an already
    // linked sink pad cannot take a second link.
    if (g_str_has_prefix(media, "video/x-raw") != FALSE && gst_pad_is_linked(videoInput) == FALSE) {
        gst_pad_link(pad, videoInput);
    } else {
        GstElement* drop = gst_element_factory_make("fakesink", nullptr);
        // async=FALSE keeps the fakesink from holding up the pipeline's change of state while it
        // waits to preroll.
        g_object_set(drop, "sync", FALSE, "async", FALSE, nullptr);
        GstElement* pipeline = GST_ELEMENT(gst_element_get_parent(decoder));
        gst_bin_add(GST_BIN(pipeline), drop);
        // An element added to a running pipeline stays in NULL until it is synced, and its pad
        // would refuse the data.
        gst_element_sync_state_with_parent(drop);
        GstPad* dropInput = gst_element_get_static_pad(drop, "sink");
        gst_pad_link(pad, dropInput);
        gst_object_unref(dropInput);
        gst_object_unref(pipeline);
    }
    gst_object_unref(videoInput);
    if (caps != nullptr) {
        gst_caps_unref(caps);
    }
}

std::string encodeJpeg(const VideoFrame& frame)
{
    // The QImage wraps the frame's bytes without copying; BGRA bytes in memory match Format_ARGB32
    // on a little-endian machine. Any failure gives an empty string.
    const QImage image(frame.bgra.data(), frame.width, frame.height, frame.bytesPerRow, QImage::Format_ARGB32);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "JPEG", 95)) {
        return {};
    }
    return jpeg.toStdString();
}

} // namespace

struct GStreamerSource::Pipeline {
    GstElement* pipeline = nullptr;
    GstElement* sink = nullptr;
    std::optional<VideoFrame> firstFrame; // pulled when starting, to prove the source delivers
    // The newest frame is at the back, with at most kRecentFrames kept. The frames are shared so
    // that a still request can encode one while frame() keeps pushing.
    std::deque<std::shared_ptr<const VideoFrame>> recent;

    ~Pipeline()
    {
        if (pipeline != nullptr) {
            // The pipeline is taken to NULL before the references drop, so its streaming threads
            // stop first. The sink reference came from gst_bin_get_by_name.
            gst_element_set_state(pipeline, GST_STATE_NULL);
        }
        if (sink != nullptr) {
            gst_object_unref(sink);
        }
        if (pipeline != nullptr) {
            gst_object_unref(pipeline);
        }
    }
};

// Scales the frame to fit inside width by height, keeping its aspect ratio, and centres it on
// black. A 1920x1080 frame fitted to 640x640 becomes 640x360, drawn 140 rows down. Time, index and
// attitude carry over, and a frame already at that size is returned as is.
VideoFrame fitFrame(const VideoFrame& full, int width, int height)
{
    if (full.width == width && full.height == height) {
        return full;
    }
    VideoFrame fitted;
    fitted.width = width;
    fitted.height = height;
    fitted.bytesPerRow = width * 4;
    fitted.bgra.assign(std::size_t(fitted.bytesPerRow) * std::size_t(height), 0);
    fitted.time = full.time;
    fitted.index = full.index;
    fitted.attitude = full.attitude;
    QImage target(fitted.bgra.data(), width, height, fitted.bytesPerRow, QImage::Format_ARGB32);
    target.fill(Qt::black);
    const QImage source(full.bgra.data(), full.width, full.height, full.bytesPerRow, QImage::Format_ARGB32);
    const QImage scaled = source.scaled(width, height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&target);
    painter.drawImage((width - scaled.width()) / 2, (height - scaled.height()) / 2, scaled);
    return fitted;
}

GStreamerSource::GStreamerSource(std::unique_ptr<Pipeline> pipeline, bool live, std::string name)
    : m_pipeline(std::move(pipeline)), m_live(live), m_name(std::move(name))
{
}

GStreamerSource::~GStreamerSource() = default;

std::shared_ptr<GStreamerSource> GStreamerSource::start(std::unique_ptr<Pipeline> pipeline, bool live, const std::string& name,
                                                        std::string* error)
{
    pipeline->sink = gst_bin_get_by_name(GST_BIN(pipeline->pipeline), "sink");
    std::string reason;
    // A file gets longer than a live source (30 versus 10) to reach PLAYING. A missing sink and a
    // failed state change end in the same kind of error.
    if (pipeline->sink == nullptr || !gst::waitForState(pipeline->pipeline, GST_STATE_PLAYING, live ? 10 : 30, &reason)) {
        if (error != nullptr) {
            *error = name + ": " + (reason.empty() ? "the pipeline has no frame output" : reason);
        }
        return nullptr;
    }
    const double timeout = live ? kLiveFrameTimeout : kFileFrameTimeout;
    // This first pull proves that frames flow and supplies the size. The frame is kept for the
    // first frame() call rather than thrown away.
    GstSample* sample = gst_app_sink_try_pull_sample(GST_APP_SINK(pipeline->sink), GstClockTime(timeout * double(GST_SECOND)));
    if (sample == nullptr) {
        if (error != nullptr) {
            *error = name + ": " + gst::takeError(pipeline->pipeline).value_or("it delivered no picture");
        }
        return nullptr;
    }
    pipeline->firstFrame = frameFromSample(sample);
    GstCaps* caps = gst_sample_get_caps(sample);
    GstVideoInfo info;
    const bool described = caps != nullptr && gst_video_info_from_caps(&info, caps) != FALSE;
    gst_sample_unref(sample);
    if (!pipeline->firstFrame) {
        if (error != nullptr) {
            *error = name + ": its first picture could not be read";
        }
        return nullptr;
    }
    std::shared_ptr<GStreamerSource> source(new GStreamerSource(std::move(pipeline), live, name));
    source->m_info.width = source->m_pipeline->firstFrame->width;
    source->m_info.height = source->m_pipeline->firstFrame->height;
    // Caps may carry 0 for an unknown or variable rate. The rate is taken only when both numerator
    // and denominator are positive; otherwise the member keeps its initial value.
    if (described && GST_VIDEO_INFO_FPS_N(&info) > 0 && GST_VIDEO_INFO_FPS_D(&info) > 0) {
        source->m_frameRate = double(GST_VIDEO_INFO_FPS_N(&info)) / double(GST_VIDEO_INFO_FPS_D(&info));
    }
    source->m_info.frameRate = source->m_frameRate;
    return source;
}

std::shared_ptr<GStreamerSource> GStreamerSource::openFile(const std::string& path, std::string* error)
{
    // The probe runs first, so a file that cannot be described fails before any pipeline is built.
    std::optional<VideoFileInfo> info = probeVideoFile(path, error);
    if (!info) {
        return nullptr;
    }
    auto pipeline = std::make_unique<Pipeline>();
    pipeline->pipeline = gst_pipeline_new("video-file");
    GstElement* decoder = gst_element_factory_make("uridecodebin", nullptr);
    std::string reason;
    GstElement* tail = tailBin(&reason);
    if (decoder == nullptr || tail == nullptr) {
        if (error != nullptr) {
            *error = path + ": " + (reason.empty() ? "GStreamer's decoder (uridecodebin) is not installed" : reason);
        }
        return nullptr;
    }
    // uridecodebin takes a URI, so the path is made absolute and converted to a file URI.
    gchar* uri = gst_filename_to_uri(std::filesystem::absolute(path).c_str(), nullptr);
    g_object_set(decoder, "uri", uri, nullptr);
    g_free(uri);
    gst_bin_add_many(GST_BIN(pipeline->pipeline), decoder, tail, nullptr);
    // Streams appear only once decoding starts, inside start(), and linkDecodedPad connects them
    // then. The tail bin is passed as the callback's data.
    g_signal_connect(decoder, "pad-added", G_CALLBACK(linkDecodedPad), tail);
    std::shared_ptr<GStreamerSource> source = start(std::move(pipeline), false, path, error);
    if (source) {
        const double rate = source->m_frameRate;
        // The probed info supplies the duration and the other fields, but the rate read from the
        // negotiated caps replaces the probed one.
        source->m_info = *info;
        source->m_info.frameRate = rate;
    }
    return source;
}

std::shared_ptr<GStreamerSource> GStreamerSource::openCamera(const std::string& devicePath, std::string* error)
{
    std::string reason;
    if (!gst::ensureStarted(&reason)) {
        if (error != nullptr) {
            *error = devicePath + ": " + reason;
        }
        return nullptr;
    }
    // decodebin takes what the camera gives: raw pictures or motion JPEG.
    GError* failure = nullptr;
    auto pipeline = std::make_unique<Pipeline>();
    // The description names no device; it is set on the element found by name before the pipeline
    // starts.
    pipeline->pipeline = gst_parse_launch((std::string("v4l2src name=camera ! decodebin ! ") + tail(true)).c_str(), &failure);
    if (pipeline->pipeline == nullptr) {
        if (error != nullptr) {
            *error
                = devicePath + ": the camera reader (v4l2src) could not be made: " + (failure != nullptr ? failure->message : "");
        }
        g_clear_error(&failure);
        return nullptr;
    }
    g_clear_error(&failure);
    GstElement* camera = gst_bin_get_by_name(GST_BIN(pipeline->pipeline), "camera");
    g_object_set(camera, "device", devicePath.c_str(), nullptr);
    gst_object_unref(camera);
    return start(std::move(pipeline), true, devicePath, error);
}

std::shared_ptr<GStreamerSource> GStreamerSource::openTestPattern(const TestPattern& pattern, std::string* error)
{
    std::string reason;
    if (!gst::ensureStarted(&reason)) {
        if (error != nullptr) {
            *error = "test pattern: " + reason;
        }
        return nullptr;
    }
    // num-buffers=-1 means no limit. A positive failAfterFrames ends the stream after that many
    // frames, which frame() treats as a live source stopping. A 640x480 pattern at 30 gives
    // video/x-raw,width=640,height=480,framerate=30/1.
    const std::string description = "videotestsrc is-live=true pattern=ball num-buffers="
        + std::to_string(pattern.failAfterFrames > 0 ? pattern.failAfterFrames : -1)
        + " ! video/x-raw,width=" + std::to_string(pattern.width) + ",height=" + std::to_string(pattern.height)
        + ",framerate=" + std::to_string(pattern.frameRate) + "/1 ! " + tail(true);
    GError* failure = nullptr;
    auto pipeline = std::make_unique<Pipeline>();
    pipeline->pipeline = gst_parse_launch(description.c_str(), &failure);
    if (pipeline->pipeline == nullptr) {
        if (error != nullptr) {
            *error = std::string("test pattern: ") + (failure != nullptr ? failure->message : "");
        }
        g_clear_error(&failure);
        return nullptr;
    }
    g_clear_error(&failure);
    return start(std::move(pipeline), true, "test pattern", error);
}

// The index is ignored: each call returns the next frame in the pipeline's order.
std::optional<VideoFrame> GStreamerSource::frame(std::size_t)
{
    if (m_stopped.load()) {
        return std::nullopt;
    }
    // The frame pulled in start() is served first, and only once. After that each call blocks in a
    // pull for up to 3 s for a live source or 20 s for a file.
    std::optional<VideoFrame> full = std::move(m_pipeline->firstFrame);
    m_pipeline->firstFrame.reset();
    if (!full) {
        const double timeout = m_live ? kLiveFrameTimeout : kFileFrameTimeout;
        GstSample* sample
            = gst_app_sink_try_pull_sample(GST_APP_SINK(m_pipeline->sink), GstClockTime(timeout * double(GST_SECOND)));
        if (sample != nullptr) {
            full = frameFromSample(sample);
            gst_sample_unref(sample);
        }
    }
    if (!full) {
        // stop() drives the pipeline to NULL, which makes a pending pull return empty; that is a
        // requested stop, not a failure.
        if (m_stopped.load()) {
            return std::nullopt;
        }
        // A file may end; a camera never does, so its end is a failure too.
        const bool ended = gst_app_sink_is_eos(GST_APP_SINK(m_pipeline->sink)) != FALSE;
        std::optional<std::string> reason = gst::takeError(m_pipeline->pipeline);
        // A damaged file often just ends early: its header promised more.
        const double expected = m_info.duration * m_frameRate;
        // An end of stream with no error still counts as a failure when it is clearly short. At 10
        // s and 30 fps, 300 frames are expected and the slack is max(2, 15) = 15, so ending after
        // fewer than 285 frames is reported as truncated.
        if (!reason && !m_live && ended && double(m_delivered) + std::max(2.0, 0.05 * expected) < expected) {
            reason = "it breaks off after " + std::to_string(m_delivered) + " of about " + std::to_string(std::lround(expected))
                + " frames (truncated or damaged)";
        }
        // A file that ends with enough frames returns nullopt quietly as its normal end. Every
        // other case goes through fail(), which keeps only the first reason.
        if (reason || m_live || !ended) {
            fail(reason.value_or(m_live ? "the camera stopped delivering pictures" : "no frame came for a while"));
        }
        return std::nullopt;
    }
    // Times are made relative to the first frame's timestamp, so with a first stamp of 5.0 s a
    // frame stamped 5.5 gets 0.5. std::min keeps an earlier stamp from wrapping the unsigned
    // difference. Without a timestamp the time is index over rate, so frame 45 at 30 fps is 1.5 s.
    const std::uint64_t stamp = full->time >= 0 ? std::uint64_t(full->time * double(GST_SECOND)) : 0;
    if (!m_firstTimestamp) {
        m_firstTimestamp = stamp;
    }
    full->index = m_delivered++;
    full->time = full->time >= 0 ? double(stamp - std::min(stamp, *m_firstTimestamp)) / double(GST_SECOND)
                                 : double(full->index) / m_frameRate;
    auto shared = std::make_shared<const VideoFrame>(std::move(*full));
    {
        // The deque is locked because stillJpeg reads it under the same mutex. Only the last three
        // full-resolution frames stay.
        std::lock_guard lock(m_mutex);
        m_pipeline->recent.push_back(shared);
        if (m_pipeline->recent.size() > kRecentFrames) {
            m_pipeline->recent.pop_front();
        }
    }
    if (shared->width == kLiveFrameWidth && shared->height == kLiveFrameHeight) {
        return *shared;
    }
    // The fitted frame keeps a pointer to the full-resolution original, so the unscaled pixels
    // stay reachable.
    VideoFrame live = fitFrame(*shared, kLiveFrameWidth, kLiveFrameHeight);
    live.fullResolution = shared;
    return live;
}

std::optional<std::string> GStreamerSource::stillJpeg(double time)
{
    std::shared_ptr<const VideoFrame> chosen;
    {
        std::lock_guard lock(m_mutex);
        // Picks the newest kept frame not after the asked time, falling back to the oldest when
        // all are later. With frames at 1.000, 1.033 and 1.067, time 1.04 gives 1.033 and time 0.5
        // gives 1.000.
        for (const auto& frame : m_pipeline->recent) {
            if (!chosen || frame->time <= time + 1e-6) {
                chosen = frame;
            }
        }
    }
    if (!chosen) {
        return std::nullopt;
    }
    // Encoding runs outside the lock on a shared pointer, so frame() can keep replacing the deque
    // meanwhile.
    std::string jpeg = encodeJpeg(*chosen);
    if (jpeg.empty()) {
        return std::nullopt;
    }
    return jpeg;
}

std::string GStreamerSource::failure() const
{
    std::lock_guard lock(m_mutex);
    return m_failure;
}

void GStreamerSource::setFailureHandler(std::function<void(const std::string&)> handler)
{
    std::lock_guard lock(m_mutex);
    m_failureHandler = std::move(handler);
}

void GStreamerSource::fail(const std::string& reason)
{
    std::function<void(const std::string&)> handler;
    {
        std::lock_guard lock(m_mutex);
        // Only the first failure is recorded and reported; later reasons are dropped.
        if (!m_failure.empty()) {
            return;
        }
        m_failure = reason;
        handler = m_failureHandler;
    }
    // The handler is called after the lock is released, so it may call failure() or
    // setFailureHandler() without deadlocking.
    if (handler) {
        handler(reason);
    }
}

void GStreamerSource::stop()
{
    // exchange makes every stop() call after the first do nothing.
    if (m_stopped.exchange(true)) {
        return;
    }
    gst_element_set_state(m_pipeline->pipeline, GST_STATE_NULL);
}

} // namespace tamblin::platform::camera
