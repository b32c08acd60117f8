#include "tracker/KeyFrameUpdate.h"

#include "tracker/CameraGeometry.h"
#include "tracker/RobustTranslation.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tamblin::tracker {

namespace {

constexpr int kTranslationHypotheses = 500;
// Rays closer than 2 degrees triangulate too poorly to measure scale with.
const float kMinScaleAngleCos = std::cos(2.0f * 3.1415927f / 180.0f);
constexpr float kMaxCheckError = 4.0f;
constexpr int kMaxViews = 10;

// The tracks that both this key frame and the last one saw: begun at or
// before the last key frame and followed in every frame since.
const Track* sharedTrack(const Feature& corner, const std::vector<Track>& tracks, const KeyFrameInput& input)
{
    if (corner.trackId < 0) {
        return nullptr;
    }
    const Track& track = tracks[static_cast<std::size_t>(corner.trackId)];
    return track.firstFrame <= input.lastKeyFrame && track.continuousAt(input.frame) ? &track : nullptr;
}

struct Scale {
    double ratioSum = 0.0;
    int ratioCount = 0;
    int behind = 0;
    int tested = 0;
};

// Two-view triangulation of every shared track with the last key frame at
// the origin and this one at t: ratios of known points' distances to the
// new ones give the scale of t, points behind a camera vote on its sign.
Scale measureScale(const CameraIntrinsics& k, const KeyFrameInput& input, const Vec3& t, const Vec3& c0,
                   std::vector<Track>& tracks)
{
    Scale scale;
    const Vec3 axis0 = column(input.referenceRotation, 2);
    const Vec3 axis1 = column(input.rotation, 2);
    for (const Feature& corner : input.corners) {
        const Track* shared = sharedTrack(corner, tracks, input);
        if (shared == nullptr || shared->rejected) {
            continue;
        }
        Track& track = tracks[static_cast<std::size_t>(corner.trackId)];
        const Point2 atKey = track.observationAt(input.lastKeyFrame);
        const Point2 now{corner.x, corner.y};
        const Vec3 a = normalised(pixelRay(k, input.referenceRotation, atKey.x, atKey.y));
        const Vec3 b = normalised(pixelRay(k, input.rotation, now.x, now.y));
        if (dot(a, b) > kMinScaleAngleCos) {
            continue;
        }
        const std::array<Mat3, 2> rotations{input.referenceRotation, input.rotation};
        const std::array<Vec3, 2> centres{Vec3{0.0f, 0.0f, 0.0f}, t};
        const std::array<Point2, 2> observations{atKey, now};
        const auto x = triangulate(k, rotations, centres, observations);
        if (!x) {
            continue;
        }
        const float e0 = reprojectionError(k, input.referenceRotation, centres[0], atKey, *x);
        const float e1 = reprojectionError(k, input.rotation, t, now, *x);
        ++scale.tested;
        if (dot(sub(*x, t), axis1) < 0.0f || dot(*x, axis0) < 0.0f) {
            ++scale.behind;
        }
        if ((e0 + e1) / 2.0f < kMaxCheckError) {
            if (track.hasPoint) {
                scale.ratioSum += norm(sub(track.point, c0)) / norm(*x);
                ++scale.ratioCount;
            }
        } else {
            track.rejected = true;
        }
    }
    return scale;
}

// Triangulates one track from the new key frame and up to nine earlier key
// frames that saw it, newest first, and checks the point against the new
// view and the two oldest key frames.
void triangulateTrack(const CameraIntrinsics& k, const Feature& corner, const Mat3& rotation, const Vec3& centre,
                      const CameraPath& path, Track& track)
{
    std::array<Mat3, kMaxViews> rotations{};
    std::array<Vec3, kMaxViews> centres{};
    std::array<Point2, kMaxViews> observations{};
    rotations[0] = rotation;
    centres[0] = centre;
    observations[0] = {corner.x, corner.y};
    std::size_t views = 1;
    for (std::size_t i = path.size(); i-- > 0 && views < kMaxViews;) {
        if (path.frames[i] < track.firstFrame) {
            continue;
        }
        rotations[views] = path.rotations[i];
        centres[views] = path.centres[i];
        observations[views] = track.observationAt(path.frames[i]);
        ++views;
    }
    const auto x = triangulate(k, std::span(rotations).first(views), std::span(centres).first(views),
                               std::span(observations).first(views));
    if (!x) {
        return;
    }
    float errorSum = reprojectionError(k, rotation, centre, observations[0], *x);
    int errorCount = 1;
    for (std::size_t i = 0; i < std::min<std::size_t>(2, path.size()); ++i) {
        if (path.frames[i] >= track.firstFrame) {
            errorSum += reprojectionError(k, path.rotations[i], path.centres[i], track.observationAt(path.frames[i]), *x);
            ++errorCount;
        }
    }
    if (errorSum / static_cast<float>(errorCount) < kMaxCheckError) {
        track.point = *x;
        track.hasPoint = true;
    } else {
        track.rejected = true;
    }
}

} // namespace

Vec3 keyFrameUpdate(const CameraIntrinsics& k, const KeyFrameInput& input, std::vector<Track>& tracks, CameraPath& path,
                    KeyFrameScratch& scratch)
{
    const Vec3 c0 = path.centres.back();
    scratch.atKeyFrame.clear();
    scratch.atFrame.clear();
    for (const Feature& corner : input.corners) {
        if (const Track* track = sharedTrack(corner, tracks, input)) {
            scratch.atKeyFrame.push_back(track->observationAt(input.lastKeyFrame));
            scratch.atFrame.push_back({corner.x, corner.y});
        }
    }
    const auto estimate = robustTranslation(k, input.referenceRotation, input.rotation, scratch.atKeyFrame, scratch.atFrame,
                                            kTranslationHypotheses, input.verbose, scratch.robust);
    Vec3 c1{};
    if (estimate) {
        Vec3 t = estimate->direction;
        const Scale measured = measureScale(k, input, t, c0, tracks);
        // The direction comes with either sign; points triangulated behind
        // the cameras say it is the wrong one. A majority decides, so that a
        // single mistracked corner cannot turn the whole path around.
        if (2 * measured.behind > measured.tested) {
            t = scale(t, -1.0f);
        }
        const float sigma = measured.ratioCount > 0 ? static_cast<float>(measured.ratioSum / measured.ratioCount) : 1.0f;
        c1 = add(c0, scale(t, sigma));
    } else {
        // No two tracks span the two key frames (after relocalisation, a
        // forced key frame or a key frame by feature drop), so the images say
        // nothing about the motion. The key frame goes where resection has
        // been following the camera since the last key frame; when resection
        // never moved it, that is the last key frame's centre. A made-up unit
        // step would instead plant a false baseline in the path and in every
        // point triangulated from it.
        c1 = input.currentCentre;
    }
    for (const Feature& corner : input.corners) {
        if (corner.trackId < 0) {
            continue;
        }
        Track& track = tracks[static_cast<std::size_t>(corner.trackId)];
        if (!track.rejected && track.continuousAt(input.frame)) {
            triangulateTrack(k, corner, input.rotation, c1, path, track);
        }
    }
    path.centres.push_back(c1);
    return c1;
}

} // namespace tamblin::tracker
