/*
 * Builds the 3D overlay's data from the tracker's tracks and camera path. overlayPoints keeps
 * well-seen, unrejected points and packs each with its colour. takeOverlaySnapshot copies the
 * key-frame centres and rotations beside them. normaliseOverlay then shifts and scales points and
 * centres in place into one frame. The shift blends a trimmed mean of the point coordinates with
 * weighted key-frame centres, and the scale is the smallest reciprocal axis extent, capped at 1.
 * overlayPosition applies the same shift and scale to a later camera centre, so it needs the
 * normalisation of the snapshot it is drawn with.
 */
#include "tracker/OverlayData.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace tamblin::tracker {

namespace {

// Points fewer than this leave the centre to the key-frame centres alone:
// a handful of points says little about where the object is.
constexpr std::size_t kMinTrimmedPoints = 21;
constexpr std::size_t kRecentKeyFrames = 9;
constexpr std::size_t kKeyFramesForRecentWeight = 11;
constexpr double kRecentWeight = 10.0;
constexpr double kOlderWeight = 5.0;

std::size_t floorIndex(double v) { return static_cast<std::size_t>(std::floor(v)); }

// Adds the middle of the middle of a sorted list to (sum, count): the outer
// 20% are cut off at each end, and of what remains the elements between
// its own 20% and 80% marks are summed; their number less one is counted.
void addTrimmed(std::vector<float>& values, double& sum, double& count)
{
    std::sort(values.begin(), values.end());
    const double n = static_cast<double>(values.size());
    const std::size_t keptBegin = floorIndex(0.2 * (n - 1.0) + 1.0);
    const std::size_t keptEnd = floorIndex(0.8 * (n - 1.0));
    if (keptEnd <= keptBegin) {
        return;
    }
    const double kept = static_cast<double>(keptEnd - keptBegin);
    const std::size_t first = keptBegin + floorIndex(0.2 * (kept - 1.0));
    const std::size_t last = keptBegin + floorIndex(0.8 * (kept - 1.0));
    // For 21 values: keptBegin is 5 and keptEnd is 16, so kept is 11, first is 7 and last is 13;
    // seven values (indices 7 to 13) are summed and six are counted.
    for (std::size_t i = first; i <= last; ++i) {
        sum += values[i];
    }
    count += static_cast<double>(last - first);
}

} // namespace

int keyFramesSeeing(const Track& track, std::span<const int> keyFrameIndices)
{
    // Only the frame range is compared, inclusive at both ends.
    return static_cast<int>(std::count_if(keyFrameIndices.begin(), keyFrameIndices.end(),
                                          [&track](int k) { return k >= track.firstFrame && k <= track.lastFrame(); }));
}

void overlayPoints(std::span<const Track> tracks, std::span<const int> keyFrameIndices, std::vector<float>& points)
{
    points.clear();
    for (const Track& track : tracks) {
        if (track.rejected || !track.hasPoint || keyFramesSeeing(track, keyFrameIndices) < kOverlayMinKeyFrames) {
            continue;
        }
        points.insert(points.end(), track.point.begin(), track.point.end());
        points.insert(points.end(), track.colour.begin(), track.colour.end());
    }
}

OverlayNormalisation normaliseOverlay(std::vector<float>& points, std::vector<float>& centres)
{
    const std::size_t pointCount = points.size() / 6;
    const std::size_t centreCount = centres.size() / 3;
    std::array<std::vector<float>, 3> axes;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        axes[axis].reserve(pointCount + centreCount);
        for (std::size_t i = 0; i < pointCount; ++i) {
            axes[axis].push_back(points[6 * i + axis]);
        }
    }
    std::array<double, 3> sum{0.0, 0.0, 0.0};
    // Each count starts at 1 with a zero sum, so the average always carries a unit weight at the
    // origin. With neither enough points nor any centres, avg is 0 and no axis divides by zero.
    std::array<double, 3> count{1.0, 1.0, 1.0};
    if (pointCount >= kMinTrimmedPoints) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            std::vector<float> trimmed = axes[axis];
            addTrimmed(trimmed, sum[axis], count[axis]);
        }
    }
    for (std::size_t i = 0; i < centreCount; ++i) {
        // With 11 key frames, i + 9 >= 11 holds for indices 2 to 10, so the newest nine weigh 10
        // and the oldest two weigh 5.
        const bool recent = centreCount >= kKeyFramesForRecentWeight && i + kRecentKeyFrames >= centreCount;
        const double weight = recent ? kRecentWeight : kOlderWeight;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            sum[axis] += weight * centres[3 * i + axis];
            count[axis] += weight;
        }
    }
    OverlayNormalisation result;
    for (std::size_t axis = 0; axis < 3; ++axis) {
        result.avg[axis] = static_cast<float>(sum[axis] / count[axis]);
        for (std::size_t i = 0; i < centreCount; ++i) {
            axes[axis].push_back(centres[3 * i + axis]);
        }
        if (axes[axis].empty()) {
            continue;
        }
        const auto [low, high] = std::minmax_element(axes[axis].begin(), axes[axis].end());
        const float extent = *high - *low;
        // A flat axis (one point, or a straight path) does not limit the scale.
        if (extent > 0.0f) {
            // The extent covers points and centres together. Extents of 4 on x and 0.5 on y give
            // min(1, 0.25, 2) = 0.25, so the widest axis ends up spanning one unit.
            result.scale = std::min(result.scale, 1.0f / extent);
        }
    }
    for (std::size_t i = 0; i < pointCount; ++i) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            // Only offsets 0 to 2 of each point change; its colour at offsets 3 to 5 is left as it
            // was.
            points[6 * i + axis] = result.scale * (points[6 * i + axis] - result.avg[axis]);
        }
    }
    for (std::size_t i = 0; i < centreCount; ++i) {
        for (std::size_t axis = 0; axis < 3; ++axis) {
            centres[3 * i + axis] = result.scale * (centres[3 * i + axis] - result.avg[axis]);
        }
    }
    return result;
}

Vec3 overlayPosition(const Vec3& centre, const OverlayNormalisation& normalisation)
{
    return scale(sub(centre, normalisation.avg), normalisation.scale);
}

void takeOverlaySnapshot(std::span<const Track> tracks, const CameraPath& path, OverlaySnapshot& snapshot)
{
    overlayPoints(tracks, path.frames, snapshot.points);
    snapshot.centres.clear();
    for (const Vec3& c : path.centres) {
        snapshot.centres.insert(snapshot.centres.end(), c.begin(), c.end());
    }
    snapshot.rotations.clear();
    for (const Mat3& r : path.rotations) {
        snapshot.rotations.insert(snapshot.rotations.end(), r.begin(), r.end());
    }
    // Normalising works on the snapshot's copies, so the tracker's own tracks and path keep their
    // coordinates.
    snapshot.normalisation = normaliseOverlay(snapshot.points, snapshot.centres);
}

} // namespace tamblin::tracker
