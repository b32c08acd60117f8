/*
 * Turns mouse buttons and wheel steps into finger positions in view pixels: press records the held
 * button, move repeats that button's finger layout at the new pointer, and release clears the
 * button so later moves answer nothing.
 */
#include "Engine/view/MouseTouches.h"

#include <cmath>

namespace tamblin::engine {
namespace {

constexpr float kPanFingerGap = 20.0f;
constexpr float kWheelSpread = 100.0f;

} // namespace

std::vector<ScreenPoint> MouseTouches::press(Button button, ScreenPoint at)
{
    m_button = button;
    return fingers(at);
}

std::optional<std::vector<ScreenPoint>> MouseTouches::move(ScreenPoint at) const
{
    if (!m_button)
        return std::nullopt;
    return fingers(at);
}

std::vector<ScreenPoint> MouseTouches::fingers(ScreenPoint at) const
{
    switch (m_button.value_or(Button::Left)) {
    case Button::Left:
        return {at};
    case Button::Right:
        // Mirror about the centre: in a 480x320 view a pointer at (100, 50) puts the second finger
        // at (380, 270).
        return {at, {float(m_width) - at.x, float(m_height) - at.y}};
    case Button::Middle:
        return {{at.x - kPanFingerGap, at.y}, {at.x + kPanFingerGap, at.y}};
    }
    return {at};
}

std::pair<std::vector<ScreenPoint>, std::vector<ScreenPoint>> MouseTouches::wheel(int angleDelta) const
{
    const ScreenPoint centre{float(m_width) / 2, float(m_height) / 2};
    const auto pair = [&](float spread) {
        return std::vector<ScreenPoint>{{centre.x - spread / 2, centre.y}, {centre.x + spread / 2, centre.y}};
    };
    // The exponent counts notches: +120 gives 1.1, so the fingers spread from 100 to 110 pixels
    // apart, and -120 gives about 90.9.
    const float factor = std::pow(1.1f, float(angleDelta) / 120.0f);
    return {pair(kWheelSpread), pair(kWheelSpread * factor)};
}

} // namespace tamblin::engine
