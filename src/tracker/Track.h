#pragma once

#include "tracker/Linear3.h"
#include "tracker/TrackerTypes.h"

#include <array>
#include <cstdint>
#include <memory_resource>
#include <vector>

namespace tamblin::tracker {

// One physical point followed across consecutive frames. Observation k is
// the point's position in frame firstFrame + k; a track only ever grows by
// the frame right after its last one, so the frame of every observation
// follows from its place in the array.
struct Track {
    static constexpr int kInitialCapacity = 128;

    // Starts a track whose first observation, in `firstFrame`, is (x, y).
    // The observations are stored in `memory`: the tracker gives all its
    // tracks one arena, so that starting a track costs no heap allocation.
    Track(int firstFrame, float x, float y, std::array<float, 3> colour,
          std::pmr::memory_resource* memory = std::pmr::get_default_resource());

    // Floats used in `observations`, two per frame.
    std::int32_t observationCount = 0;
    std::int32_t firstFrame = 0;
    bool hasPoint = false;
    // Failed a reprojection test; never triangulated again.
    bool rejected = false;
    std::pmr::vector<float> observations;
    Vec3 point{};
    // Mean red, green, blue (0..255) around the corner where the track began.
    std::array<float, 3> colour{};

    int frameCount() const { return observationCount / 2; }
    int lastFrame() const { return firstFrame + frameCount() - 1; }
    // Observed in every frame from the first one up to and including f.
    bool continuousAt(int f) const { return f >= firstFrame && f - firstFrame < frameCount(); }
    // The observation in `frame`, which must lie within the track.
    Point2 observationAt(int frame) const;
    // Adds the observation of the frame after lastFrame(). The storage
    // doubles whenever fewer than two free floats remain.
    void append(float x, float y);
};

} // namespace tamblin::tracker
