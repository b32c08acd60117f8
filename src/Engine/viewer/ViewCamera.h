#pragma once

#include "Engine/Mesh.h"
#include "Engine/viewer/Matrix4.h"

namespace tamblin::engine {

// A point on the view in pixels, y growing downward as touches report it.
struct ScreenPoint {
    float x = 0;
    float y = 0;

    bool operator==(const ScreenPoint&) const = default;
};

struct Ray {
    Vec3 origin;
    Vec3 direction;
};

// The viewer's camera: an eye looking at a target (the pivot of every
// rotation) through a 45 degree perspective, and the model's own transform.
// World coordinates are those after the model transform.
class ViewCamera {
public:
    static constexpr float kFieldOfView = 45.0f;
    static constexpr float kNear = 0.01f;
    static constexpr float kFar = 1000.0f;

    Vec3 eye{0, 0, 1};
    Vec3 target{0, 0, 0};
    // Model to world: rotations about the pivot accumulate here.
    Mat4 model;

    void setViewSize(int width, int height);
    int width() const { return m_width; }
    int height() const { return m_height; }
    float aspect() const { return m_aspect; }

    Mat4 projection() const;
    Mat4 view() const;
    Mat4 modelView() const { return view() * model; }
    float targetDistance() const { return length(target - eye); }

    // The home view fills this share of the frame's height or width.
    static constexpr float kFramedFraction = 0.85f;
    // A turn leaves the framed box's centre within this share of the frame.
    static constexpr float kCentreReach = 0.5f;

    // Frames a bounding box: target at its centre, z turned up, the eye far
    // enough back along +z that the whole box lies inside the frame.
    void home(const BoundingBox& box);
    // Moves the eye and target sideways, as a pan, when the centre of the
    // box last framed has left the middle of the view: a turn about a
    // pivot at the model's edge swings the rest of it, and this keeps it in view.
    void keepFramedCentreInView();

    // Turns the model about the target by a rotation given in world axes.
    void rotateAboutTarget(const Mat4& rotation);
    // Turns the model about the target by a rotation given in the model's
    // own axes (the gyro increments, so that they add up).
    void rotateAboutTargetInModel(const Mat4& rotation);
    // The same with the axis given in eye coordinates.
    void rotateAboutTargetInEye(float degrees, const Vec3& axisInEye);

    // Where a view point lies at `depth` in front of the eye, in eye
    // coordinates.
    Vec3 unproject(ScreenPoint point, float depth) const;
    // The ray from the eye through a view point, in model coordinates.
    Ray rayThrough(ScreenPoint point) const;
    // Eye to world for directions.
    Vec3 eyeToWorld(const Vec3& v) const { return view().rotationPart().transposed().transformVector(v); }

private:
    Vec3 m_framedCentre{0, 0, 0}; // in model coordinates
    int m_width = 1;
    int m_height = 1;
    float m_aspect = 1;
};

} // namespace tamblin::engine
