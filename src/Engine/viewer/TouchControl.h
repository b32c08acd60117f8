#pragma once

#include "Engine/viewer/RayPick.h"
#include "Engine/viewer/Trackball.h"
#include "Engine/viewer/ViewCamera.h"

#include <optional>
#include <vector>

namespace tamblin::engine {

// What one and two fingers do to the camera: a touch picks the pivot on
// the mesh, one finger turns the model as a trackball (and keeps spinning
// after it lifts), two fingers twist, pan and zoom.
class TouchControl {
public:
    // A twist of this many radians or more between two moves is a glitch of
    // the touch tracking (an angle wrapping past pi), not a gesture.
    static constexpr float kMaxTwist = 2.0f;

    // Every finger now on the view. More than two is not a gesture of ours.
    void touchesBegan(ViewCamera& camera, const RayPick& pick, const std::vector<ScreenPoint>& touches);
    void touchesMoved(ViewCamera& camera, const std::vector<ScreenPoint>& touches);
    // `remaining`: the fingers still down after this lift.
    void touchesEnded(size_t remaining);
    // One frame of the spin left by a one-finger drag; false once it has stopped.
    bool stepInertia(ViewCamera& camera);
    void stopInertia() { m_inertia.reset(); }
    bool spinning() const { return m_inertia.has_value(); }

private:
    struct Step {
        ScreenPoint from;
        ScreenPoint to;
    };

    void pickPivot(ViewCamera& camera, const RayPick& pick, ScreenPoint point);
    void turn(ViewCamera& camera, ScreenPoint from, ScreenPoint to);
    void twistPanZoom(ViewCamera& camera, const std::vector<ScreenPoint>& touches);

    std::vector<ScreenPoint> m_last;
    bool m_dragged = false;
    bool m_twoFingers = false;
    std::optional<Step> m_lastStep;
    std::optional<Step> m_inertia;
};

} // namespace tamblin::engine
