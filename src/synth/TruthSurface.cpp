/*
 * Produces the ground-truth surface of a generated sequence and writes it as a point cloud.
 * seenSurfaceSamples takes the poses of frames that are neither blank nor occluded and lays a grid
 * of candidates on each scene surface near the object. It keeps each candidate the first such
 * camera sees in frame and unhidden, coloured by the shade trace returns there. writeSurfacePly
 * builds the whole binary PLY in one buffer and writes it atomically.
 */
#include "synth/TruthSurface.h"

#include "platform/AtomicFile.h"
#include "platform/Work.h"
#include "tracker/CameraGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tamblin::synth {

namespace {

using tracker::add;
using tracker::dot;
using tracker::scale;
using tracker::sub;

// Rounds and clamps to a byte: 300.4 gives 255 and -2 gives 0. The long bounds match lround's
// result type.
std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

struct Candidate {
    Vec3 position;
    Vec3 normal;
};

std::vector<Candidate> gridPoints(const SyntheticScene& scene, float spacing, float reach)
{
    const Vec3 centre = SyntheticScene::kObjectCentre;
    std::vector<Candidate> points;
    for (const Surface& surface : scene.surfaces()) {
        const Vec3 normal = tracker::normalised(tracker::cross(surface.u, surface.v));
        const int countU = std::max(1, static_cast<int>(std::ceil(tracker::norm(surface.u) / spacing)));
        const int countV = std::max(1, static_cast<int>(std::ceil(tracker::norm(surface.v) / spacing)));
        for (int j = 0; j < countV; ++j) {
            for (int i = 0; i < countU; ++i) {
                // Points sit at cell centres (i + 0.5) / countU, so none lies on an edge shared
                // with another surface. ceil keeps the gaps no wider than spacing.
                const float s = (static_cast<float>(i) + 0.5f) / static_cast<float>(countU);
                const float t = (static_cast<float>(j) + 0.5f) / static_cast<float>(countV);
                const Vec3 p = add(surface.origin, add(scale(surface.u, s), scale(surface.v, t)));
                // The window is a square in x and z; y is not tested, so walls inside it are kept
                // at full height.
                if (std::abs(p[0] - centre[0]) <= reach && std::abs(p[2] - centre[2]) <= reach) {
                    points.push_back({p, normal});
                }
            }
        }
    }
    return points;
}

} // namespace

std::vector<SurfaceSample> seenSurfaceSamples(const SequenceGenerator& generator, float spacing, float reach)
{
    const SyntheticScene& scene = generator.scene();
    const tracker::CameraIntrinsics& k = generator.intrinsics();
    const int width = generator.options().width;
    const int height = generator.options().height;
    std::vector<CameraPose> cameras;
    for (int frame = 0; frame < generator.options().frames; ++frame) {
        if (!generator.isBlank(frame) && !generator.isOccluded(frame)) {
            cameras.push_back(generator.pose(frame));
        }
    }
    const std::vector<Candidate> candidates = gridPoints(scene, spacing, reach);
    std::vector<SurfaceSample> samples(candidates.size());
    // Each worker writes only its own index. seen is char, not vector<bool>, whose packed bits
    // would make neighbouring writes race.
    std::vector<char> seen(candidates.size(), 0);
    platform::work::parallelFor(0, candidates.size(), [&](std::size_t index) {
        const Candidate& candidate = candidates[index];
        for (const CameraPose& camera : cameras) {
            // Entries 2, 5 and 8 are taken as the viewing axis. Points on or behind the plane
            // through the centre normal to it are skipped before projecting.
            const Vec3 axis{camera.rotation[2], camera.rotation[5], camera.rotation[8]};
            const Vec3 towards = sub(candidate.position, camera.centre);
            if (dot(towards, axis) <= 0.0f) {
                continue;
            }
            const tracker::Point2 pixel = tracker::projectPoint(k, camera.rotation, camera.centre, candidate.position);
            if (pixel.x < 0.0f || pixel.y < 0.0f || pixel.x > static_cast<float>(width - 1)
                || pixel.y > static_cast<float>(height - 1)) {
                continue;
            }
            const float distance = tracker::norm(towards);
            const auto hit = scene.trace(camera.centre, scale(towards, 1.0f / distance));
            // A hit more than 1e-3 before the candidate means something hides it; a hit on the
            // candidate's own surface passes.
            if (!hit || hit->distance < distance - 1e-3f) {
                continue;
            }
            // towards runs from camera to point, so the normal faces the camera when the dot
            // product is negative; otherwise it is flipped.
            const bool facing = dot(candidate.normal, towards) < 0.0f;
            samples[index]
                = {candidate.position,
                   facing ? candidate.normal : scale(candidate.normal, -1.0f),
                   {toByte(hit->grey * hit->tint[0]), toByte(hit->grey * hit->tint[1]), toByte(hit->grey * hit->tint[2])}};
            seen[index] = 1;
            // The first seeing camera in frame order decides the sample.
            return;
        }
    });
    // Compacting in candidate order makes the output independent of the parallel loop's
    // scheduling.
    std::vector<SurfaceSample> kept;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (seen[i] != 0) {
            kept.push_back(samples[i]);
        }
    }
    return kept;
}

bool writeSurfacePly(const std::string& path, const std::vector<SurfaceSample>& samples, std::string* error)
{
    std::string data = "ply\nformat binary_little_endian 1.0\nelement vertex " + std::to_string(samples.size())
        + "\nproperty float x\nproperty float y\nproperty float z\nproperty float nx\nproperty float ny\nproperty float "
          "nz\nproperty uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n";
    // Each vertex is 27 bytes, packed with no padding, directly after the header's final newline.
    constexpr std::size_t kRecord = 6 * sizeof(float) + 3;
    std::size_t at = data.size();
    data.resize(at + kRecord * samples.size());
    for (const SurfaceSample& sample : samples) {
        // The machines we build for are little-endian, as the file is.
        std::memcpy(data.data() + at, sample.position.data(), 3 * sizeof(float));
        std::memcpy(data.data() + at + 3 * sizeof(float), sample.normal.data(), 3 * sizeof(float));
        std::memcpy(data.data() + at + 6 * sizeof(float), sample.colour.data(), 3);
        at += kRecord;
    }
    return platform::atomic_file::write(path, data, 0644, error);
}

} // namespace tamblin::synth
