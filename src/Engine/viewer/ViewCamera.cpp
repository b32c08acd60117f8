#include "Engine/viewer/ViewCamera.h"

#include <algorithm>

namespace tamblin::engine {
namespace {

constexpr float kHalfFieldRadians = ViewCamera::kFieldOfView / 2 / kDegreesPerRadian;

} // namespace

void ViewCamera::setViewSize(int width, int height)
{
    m_width = std::max(1, width);
    m_height = std::max(1, height);
    m_aspect = float(m_width) / float(m_height);
}

Mat4 ViewCamera::projection() const
{
    const float top = kNear * std::tan(kHalfFieldRadians);
    const float right = top * m_aspect;
    return Mat4::frustum(-right, right, -top, top, kNear, kFar);
}

Mat4 ViewCamera::view() const
{
    const Vec3 forward = normalize(target - eye);
    // Looking straight up or down the y axis leaves y no use as "up".
    const bool alongY = std::abs(forward.y) > 0.999f;
    return Mat4::lookAt(eye, target, alongY ? Vec3{0, 0, -forward.y} : Vec3{0, 1, 0});
}

void ViewCamera::home(const BoundingBox& box)
{
    // An empty mesh keeps the box's start values, as the framing of nothing.
    const Vec3 low = box.empty ? Vec3{1e8f, 1e8f, 1e8f} : Vec3{box.min[0], box.min[1], box.min[2]};
    const Vec3 high = box.empty ? Vec3{-1e8f, -1e8f, -1e8f} : Vec3{box.max[0], box.max[1], box.max[2]};
    const Vec3 centre = (low + high) * 0.5f;
    target = centre;
    m_framedCentre = centre;
    model = Mat4::translation(centre) * Mat4::rotation(-90, {1, 0, 0}) * Mat4::translation(-centre);
    // Back far enough that every corner of the turned box lies inside the
    // frame with a margin all round: the nearest corners, not the middle,
    // decide, and the wider of the two fields is not a multiple of the other.
    const float tangentY = std::tan(kHalfFieldRadians) * kFramedFraction;
    const float tangentX = tangentY * m_aspect;
    float distance = 0;
    for (int corner = 0; corner < 8; ++corner) {
        const Vec3 p{corner & 1 ? high.x : low.x, corner & 2 ? high.y : low.y, corner & 4 ? high.z : low.z};
        const Vec3 offset = model.transformPoint(p) - centre;
        distance = std::max({distance, offset.z + std::abs(offset.x) / tangentX, offset.z + std::abs(offset.y) / tangentY});
    }
    eye = {centre.x, centre.y, centre.z + distance};
}

void ViewCamera::keepFramedCentreInView()
{
    // Where the framed centre sits in eye coordinates; pulled back to the
    // edge of the middle of the view along the view plane when it left it.
    const Vec3 centre = view().transformPoint(model.transformPoint(m_framedCentre));
    const float depth = -centre.z;
    if (depth <= kNear) {
        return;
    }
    const float tangent = std::tan(kHalfFieldRadians) * kCentreReach;
    const float reachX = depth * tangent * m_aspect;
    const float reachY = depth * tangent;
    const Vec3 shift{centre.x - std::clamp(centre.x, -reachX, reachX), centre.y - std::clamp(centre.y, -reachY, reachY), 0};
    if (shift.x == 0 && shift.y == 0) {
        return;
    }
    const Vec3 inWorld = eyeToWorld(shift);
    eye = eye + inWorld;
    target = target + inWorld;
}

void ViewCamera::rotateAboutTarget(const Mat4& rotation)
{
    model = Mat4::translation(target) * rotation * Mat4::translation(-target) * model;
}

void ViewCamera::rotateAboutTargetInModel(const Mat4& rotation)
{
    const Vec3 pivot = model.rigidInverse().transformPoint(target);
    model = model * Mat4::translation(pivot) * rotation * Mat4::translation(-pivot);
}

void ViewCamera::rotateAboutTargetInEye(float degrees, const Vec3& axisInEye)
{
    rotateAboutTarget(Mat4::rotation(degrees, eyeToWorld(axisInEye)));
}

Vec3 ViewCamera::unproject(ScreenPoint point, float depth) const
{
    const float ndcX = 2 * point.x / float(m_width) - 1;
    const float ndcY = 1 - 2 * point.y / float(m_height);
    const float tangent = std::tan(kHalfFieldRadians);
    return {ndcX * tangent * m_aspect * depth, ndcY * tangent * depth, -depth};
}

Ray ViewCamera::rayThrough(ScreenPoint point) const
{
    const Mat4 toModel = modelView().rigidInverse();
    return {toModel.transformPoint({0, 0, 0}), toModel.transformVector(unproject(point, 1))};
}

} // namespace tamblin::engine
