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
    const Vec3 half = (high - low) * 0.5f;
    target = centre;
    model = Mat4::translation(centre) * Mat4::rotation(-90, {1, 0, 0}) * Mat4::translation(-centre);
    // The horizontal half-angle is taken as the vertical one times the aspect.
    const float distance
        = half.z <= half.x ? half.x / std::tan(kHalfFieldRadians * m_aspect) : half.z / std::tan(kHalfFieldRadians);
    eye = {centre.x, centre.y, centre.z + distance + half.y};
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
