#pragma once

// Small videos made by the tests with the ffmpeg program: frames written as
// PNG, encoded, and remuxed with a rotation tag where a phone would write one.

#include "platform/camera/CameraTypes.h"

#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tamblin::test {

// Runs "ffmpeg -v error -y ARGUMENTS"; false when it fails.
inline bool ffmpeg(const std::string& arguments)
{
    const std::string command = "ffmpeg -nostdin -v error -y " + arguments + " </dev/null";
    return std::system(command.c_str()) == 0;
}

inline QImage imageOfFrame(const platform::camera::VideoFrame& frame)
{
    return QImage(frame.bgra.data(), frame.width, frame.height, frame.bytesPerRow, QImage::Format_ARGB32).copy();
}

// Encodes the images as an H.264 MP4 at 30 fps, nearly lossless so that the
// decoded frames stay close to the originals; "" when ffmpeg fails.
inline std::string encodeVideo(const std::vector<QImage>& images, const std::string& folder, const std::string& name,
                               const std::string& extra = "")
{
    const std::string frames = folder + "/" + name + "_frames";
    std::filesystem::create_directories(frames);
    for (std::size_t i = 0; i < images.size(); ++i) {
        char file[64];
        std::snprintf(file, sizeof file, "/f%05zu.png", i);
        images[i].save(QString::fromStdString(frames + file));
    }
    const std::string path = folder + "/" + name;
    if (!ffmpeg("-framerate 30 -i " + frames + "/f%05d.png -c:v libx264 -preset veryfast -crf 8 -pix_fmt yuv420p " + extra + " "
                + path)) {
        return {};
    }
    std::filesystem::remove_all(frames);
    return path;
}

// The same streams with the container's display rotation set ("90": shown
// turned 90 degrees counter-clockwise), as phones tag portrait videos.
inline std::string withRotationTag(const std::string& path, int degrees)
{
    const std::string tagged = path + ".rotated.mp4";
    return ffmpeg("-i " + path + " -c copy -metadata:s:v:0 rotate=" + std::to_string(degrees) + " " + tagged) ? tagged : "";
}

} // namespace tamblin::test
