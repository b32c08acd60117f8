#pragma once

#include "synth/SequenceOptions.h"

#include <array>
#include <vector>

namespace tamblin::bench {

// A hand-held capture at a given mean speed: an orbit around the synthetic
// object on the natural (noise) texture, with jitter, speed changes and
// motion blur, at the tracker's working size so that the frame is the
// working image itself.
synth::SequenceOptions handHeldSequence(double degreesPerFrame, int frames);

// The speeds of the sweep, in degrees of orbit per frame, and the frames
// each runs for: the same 30 degrees of orbit at every speed.
inline constexpr std::array<double, 4> kSweepSpeeds{0.5, 1.0, 2.0, 3.0};
int sweepFrames(double degreesPerFrame);

// The frames of a sequence that ought to be key frames: frame 0, then every
// frame whose mean parallax, over the scene points seen from the last key
// frame and from it, exceeds 7 degrees, measured on the true geometry.
std::vector<int> truthKeyFrames(const synth::SequenceOptions& options);

// What the tracker did with a sequence, and how the same features fared
// under OpenCV's Lucas-Kanade tracker with the same window, levels and
// iterations (KltRival).
struct SweepResult {
    double degreesPerFrame = 0.0;
    int frames = 0;
    // TS_OK_KEYFRAME answers, the first frame's included.
    int keyFrames = 0;
    int truthKeyFrames = 0;
    // Frames answered with a lost state.
    int lostFrames = 0;
    // Features handed from one frame to the next, and how many of them each
    // tracker placed within kSurvivalPixels of the true position (ours also
    // having to pass its acceptance check).
    int followed = 0;
    int oursSurvived = 0;
    int openCvSurvived = 0;

    double oursSurvival() const { return followed > 0 ? static_cast<double>(oursSurvived) / followed : 0.0; }
    double openCvSurvival() const { return followed > 0 ? static_cast<double>(openCvSurvived) / followed : 0.0; }
};

inline constexpr float kSurvivalPixels = 2.0f;

SweepResult runSweep(const synth::SequenceOptions& options, double degreesPerFrame);

// Similarities (1 + correlation) / 2 of the corners relocalisation weighs:
// corners detected `gap` frames apart that lie within its 9-pixel reach,
// sorted by whether they show the same scene point (within 1.5 pixels of
// where the earlier corner's point now projects) or another one.
struct SimilarityMeasurement {
    std::vector<float> same;
    std::vector<float> other;
};
SimilarityMeasurement measureRelocalisationSimilarity(const synth::SequenceOptions& options, int gap);

} // namespace tamblin::bench
