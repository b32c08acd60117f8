#pragma once

#include "platform/camera/CameraTypes.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tamblin::platform::camera {

// What a capture sequence's sequence.json says (docs/capture-sequence.md)
// that playback needs, read from text that may come from anywhere.
struct SequenceDescription {
    struct Frame {
        std::string image; // a file name inside the sequence folder
        double time = 0;
        std::optional<Attitude> attitude;
    };
    struct Still {
        std::string image;
        double time = 0;
    };

    // Sides larger than this are refused: a frame is held whole in memory.
    static constexpr int kMaxSide = 16384;
    static constexpr double kMaxFrameRate = 1000;

    int width = 0;
    int height = 0;
    double frameRate = 30;
    std::vector<Frame> frames;
    std::vector<Still> stills;

    // None, with the reason, unless the text is a version 1 description
    // whose every value has the type and range the format gives it.
    static std::optional<SequenceDescription> parse(std::string_view text, std::string* error);
};

} // namespace tamblin::platform::camera
