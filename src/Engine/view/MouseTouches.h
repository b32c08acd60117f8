#pragma once

#include "Engine/viewer/ViewCamera.h"

#include <optional>
#include <vector>

namespace tamblin::engine {

// Touches made from a mouse, for desktops without a touch screen:
// - left button: one finger at the pointer (trackball);
// - right button: two fingers, at the pointer and at its mirror image about
//   the view's centre, so circling the centre twists and moving toward or
//   away from it pinches;
// - middle button: two fingers 40 pixels apart moving with the pointer (pan);
// - wheel: a pinch about the centre, 10% per notch.
class MouseTouches {
public:
    enum class Button { Left, Right, Middle };

    MouseTouches(int width, int height) : m_width(width), m_height(height) { }

    std::vector<ScreenPoint> press(Button button, ScreenPoint at);
    // Nothing while no button is held.
    std::optional<std::vector<ScreenPoint>> move(ScreenPoint at) const;
    void release() { m_button.reset(); }
    // The two fingers before and after one wheel step (120 units a notch).
    std::pair<std::vector<ScreenPoint>, std::vector<ScreenPoint>> wheel(int angleDelta) const;

private:
    std::vector<ScreenPoint> fingers(ScreenPoint at) const;

    int m_width;
    int m_height;
    std::optional<Button> m_button;
};

} // namespace tamblin::engine
