#pragma once

#include "Engine/viewer/Matrix4.h"
#include "platform/camera/CameraTypes.h"

#include <optional>

namespace tamblin::engine {

// The device attitude's rotation matrix as seen from the interface
// orientation (codes 1 to 4), in a 4x4 matrix; the identity for any other code.
Mat4 adaptAttitude(const platform::camera::Attitude& attitude, int orientation);

// Turns the model with the device: every frame the rotation since the last
// applied attitude becomes an increment for the model.
class GyroControl {
public:
    // Below this sum of yaw, pitch and roll changes a frame is sensor noise.
    static constexpr double kThreshold = 0.001;

    // The increment transpose(stored) x new for this frame's attitude, or
    // nothing when the attitude barely moved since the previous frame.
    std::optional<Mat4> increment(const platform::camera::Attitude& attitude, int orientation);
    // The next attitude becomes the reference.
    void requestReference() { m_bInitGyro = true; }
    // Back to the identity (the home view).
    void reset();
    bool awaitingReference() const { return m_bInitGyro; }
    const Mat4& stored() const { return m_nGyroInitMat; }

private:
    bool m_bInitGyro = true;
    Mat4 m_nGyroInitMat;
    std::optional<platform::camera::Attitude> m_previous;
};

} // namespace tamblin::engine
