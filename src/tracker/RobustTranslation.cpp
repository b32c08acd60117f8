#include "tracker/RobustTranslation.h"

#include "tracker/CameraGeometry.h"
#include "tracker/InlierScore.h"

#include <algorithm>

namespace tamblin::tracker {

namespace {

constexpr float kInlierError = 0.000025f;
// An item scores err + 100 during the preemptive rounds once err passes
// this bound. It is the inlier bound itself: a looser bound (0.0225, a
// sine of 0.15) lies above the parallax of a key frame (about 7 degrees),
// so hypotheses tens of degrees off keep every true pair under it and win
// on the luck of which outliers also fall under it.
constexpr float kOutlierError = kInlierError;
constexpr float kOutlierPenalty = 100.0f;
// Normals this close to parallel span no direction.
constexpr float kDegenerate = 1e-12f;

} // namespace

float epipolarError(const Vec3& a, const Vec3& b, const Vec3& t)
{
    const Vec3 axt = cross(a, t);
    const Vec3 txb = cross(t, b);
    const float c = dot(b, axt);
    const float c2 = c * c;
    const float d1 = dot(axt, axt);
    const float d2 = dot(txb, txb);
    return 0.5f * ((d1 > 0.0f ? c2 / d1 : 0.0f) + (d2 > 0.0f ? c2 / d2 : 0.0f));
}

std::optional<TranslationEstimate> robustTranslation(const CameraIntrinsics& k, const Mat3& r1, const Mat3& r2,
                                                     std::span<const Point2> view1, std::span<const Point2> view2, int hypotheses,
                                                     bool log, RobustWorkspace& ws)
{
    const int n = static_cast<int>(std::min(view1.size(), view2.size()));
    if (n < 2) {
        return std::nullopt;
    }
    const auto item = [](int i) { return static_cast<std::size_t>(i); };
    ws.raysA.resize(item(n));
    ws.raysB.resize(item(n));
    ws.normals.resize(item(n));
    for (int i = 0; i < n; ++i) {
        ws.raysA[item(i)] = normalised(pixelRay(k, r1, view1[item(i)].x, view1[item(i)].y));
        ws.raysB[item(i)] = normalised(pixelRay(k, r2, view2[item(i)].x, view2[item(i)].y));
        ws.normals[item(i)] = normalised(cross(ws.raysA[item(i)], ws.raysB[item(i)]));
    }
    samplePairs(hypotheses, n, ws.random, ws.pairs);
    const int m = static_cast<int>(ws.pairs.size());
    ws.candidates.resize(item(m));
    ws.usable.resize(item(m));
    bool anyUsable = false;
    for (int h = 0; h < m; ++h) {
        const Vec3 t = cross(ws.normals[item(ws.pairs[item(h)].i)], ws.normals[item(ws.pairs[item(h)].j)]);
        // A zero direction would explain every pair perfectly and win.
        ws.usable[item(h)] = norm(t) > kDegenerate;
        anyUsable = anyUsable || ws.usable[item(h)];
        ws.candidates[item(h)] = normalised(t);
    }
    if (!anyUsable) {
        return std::nullopt;
    }
    const int winner = preemptiveWinner(ws.scored, m, n, [&ws, &item](int h, int i) {
        return preemptiveError(
            ws.usable[item(h)], [&] { return epipolarError(ws.raysA[item(i)], ws.raysB[item(i)], ws.candidates[item(h)]); },
            kOutlierError, kOutlierPenalty);
    });
    if (!ws.usable[item(winner)]) {
        return std::nullopt;
    }
    TranslationEstimate estimate;
    estimate.direction = ws.candidates[item(winner)];
    const InlierScore score = markInliers(
        n, kInlierError, [&](int i) { return epipolarError(ws.raysA[item(i)], ws.raysB[item(i)], estimate.direction); },
        ws.inliers);
    estimate.inlierCount = score.count;
    estimate.meanError = score.meanError;
    if (log) {
        logInlierScore("Robust T", score);
    }
    return estimate;
}

} // namespace tamblin::tracker
