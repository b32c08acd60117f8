#include "platform/camera/FrameSources.h"

#include "platform/FileContents.h"

#include <QBuffer>
#include <QImage>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tamblin::platform::camera {

namespace {

std::optional<Attitude> attitudeFrom(const nlohmann::json& json)
{
    if (!json.is_object() || !json.contains("m11")) {
        return std::nullopt;
    }
    static constexpr const char* kNames[9] = {"m11", "m12", "m13", "m21", "m22", "m23", "m31", "m32", "m33"};
    Attitude attitude;
    for (int i = 0; i < 9; ++i) {
        attitude.m[static_cast<std::size_t>(i)] = json.value(kNames[i], 0.0);
    }
    attitude.yaw = json.value("yaw", 0.0);
    attitude.pitch = json.value("pitch", 0.0);
    attitude.roll = json.value("roll", 0.0);
    return attitude;
}

} // namespace

std::shared_ptr<SequenceSource> SequenceSource::open(const std::string& folder, std::string* error)
{
    auto fail = [error](const std::string& reason) -> std::shared_ptr<SequenceSource> {
        if (error != nullptr) {
            *error = reason;
        }
        return nullptr;
    };
    const nlohmann::json description
        = nlohmann::json::parse(readFileContents(folder + "/sequence.json").value_or(""), nullptr, false);
    if (description.is_discarded() || !description.is_object()) {
        return fail("no readable sequence.json in " + folder);
    }
    if (description.value("format", "") != "tamblin-capture-sequence" || description.value("version", 0) != 1) {
        return fail(folder + " is not a capture sequence of version 1");
    }
    auto source = std::make_shared<SequenceSource>();
    source->m_folder = folder;
    source->m_width = description.value("width", 0);
    source->m_height = description.value("height", 0);
    source->m_frameRate = description.value("frameRate", 30.0);
    if (source->m_width <= 0 || source->m_height <= 0 || source->m_frameRate <= 0) {
        return fail(folder + ": frame size and rate must be positive");
    }
    for (const nlohmann::json& frame : description.value("frames", nlohmann::json::array())) {
        const std::string image = frame.value("image", "");
        if (image.empty() || image.find('/') != std::string::npos) {
            return fail(folder + ": a frame names no image of the folder");
        }
        source->m_frames.push_back(
            FrameEntry{image, frame.value("time", 0.0), attitudeFrom(frame.value("attitude", nlohmann::json()))});
    }
    for (const nlohmann::json& still : description.value("stills", nlohmann::json::array())) {
        const std::string image = still.value("image", "");
        if (!image.empty() && image.find('/') == std::string::npos) {
            source->m_stills.push_back(StillEntry{image, still.value("time", 0.0)});
        }
    }
    return source;
}

std::optional<VideoFrame> SequenceSource::frame(std::size_t index)
{
    if (index >= m_frames.size()) {
        return std::nullopt;
    }
    const FrameEntry& entry = m_frames[index];
    const QImage image = QImage(QString::fromStdString(m_folder + "/" + entry.image))
                             .convertToFormat(QImage::Format_ARGB32) // B, G, R, A in memory
                             .scaled(m_width, m_height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (image.isNull()) {
        return std::nullopt;
    }
    VideoFrame frame;
    frame.width = image.width();
    frame.height = image.height();
    frame.bytesPerRow = frame.width * 4;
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
    const StillEntry* chosen = nullptr;
    for (const StillEntry& still : m_stills) {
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
    const auto index = static_cast<std::size_t>(std::max(0.0, std::floor(time * m_frameRate + 1e-9)));
    return m_frames[std::min(index, m_frames.size() - 1)].attitude;
}

void DrivenSource::push(VideoFrame frame)
{
    {
        std::lock_guard lock(m_mutex);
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
