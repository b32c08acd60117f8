#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tamblin::platform::camera {

enum class MediaType { Video, Audio };
enum class Position : int { Unspecified = 0, Back = 1, Front = 2 };
enum class FocusMode : int { Locked = 0, AutoFocus = 1, ContinuousAutoFocus = 2 };
enum class ExposureMode : int { Locked = 0, AutoExpose = 1, ContinuousAutoExposure = 2 };
// Orientation codes of a video connection (and of still pictures).
enum class VideoOrientation : int { Portrait = 1, PortraitUpsideDown = 2, LandscapeRight = 3, LandscapeLeft = 4 };

// Session presets.
inline constexpr const char* kPresetPhoto = "Photo";
inline constexpr const char* kPreset1280x720 = "1280x720";

struct Point {
    double x = 0;
    double y = 0;
};

struct CameraError {
    CameraError() = default;
    CameraError(int errorCode, std::string what, std::string why = {})
        : code(errorCode), message(std::move(what)), failureReason(std::move(why))
    {
    }
    int code = 0;
    std::string message; // what failed
    std::string failureReason; // why, when known
};

// The motion sensor's attitude: rotation matrix m (row by row) and the same
// as yaw, pitch and roll in radians.
struct Attitude {
    std::array<double, 9> m{1, 0, 0, 0, 1, 0, 0, 0, 1};
    double yaw = 0;
    double pitch = 0;
    double roll = 0;
};

// One camera frame: 32-bit BGRA, rows bytesPerRow apart.
struct VideoFrame {
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;
    std::vector<std::uint8_t> bgra;
    double time = 0; // seconds since the first frame
    std::size_t index = 0;
    std::optional<Attitude> attitude;
    // The picture this frame was fitted from when the source delivers frames
    // at the tracker's size: photos are made from it. None when the frame is
    // the full picture.
    std::shared_ptr<const VideoFrame> fullResolution;
};

// Where a camera device's pictures come from: a recorded sequence, a test,
// a synthetic scene.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual double frameRate() const = 0;
    // None past the end of the source.
    virtual std::optional<VideoFrame> frame(std::size_t index) = 0;
    // JPEG bytes of a full-resolution still taken at the time, or none.
    virtual std::optional<std::string> stillJpeg(double time) = 0;
};

} // namespace tamblin::platform::camera
