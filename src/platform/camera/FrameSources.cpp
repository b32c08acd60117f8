/*
 * Two frame sources sit behind the same FrameSource interface. SequenceSource reads a folder's
 * sequence.json once in open(), loads each frame's image from disk only when it is asked for and
 * converts it to packed BGRA, and answers stills from recorded JPEGs or by encoding a frame.
 * DrivenSource keeps the frames a caller pushes under one mutex. Its frame() blocks on a condition
 * variable until the asked frame arrives, the source is closed or the wait runs out.
 */
#include "platform/camera/FrameSources.h"

#include "platform/FileContents.h"
#include "platform/camera/SequenceDescription.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tamblin::platform::camera {

std::shared_ptr<SequenceSource> SequenceSource::open(const std::string& folder, std::string* error)
{
    // A missing or unreadable description fails the whole open. No image is looked at yet, so a
    // folder with a valid description but broken images still opens.
    const std::optional<std::string> text = readFileContents(folder + "/sequence.json");
    if (!text) {
        if (error != nullptr) {
            *error = "no readable sequence.json in " + folder;
        }
        return nullptr;
    }
    std::string reason;
    std::optional<SequenceDescription> description = SequenceDescription::parse(*text, &reason);
    if (!description) {
        if (error != nullptr) {
            *error = folder + "/sequence.json: " + reason;
        }
        return nullptr;
    }
    auto source = std::make_shared<SequenceSource>();
    source->m_folder = folder;
    source->m_width = description->width;
    source->m_height = description->height;
    source->m_frameRate = description->frameRate;
    source->m_frames = std::move(description->frames);
    source->m_stills = std::move(description->stills);
    return source;
}

std::optional<VideoFrame> SequenceSource::frame(std::size_t index)
{
    if (index >= m_frames.size()) {
        return std::nullopt;
    }
    const SequenceDescription::Frame& entry = m_frames[index];
    // At the size the frame was recorded: a camera that changes its frame
    // size shows as such, never stretched back to the recording's size.
    const QImage image = QImage(QString::fromStdString(m_folder + "/" + entry.image))
                             .convertToFormat(QImage::Format_ARGB32); // B, G, R, A in memory
    if (image.isNull()) {
        return std::nullopt;
    }
    VideoFrame frame;
    frame.width = image.width();
    frame.height = image.height();
    frame.bytesPerRow = frame.width * 4;
    // Rows are copied one at a time through constScanLine, so the packed result does not depend on
    // the image's own row stride.
    frame.bgra.resize(static_cast<std::size_t>(frame.bytesPerRow) * static_cast<std::size_t>(frame.height));
    for (int y = 0; y < frame.height; ++y) {
        std::memcpy(frame.bgra.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(frame.bytesPerRow),
                    image.constScanLine(y), static_cast<std::size_t>(frame.bytesPerRow));
    }
    frame.time = entry.time;
    frame.index = index;
    frame.attitude = entry.attitude;
    return frame;
}

std::optional<std::string> SequenceSource::stillJpeg(double time)
{
    const SequenceDescription::Still* chosen = nullptr;
    // This keeps the last still, in list order, whose time is not after the asked time. The 1e-9
    // slack lets a time computed as 0.9999999999 still match a still stamped 1.0.
    for (const SequenceDescription::Still& still : m_stills) {
        if (still.time <= time + 1e-9) {
            chosen = &still;
        }
    }
    if (chosen != nullptr) {
        std::string bytes = readFileContents(m_folder + "/" + chosen->image).value_or("");
        if (!bytes.empty()) {
            return bytes;
        }
    }
    // With no matching or readable still, the frame of that moment is encoded instead, rounding to
    // the nearest frame. At 30 fps, time 1.02 gives 30.6, so frame 31, and the index is clamped to
    // the last frame.
    if (m_frames.empty()) {
        return std::nullopt;
    }
    const auto index = static_cast<std::size_t>(std::lround(std::max(0.0, time) * m_frameRate));
    const QImage image(QString::fromStdString(m_folder + "/" + m_frames[std::min(index, m_frames.size() - 1)].image));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "JPEG", 95)) {
        return std::nullopt;
    }
    return jpeg.toStdString();
}

std::optional<Attitude> SequenceSource::attitudeAt(double time) const
{
    if (m_frames.empty()) {
        return std::nullopt;
    }
    // Unlike stillJpeg, this floors, picking the frame on screen at that time. At 30 fps, 1.02
    // gives frame 30; negative times give frame 0 and late ones the last frame.
    const auto index = static_cast<std::size_t>(std::max(0.0, std::floor(time * m_frameRate + 1e-9)));
    return m_frames[std::min(index, m_frames.size() - 1)].attitude;
}

void DrivenSource::push(VideoFrame frame)
{
    {
        std::lock_guard lock(m_mutex);
        // The index is the push order and overwrites whatever the caller set, so frame(i) returns
        // the i-th pushed frame.
        frame.index = m_frames.size();
        m_frames.push_back(std::move(frame));
    }
    m_pushed.notify_all();
}

void DrivenSource::setStill(std::optional<std::string> jpeg)
{
    std::lock_guard lock(m_mutex);
    m_still = std::move(jpeg);
}

void DrivenSource::close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_pushed.notify_all();
}

std::optional<VideoFrame> DrivenSource::frame(std::size_t index)
{
    std::unique_lock lock(m_mutex);
    // The wait wakes on push or close. Both a timeout and a close before the frame came end in
    // nullopt below.
    m_pushed.wait_for(lock, m_wait, [this, index] { return m_closed || index < m_frames.size(); });
    if (index >= m_frames.size()) {
        return std::nullopt;
    }
    return m_frames[index];
}

std::optional<std::string> DrivenSource::stillJpeg(double)
{
    std::lock_guard lock(m_mutex);
    return m_still;
}

} // namespace tamblin::platform::camera
