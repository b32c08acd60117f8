#include "tracker/ParallaxStatistics.h"

#include "tracker/CameraGeometry.h"

#include <algorithm>
#include <cmath>

namespace tamblin::tracker {

namespace {
// Rays closer than this are taken as the same ray: below it acos is lost in
// float rounding.
constexpr float kSameRay = 0.9999999f;
constexpr float kGreenParallax = 5.0f;
} // namespace

std::optional<float> pairParallax(const CameraIntrinsics& k, const Mat3& referenceRotation, const Mat3& rotation, Point2 atKey,
                                  Point2 now)
{
    const Vec3 ray1 = normalised(pixelRay(k, referenceRotation, atKey.x, atKey.y));
    const Vec3 ray2 = normalised(pixelRay(k, rotation, now.x, now.y));
    // A missing rotation (all zeros) gives zero rays: their dot product of
    // 0 would read as 90 degrees and make a key frame of every frame.
    if (dot(ray1, ray1) == 0.0f || dot(ray2, ray2) == 0.0f) {
        return std::nullopt;
    }
    const float c = dot(ray1, ray2);
    if (!(c < kSameRay)) {
        return std::nullopt;
    }
    return std::acos(std::max(c, -1.0f)) * 180.0f / 3.1415927f;
}

std::optional<float> parallaxStatistics(const CameraIntrinsics& k, const ParallaxFrame& frame, std::span<Feature> features,
                                        std::span<const Track> tracks)
{
    double sum = 0.0;
    int count = 0;
    for (Feature& feature : features) {
        if (feature.trackId < 0) {
            continue;
        }
        const Track& track = tracks[static_cast<std::size_t>(feature.trackId)];
        if (track.firstFrame > frame.lastKeyFrame || !track.continuousAt(frame.frame)) {
            continue;
        }
        const auto degrees = pairParallax(k, frame.referenceRotation, frame.rotation, track.observationAt(frame.lastKeyFrame),
                                          {feature.x, feature.y});
        if (!degrees) {
            continue;
        }
        feature.colour = *degrees > kGreenParallax ? kHighParallaxColour : kLowParallaxColour;
        sum += *degrees;
        ++count;
    }
    if (count == 0) {
        return std::nullopt;
    }
    return static_cast<float>(sum / count);
}

} // namespace tamblin::tracker
