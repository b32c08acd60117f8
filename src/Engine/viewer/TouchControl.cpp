#include "Engine/viewer/TouchControl.h"

#include <algorithm>

namespace tamblin::engine {
namespace {

ScreenPoint midpoint(const std::vector<ScreenPoint>& touches)
{
    return {(touches[0].x + touches[1].x) / 2, (touches[0].y + touches[1].y) / 2};
}

float spread(const std::vector<ScreenPoint>& touches)
{
    return std::hypot(touches[1].x - touches[0].x, touches[1].y - touches[0].y);
}

float angleOf(const std::vector<ScreenPoint>& touches)
{
    return std::atan2(touches[1].y - touches[0].y, touches[1].x - touches[0].x);
}

// Moves `value` a fifth of the way to `goal`, landing on it once closer than
// a pixel: a flick dies away within about 30 frames, half a second.
float approach(float value, float goal)
{
    const float gap = goal - value;
    if (std::abs(gap) < 1)
        return goal;
    return value + gap * 0.2f;
}

} // namespace

void TouchControl::touchesBegan(ViewCamera& camera, const RayPick& pick, const std::vector<ScreenPoint>& touches)
{
    if (touches.empty() || touches.size() > 2)
        return;
    m_inertia.reset();
    m_lastStep.reset();
    m_dragged = false;
    m_twoFingers = touches.size() == 2;
    m_last = touches;
    pickPivot(camera, pick, m_twoFingers ? midpoint(touches) : touches[0]);
}

void TouchControl::pickPivot(ViewCamera& camera, const RayPick& pick, ScreenPoint point)
{
    if (const auto hit = pick.nearestPoint(camera.rayThrough(point)))
        camera.target = camera.model.transformPoint(*hit);
}

void TouchControl::touchesMoved(ViewCamera& camera, const std::vector<ScreenPoint>& touches)
{
    // A finger added or lifted mid-gesture: take the new set as the start.
    if (touches.empty() || touches.size() > 2 || touches.size() != m_last.size()) {
        m_last = touches;
        m_lastStep.reset();
        return;
    }
    if (touches.size() == 1) {
        turn(camera, m_last[0], touches[0]);
        m_lastStep = Step{m_last[0], touches[0]};
        m_dragged = true;
    } else {
        twistPanZoom(camera, touches);
        m_lastStep.reset();
        m_dragged = false;
    }
    m_last = touches;
}

void TouchControl::turn(ViewCamera& camera, ScreenPoint from, ScreenPoint to)
{
    const TrackballTurn t = trackballTurn(from, to, camera.width(), camera.height());
    if (length(t.axis) > 0) {
        camera.rotateAboutTargetInEye(t.degrees, t.axis);
        camera.keepFramedCentreInView();
    }
}

void TouchControl::twistPanZoom(ViewCamera& camera, const std::vector<ScreenPoint>& touches)
{
    // Twist about the line of sight. Screen angles grow clockwise (y is
    // down), which is a positive turn about the direction the eye looks in.
    float twist = angleOf(touches) - angleOf(m_last);
    if (std::abs(twist) >= kMaxTwist)
        twist = 0;
    if (twist != 0)
        camera.rotateAboutTarget(Mat4::rotation(twist * kDegreesPerRadian, camera.target - camera.eye));

    // Pan: the point under the fingers, at the target's distance, follows them.
    const float unprojectDepth = 1.0f;
    const Vec3 moved = camera.unproject(midpoint(touches), unprojectDepth) - camera.unproject(midpoint(m_last), unprojectDepth);
    const Vec3 shift = camera.eyeToWorld(moved) * (camera.targetDistance() / unprojectDepth);
    camera.eye = camera.eye - shift;
    camera.target = camera.target - shift;

    // Zoom: spreading the fingers brings the eye closer, never past the far plane's guard.
    const float previous = spread(m_last);
    const float current = spread(touches);
    if (previous <= 0 || current <= 0)
        return;
    const Vec3 toTarget = camera.target - camera.eye;
    const float distance = length(toTarget);
    if (distance <= 0)
        return;
    const float step = distance * (previous / current) - distance;
    const float guard = ViewCamera::kFar - (ViewCamera::kFar - ViewCamera::kNear) / 100;
    if (distance - step * (toTarget.z / distance) > guard)
        return;
    camera.eye = camera.eye - toTarget * (step / distance);
}

void TouchControl::touchesEnded(size_t remaining)
{
    if (remaining > 0)
        return;
    if (m_dragged && m_lastStep && !m_twoFingers)
        m_inertia = m_lastStep;
    m_lastStep.reset();
    m_dragged = false;
    m_last.clear();
}

bool TouchControl::stepInertia(ViewCamera& camera)
{
    if (!m_inertia)
        return false;
    Step& step = *m_inertia;
    turn(camera, step.from, step.to);
    step.from = {approach(step.from.x, step.to.x), approach(step.from.y, step.to.y)};
    if (step.from == step.to)
        m_inertia.reset();
    return true;
}

} // namespace tamblin::engine
