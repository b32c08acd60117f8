/*
 * Keeps a track's observations as interleaved x, y floats in a pmr vector, so frame f's pair sits
 * at index 2 (f - firstFrame).
 */
#include "tracker/Track.h"

#include <cstddef>

namespace tamblin::tracker {

Track::Track(int first, float x, float y, std::array<float, 3> trackColour, std::pmr::memory_resource* memory)
    : firstFrame(first), observations(memory), colour(trackColour)
{
    observations.reserve(kInitialCapacity);
    append(x, y);
}

Point2 Track::observationAt(int frame) const
{
    // Example: firstFrame 10, frame 12 gives at = 4, floats 4 and 5; nothing checks the range.
    const auto at = 2 * static_cast<std::size_t>(frame - firstFrame);
    return {observations[at], observations[at + 1]};
}

void Track::append(float x, float y)
{
    if (observations.capacity() - observations.size() < 2) {
        observations.reserve(2 * observations.capacity());
    }
    observations.push_back(x);
    observations.push_back(y);
    observationCount += 2;
}

} // namespace tamblin::tracker
