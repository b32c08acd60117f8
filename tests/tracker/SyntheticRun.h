#pragma once

#include "synth/SequenceGenerator.h"

#include "tracker/GrayConversion.h"
#include "tracker/Tracker.h"

#include <cstdint>
#include <vector>

namespace tamblin::tracker::test {

// Working-image-sized synthetic sequences: at 640x360 the frame is the
// working image itself (scale 1), which keeps rendering cheap under the
// sanitizers.
inline synth::SequenceOptions workingSizeSequence(synth::PathKind path, int frames, double degrees)
{
    synth::SequenceOptions options;
    options.path = path;
    options.frames = frames;
    options.degrees = degrees;
    options.width = kWorkingWidth;
    options.height = kWorkingHeight;
    return options;
}

// Renders frames of a sequence and hands them to a tracker the way the
// capture controller does: grey conversion, then processFrame with the
// device rotation of the frame (or none).
class SyntheticFeed {
public:
    explicit SyntheticFeed(const synth::SequenceOptions& options)
        : m_generator(options)
        , m_bgra(static_cast<std::size_t>(options.width) * static_cast<std::size_t>(options.height) * 4)
        , m_grey(static_cast<std::size_t>(options.width) * static_cast<std::size_t>(options.height))
    {
    }

    const synth::SequenceGenerator& generator() const { return m_generator; }

    // Draws a frame; feeding it again costs no rendering.
    void render(int frame)
    {
        m_generator.render(frame, m_bgra.data());
        frameToGray(m_bgra.data(), m_grey.data(), width(), height());
        m_rendered = frame;
    }

    TrackerStatus feed(Tracker& tracker, int frame, bool grab = false, bool withRotation = true)
    {
        if (frame != m_rendered) {
            render(frame);
        }
        return feedRendered(tracker, withRotation ? m_generator.pose(frame).rotation : Mat3{}, grab);
    }

    // Feeds the frame drawn last with a rotation of the caller's.
    TrackerStatus feedRendered(Tracker& tracker, const Mat3& rotation, bool grab = false)
    {
        return tracker.processFrame(m_bgra.data(), m_grey.data(), width(), height(), rotation, grab);
    }

    int width() const { return m_generator.options().width; }
    int height() const { return m_generator.options().height; }

private:
    synth::SequenceGenerator m_generator;
    std::vector<std::uint8_t> m_bgra;
    std::vector<std::uint8_t> m_grey;
    int m_rendered = -1;
};

} // namespace tamblin::tracker::test
