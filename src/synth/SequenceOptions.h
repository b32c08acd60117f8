#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tamblin::synth {

// HandHeld: an orbit with the speed changes and shake of a hand.
enum class PathKind { Orbit, Slide, Rotate, Still, HandHeld };

// Cells: soft-edged cells of random shades (strong, regular corners);
// noise: a natural texture that never repeats.
enum class TextureKind { Cells, Noise };

// Room: a box in a room; object: a building on open ground, with its
// true surface written beside the frames (for reconstruction).
enum class SceneKind { Room, Object };

// Everything that shapes a synthetic capture sequence.
struct SequenceOptions {
    int frames = 60;
    int width = 1280;
    int height = 720;
    double frameRate = 30.0;
    PathKind path = PathKind::Orbit;
    // Orbit: degrees turned around the object; rotate: degrees panned.
    double degrees = 90.0;
    // Slide: world units moved to the right.
    double distance = 1.0;
    // Frames drawn as one flat grey (nothing to track).
    std::set<int> blankFrames;
    // Frames where a flat occluder hides the middle of the view.
    std::set<int> occludedFrames;
    // Standard deviation of the Gaussian grey-level noise added to each pixel.
    double noise = 0.0;
    TextureKind texture = TextureKind::Cells;
    SceneKind scene = SceneKind::Room;
    // Exposure as a share of the frame interval: the motion blur is as long
    // as the image moves in that time (0: sharp frames).
    double exposure = 0.0;
    std::uint32_t seed = 1;
    // No motion data: frames carry no attitude.
    bool withAttitude = true;
    bool withTruth = true;
};

// Reads "3,7,10-12" into {3, 7, 10, 11, 12}; nothing on malformed text.
std::optional<std::set<int>> parseFrameList(const std::string& text);

std::optional<PathKind> parsePathKind(const std::string& text);
std::optional<TextureKind> parseTextureKind(const std::string& text);
std::optional<SceneKind> parseSceneKind(const std::string& text);
const char* pathKindName(PathKind kind);

// Parses the command line (without the program name) into options and the
// output folder. On failure `error` (when given) says why.
bool parseCommandLine(const std::vector<std::string>& arguments, SequenceOptions& options, std::string& folder,
                      std::string* error);

} // namespace tamblin::synth
