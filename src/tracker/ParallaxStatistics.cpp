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
        const Point2 atKey = track.observationAt(frame.lastKeyFrame);
        const Vec3 ray1 = normalised(pixelRay(k, frame.referenceRotation, atKey.x, atKey.y));
        const Vec3 ray2 = normalised(pixelRay(k, frame.rotation, feature.x, feature.y));
        // A missing rotation (all zeros) gives zero rays: their dot product of
        // 0 would read as 90 degrees and make a key frame of every frame.
        if (dot(ray1, ray1) == 0.0f || dot(ray2, ray2) == 0.0f) {
            continue;
        }
        const float c = dot(ray1, ray2);
        if (!(c < kSameRay)) {
            continue;
        }
        const float degrees = std::acos(std::max(c, -1.0f)) * 180.0f / 3.1415927f;
        feature.colour = degrees > kGreenParallax ? kHighParallaxColour : kLowParallaxColour;
        sum += degrees;
        ++count;
    }
    if (count == 0) {
        return std::nullopt;
    }
    return static_cast<float>(sum / count);
}

} // namespace tamblin::tracker
