/*
 * Turns hardware volume changes into shutter presses: volumeChanged compares each new volume with
 * launchVolume, runs upBlock or downBlock, puts the volume back and pauses listening until a 100
 * ms run-loop timer turns it on again. Listening starts only after initializeVolumeButtonStealer
 * or applicationCameBack.
 */
#include "capture/VolumeShutter.h"

namespace tamblin::capture {

VolumeShutter::VolumeShutter(platform::RunLoop& runLoop) : m_runLoop(runLoop) { }

// A pending resume timer captures this, so it is cancelled before the object goes.
VolumeShutter::~VolumeShutter()
{
    if (m_resume != 0) {
        m_runLoop.cancel(m_resume);
    }
}

void VolumeShutter::setActions(Action up, Action down)
{
    upBlock = std::move(up);
    downBlock = std::move(down);
}

void VolumeShutter::initializeVolumeButtonStealer()
{
    launchVolume = m_volume;
    m_listening = true;
}

void VolumeShutter::disarm()
{
    upBlock = [] {};
    downBlock = [] {};
}

void VolumeShutter::applicationWentAway() { m_listening = false; }

void VolumeShutter::applicationCameBack()
{
    if (justEnteredForeground) {
        justEnteredForeground = false;
    }
    launchVolume = m_volume;
    m_listening = true;
}

void VolumeShutter::volumeChanged(float volume)
{
    // While paused, or when the volume did not move from launchVolume, the change is only recorded
    // and no action runs.
    if (!m_listening || volume == launchVolume) {
        m_volume = volume;
        return;
    }
    const Action& action = volume > launchVolume ? upBlock : downBlock;
    m_listening = false;
    // Each press is measured from the same volume: with launchVolume 0.5, volumeUp reports 0.5625,
    // runs upBlock and m_volume returns to 0.5.
    m_volume = launchVolume;
    // A press during the pause replaces the pending timer, so only one resume is ever scheduled.
    if (m_resume != 0) {
        m_runLoop.cancel(m_resume);
    }
    m_resume = m_runLoop.schedule(std::chrono::milliseconds(100), false, [this] {
        m_resume = 0;
        m_listening = true;
    });
    // The action runs with listening already off, so volume changes it causes are only recorded.
    if (action) {
        action();
    }
}

} // namespace tamblin::capture
