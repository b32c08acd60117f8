#pragma once

#include "platform/RunLoop.h"

#include <functional>

namespace tamblin::capture {

// The volume keys as a shutter. The audio session is a stand-in that reports
// a fixed output volume; a key press arrives as a change of that volume.
// A change above the volume the screen appeared with runs upBlock, below it
// downBlock; either way listening pauses, the volume goes back to where it
// was and listening resumes after 0.1 s, so one press is one photo.
class VolumeShutter {
public:
    using Action = std::function<void()>;
    static constexpr float kStandInVolume = 0.5f;
    static constexpr float kKeyStep = 1.0f / 16;

    explicit VolumeShutter(platform::RunLoop& runLoop);
    ~VolumeShutter();
    VolumeShutter(const VolumeShutter&) = delete;
    VolumeShutter& operator=(const VolumeShutter&) = delete;

    void setActions(Action up, Action down);
    // Appearing: activates the audio session, remembers the volume, listens.
    void initializeVolumeButtonStealer();
    // Disappearing: both actions do nothing from now on.
    void disarm();
    void applicationWentAway();
    // Becoming active again (or re-entering the foreground).
    void applicationCameBack();

    // The hardware volume changed (a key was pressed).
    void volumeChanged(float volume);
    void volumeUp() { volumeChanged(m_volume + kKeyStep); }
    void volumeDown() { volumeChanged(m_volume - kKeyStep); }

    float outputVolume() const { return m_volume; }
    bool isListening() const { return m_listening; }
    float launchVolume = kStandInVolume;
    bool justEnteredForeground = false;
    Action upBlock;
    Action downBlock;

private:
    platform::RunLoop& m_runLoop;
    float m_volume = kStandInVolume;
    bool m_listening = false;
    platform::RunLoop::TimerId m_resume = 0;
};

} // namespace tamblin::capture
