/*
 * Estimates a camera centre from 2D-3D matches when the rotation is known. Each feature becomes a
 * ray scaled to z = 1. Pairs of matches drawn by samplePairs each give a candidate centre.
 * preemptiveWinner picks one candidate by reprojection error, and a least-squares solve over the
 * winner's inliers refines it. All per-call arrays live in the caller's RobustWorkspace, which is
 * overwritten on each call: raysA, pairs, candidates, usable, scored and finally inliers.
 */
#include "tracker/RobustResection.h"

#include "tracker/CameraGeometry.h"
#include "tracker/InlierScore.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tamblin::tracker {

namespace {

constexpr float kOutlierError = 100000.0f;
constexpr float kOutlierPenalty = 100.0f;
constexpr float kInlierError = 10.0f;

// Normal equations of (X.x - C.x) - g (X.z - C.z) = 0 and
// (X.y - C.y) - h (X.z - C.z) = 0, summed over points.
struct CentreEquations {
    std::array<double, 9> a{};
    std::array<double, 3> b{};

    void add(double g, double h, const Vec3& x)
    {
        const double alpha = x[0] - g * x[2];
        const double beta = x[1] - h * x[2];
        a[0] += 1.0;
        a[4] += 1.0;
        a[2] -= g;
        a[6] -= g;
        a[5] -= h;
        a[7] -= h;
        a[8] += g * g + h * h;
        b[0] += alpha;
        b[1] += beta;
        b[2] -= g * alpha + h * beta;
    }

    // One point leaves a[8] at 0, so the system is singular. Two points with equal (g, h) are
    // singular too: the third row equals -g times the first plus -h times the second. Two distinct
    // rays are the minimum, and a failed solve makes the hypothesis unusable.
    std::optional<Vec3> solve() const
    {
        const auto c = solve3(a, b);
        if (!c) {
            return std::nullopt;
        }
        return Vec3{static_cast<float>((*c)[0]), static_cast<float>((*c)[1]), static_cast<float>((*c)[2])};
    }
};

} // namespace

std::optional<ResectionEstimate> robustResection(const CameraIntrinsics& k, const Mat3& r, std::span<const Point2> features,
                                                 std::span<const Vec3> points, int hypotheses, bool log, RobustWorkspace& ws)
{
    const int n = static_cast<int>(std::min(features.size(), points.size()));
    if (n < 2) {
        return std::nullopt;
    }
    const auto item = [](int i) { return static_cast<std::size_t>(i); };
    // Rays scaled to z = 1, kept in raysA as (g, h, 1); a ray with no
    // finite scaling is kept as (g, h, 0) and never used.
    ws.raysA.resize(item(n));
    for (int i = 0; i < n; ++i) {
        const Vec3 ray = pixelRay(k, r, features[item(i)].x, features[item(i)].y);
        // When ray[2] is 0, g and h come out infinite or NaN. The third component of 0 marks such
        // a feature for every later step.
        const float g = ray[0] / ray[2];
        const float h = ray[1] / ray[2];
        ws.raysA[item(i)] = Vec3{g, h, std::isfinite(g) && std::isfinite(h) ? 1.0f : 0.0f};
    }
    const auto usableRay = [&ws, &item](int i) { return ws.raysA[item(i)][2] != 0.0f; };

    samplePairs(hypotheses, n, ws.random, ws.pairs);
    const int m = static_cast<int>(ws.pairs.size());
    ws.candidates.resize(item(m));
    ws.usable.resize(item(m));
    // An unusable pair keeps a zero candidate, but only its usable flag is read when it is scored.
    for (int hyp = 0; hyp < m; ++hyp) {
        const IndexPair pair = ws.pairs[item(hyp)];
        std::optional<Vec3> centre;
        if (usableRay(pair.i) && usableRay(pair.j)) {
            CentreEquations equations;
            equations.add(ws.raysA[item(pair.i)][0], ws.raysA[item(pair.i)][1], points[item(pair.i)]);
            equations.add(ws.raysA[item(pair.j)][0], ws.raysA[item(pair.j)][1], points[item(pair.j)]);
            centre = equations.solve();
        }
        ws.usable[item(hyp)] = centre.has_value();
        ws.candidates[item(hyp)] = centre.value_or(Vec3{});
    }
    // An unusable ray yields infinity, so it is never below kInlierError and never enters the
    // refinement or the inlier count.
    const auto errorUnder = [&](const Vec3& centre, int i) {
        return usableRay(i) ? reprojectionError(k, r, centre, features[item(i)], points[item(i)])
                            : std::numeric_limits<float>::infinity();
    };
    const int winner = preemptiveWinner(ws.scored, m, n, [&](int hyp, int i) {
        return preemptiveError(
            ws.usable[item(hyp)], [&] { return errorUnder(ws.candidates[item(hyp)], i); }, kOutlierError, kOutlierPenalty);
    });
    // A winner can be unusable if every sampled pair failed to solve.
    if (winner < 0 || !ws.usable[item(winner)]) {
        return std::nullopt;
    }

    // Only matches within 10 pixels of the winning centre are accumulated. Fewer than two distinct
    // inlier rays leave the system singular.
    CentreEquations refinement;
    for (int i = 0; i < n; ++i) {
        if (errorUnder(ws.candidates[item(winner)], i) < kInlierError) {
            refinement.add(ws.raysA[item(i)][0], ws.raysA[item(i)][1], points[item(i)]);
        }
    }
    const auto refined = refinement.solve();
    if (!refined) {
        return std::nullopt;
    }
    ResectionEstimate estimate;
    estimate.centre = *refined;
    // Inliers are marked again under the refined centre rather than the winner, so the count and
    // mean describe the returned estimate.
    const InlierScore score = markInliers(
        n, kInlierError, [&](int i) { return errorUnder(estimate.centre, i); }, ws.inliers);
    estimate.inlierCount = score.count;
    estimate.meanError = score.meanError;
    if (log) {
        logInlierScore("Robust Resection", score);
    }
    return estimate;
}

} // namespace tamblin::tracker
