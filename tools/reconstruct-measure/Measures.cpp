/*
 * Scores a reconstructed, textured triangle model against sampled true surface points. The model
 * is first cut into small samples, each standing for a share of its triangle's area. Accuracy
 * looks from each model sample inside the truth's grown bounding box to its nearest true sample.
 * Completeness and colour look from each true sample to the exact nearest point on the triangles
 * of its eight nearest model samples. Nearest-neighbour queries go through
 * reconstruct::PointIndex, the exact point through closestOnTriangle, and the colour through
 * TexturedModel::colourAt; describe turns the result into the printed table.
 */
#include "Measures.h"

#include "PointIndex.h"

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

namespace tamblin::measure {

namespace {

// A point of the model's surface: its triangle, where in it, and the share
// of the model's area it stands for.
struct ModelSample {
    Eigen::Vector3d point;
    std::size_t triangle = 0;
    // Barycentric weights on the triangle's corners a, b and c; they sum to 1 and give point.
    Eigen::Vector3d weights;
    // The triangle's area divided by n squared, the same for each of its samples.
    double area = 0;
};

// Centres of the n x n small triangles a triangle splits into, n chosen so
// that they lie about `spacing` apart.
std::vector<ModelSample> sampleModel(const TexturedModel& model, double spacing)
{
    // Caps n, and so the samples of one triangle at 40000, however long its edges are against the
    // spacing.
    constexpr int kMostSplits = 200;
    std::vector<ModelSample> samples;
    for (std::size_t t = 0; t < model.corners.size(); ++t) {
        const Eigen::Vector3d& a = model.corners[t][0];
        const Eigen::Vector3d& b = model.corners[t][1];
        const Eigen::Vector3d& c = model.corners[t][2];
        const double longest = std::max({(b - a).norm(), (c - b).norm(), (a - c).norm()});
        // Example: a longest edge of 0.05 with spacing 0.01 gives n = 5 and 25 samples; a triangle
        // shorter than the spacing still gets n = 1 and one sample at its centroid.
        const int n = std::clamp(static_cast<int>(std::ceil(longest / spacing)), 1, kMostSplits);
        const double area = 0.5 * (b - a).cross(c - a).norm() / (n * n);
        const auto add = [&](double u, double v) {
            const Eigen::Vector3d weights(1 - u - v, u, v);
            samples.push_back({weights[0] * a + weights[1] * b + weights[2] * c, t, weights, area});
        };
        // Each (i, j) cell gives an upright small triangle and, except along the far edge, the
        // inverted one beside it. That is n(n+1)/2 plus n(n-1)/2, or n squared in all, which is
        // why each carries 1/(n*n) of the area. For n = 2 the (u, v) centres are (1/6,1/6),
        // (1/3,1/3), (1/6,2/3) and (2/3,1/6).
        for (int i = 0; i < n; ++i) {
            for (int j = 0; i + j < n; ++j) {
                add((i + 1.0 / 3) / n, (j + 1.0 / 3) / n);
                if (i + j + 1 < n) {
                    add((i + 2.0 / 3) / n, (j + 2.0 / 3) / n);
                }
            }
        }
    }
    return samples;
}

// The value below which `share` of the total weight lies.
double weightedQuantile(std::vector<std::pair<double, double>> values, double share)
{
    // No values gives infinity, so an empty side reads as infinitely far rather than as a perfect
    // zero.
    if (values.empty()) {
        return std::numeric_limits<double>::infinity();
    }
    std::sort(values.begin(), values.end());
    double total = 0;
    for (const auto& value : values) {
        total += value.second;
    }
    double sum = 0;
    // Walks the sorted distances until the accumulated weight reaches the share. Example: (0.001,
    // 1), (0.002, 1) and (0.01, 2) with share 0.5 need a weight of 2, reached at 0.002.
    for (const auto& [distance, weight] : values) {
        sum += weight;
        if (sum >= share * total) {
            return distance;
        }
    }
    // Reached only when rounding leaves the running sum just below share times total.
    return values.back().first;
}

double median(std::vector<double> values)
{
    if (values.empty()) {
        return std::numeric_limits<double>::infinity();
    }
    // For an even count this takes the upper of the two middle values, the third of four for
    // example, not their mean.
    const auto middle = values.begin() + static_cast<long>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

} // namespace

const std::vector<double>& defaultThresholds()
{
    static const std::vector<double> thresholds{0.005, 0.01, 0.02, 0.05};
    return thresholds;
}

std::optional<Alignment> alignCentres(const std::vector<Eigen::Vector3d>& model, const std::vector<Eigen::Vector3d>& truth,
                                      std::string* error)
{
    // The fit needs matched pairs and at least three of them; otherwise there is no alignment,
    // only the message, which also covers sizes that differ.
    if (model.size() != truth.size() || model.size() < 3) {
        if (error != nullptr) {
            *error = "three camera centres are needed for an alignment, " + std::to_string(model.size()) + " given";
        }
        return std::nullopt;
    }
    const auto columns = static_cast<Eigen::Index>(model.size());
    Eigen::Matrix3Xd from(3, columns);
    Eigen::Matrix3Xd to(3, columns);
    for (Eigen::Index i = 0; i < columns; ++i) {
        from.col(i) = model[static_cast<std::size_t>(i)];
        to.col(i) = truth[static_cast<std::size_t>(i)];
    }
    Alignment alignment;
    // With scaling on, umeyama returns the homogeneous 4x4 of scale, rotation and translation that
    // takes the model centres onto the truth centres in the least-squares sense.
    alignment.similarity = Eigen::umeyama(from, to, true);
    const Eigen::Matrix3Xd moved = (alignment.similarity * from.colwise().homogeneous()).topRows<3>();
    // Root of the mean squared residual distance over all pairs, in the truth's units.
    alignment.rms = std::sqrt((moved - to).colwise().squaredNorm().mean());
    return alignment;
}

Measures measure(const TexturedModel& model, const SurfaceSamples& truth, const std::vector<double>& thresholds)
{
    Measures measures;
    measures.thresholds = thresholds;
    measures.accuracy.assign(thresholds.size(), 0.0);
    measures.completeness.assign(thresholds.size(), 0.0);
    measures.truthSamples = truth.points.size();
    // A zero spacing, which medianSpacing gives for fewer than two samples, falls back to 0.01.
    const double spacing = truth.spacing > 0 ? truth.spacing : 0.01;
    const std::vector<ModelSample> samples = sampleModel(model, spacing);
    // Without points on either side the thresholded shares stay 0 and the medians become infinite.
    if (truth.points.empty() || samples.empty()) {
        measures.accuracyMedian = measures.accuracy90 = measures.completenessMedian = std::numeric_limits<double>::infinity();
        return measures;
    }

    // Accuracy: each model sample against its nearest true sample, along
    // that sample's normal when it lies over the sample's own patch.
    const double margin = thresholds.empty() ? 0.0 : *std::max_element(thresholds.begin(), thresholds.end());
    // Model samples outside this box are skipped entirely: they add neither to the area nor to
    // modelSamples, so the shares below are shares of the area inside it.
    Eigen::AlignedBox3d box;
    for (const Eigen::Vector3d& point : truth.points) {
        box.extend(point);
    }
    box.min().array() -= margin;
    box.max().array() += margin;
    const reconstruct::PointIndex truthIndex(truth.points);
    std::vector<std::pair<double, double>> accuracy;
    double area = 0;
    for (const ModelSample& sample : samples) {
        if (!box.contains(sample.point)) {
            continue;
        }
        // truth.points is not empty here, so the nearest query has a result.
        const std::size_t nearest = truthIndex.nearest(sample.point, 1).front();
        const Eigen::Vector3d offset = sample.point - truth.points[nearest];
        const double along = offset.dot(truth.normals[nearest]);
        const double lateral = (offset - along * truth.normals[nearest]).norm();
        // Near the true sample's own patch the distance is taken along its normal, so the gaps
        // between true samples are not counted as error; farther away it is the straight distance.
        // Example with the normal along z and spacing 0.01: offset (0.003, 0, 0.004) gives 0.004,
        // while offset (0.02, 0, 0.004) gives about 0.0204.
        const double distance = lateral <= spacing ? std::abs(along) : offset.norm();
        accuracy.emplace_back(distance, sample.area);
        area += sample.area;
        for (std::size_t k = 0; k < thresholds.size(); ++k) {
            measures.accuracy[k] += distance <= thresholds[k] ? sample.area : 0.0;
        }
    }
    measures.modelSamples = accuracy.size();
    for (double& share : measures.accuracy) {
        // When every sample fell outside the box the area is 0, and each share is then 0.
        share = area > 0 ? share / area : 0.0;
    }
    // These medians are weighted by area; with no sample inside the box they are infinite.
    measures.accuracyMedian = weightedQuantile(accuracy, 0.5);
    measures.accuracy90 = weightedQuantile(accuracy, 0.9);

    // Completeness and colour: each true sample against the nearest point
    // of the triangles of the model samples around it.
    std::vector<Eigen::Vector3d> samplePoints;
    samplePoints.reserve(samples.size());
    for (const ModelSample& sample : samples) {
        samplePoints.push_back(sample.point);
    }
    const reconstruct::PointIndex modelIndex(samplePoints);
    std::vector<double> completeness;
    std::vector<double> colour;
    for (std::size_t i = 0; i < truth.points.size(); ++i) {
        const Eigen::Vector3d& point = truth.points[i];
        std::set<std::size_t> triangles;
        // The eight nearest samples cover the triangles close to the point; the set keeps each
        // triangle once.
        for (const std::size_t near : modelIndex.nearest(point, 8)) {
            triangles.insert(samples[near].triangle);
        }
        double best = std::numeric_limits<double>::infinity();
        std::size_t bestTriangle = 0;
        Eigen::Vector3d bestWeights;
        for (const std::size_t t : triangles) {
            const auto& [a, b, c] = model.corners[t];
            const Eigen::Vector3d weights = closestOnTriangle(point, a, b, c);
            // Exact distance from the true point to the closest point of the triangle, not to a
            // sample.
            const double distance = (weights[0] * a + weights[1] * b + weights[2] * c - point).norm();
            if (distance < best) {
                best = distance;
                bestTriangle = t;
                bestWeights = weights;
            }
        }
        completeness.push_back(best);
        for (std::size_t k = 0; k < thresholds.size(); ++k) {
            measures.completeness[k] += best <= thresholds[k] ? 1.0 : 0.0;
        }
        // Colour counts only where the model passes within kColourReach and the nearest triangle
        // has a texture.
        if (best <= kColourReach && model.texture[bestTriangle] >= 0) {
            // Mean of the three channels' absolute differences, on the 0..255 scale.
            colour.push_back((model.colourAt(bestTriangle, bestWeights) - truth.colours[i]).cwiseAbs().mean());
        }
    }
    for (double& share : measures.completeness) {
        // Completeness is a share of true samples, not of area: each sample counts equally.
        share /= static_cast<double>(truth.points.size());
    }
    measures.completenessMedian = median(completeness);
    measures.colourPoints = colour.size();
    // With no colour points, colourMean and colourMedian keep their default of 0.
    if (!colour.empty()) {
        double sum = 0;
        for (const double value : colour) {
            sum += value;
        }
        measures.colourMean = sum / static_cast<double>(colour.size());
        measures.colourMedian = median(colour);
    }
    return measures;
}

std::string describe(const Measures& measures)
{
    std::string text;
    // snprintf bounds each formatted line by this buffer's size.
    char line[160];
    std::snprintf(line, sizeof line, "%-12s %9s %13s\n", "threshold", "accuracy", "completeness");
    text += line;
    for (std::size_t k = 0; k < measures.thresholds.size(); ++k) {
        // Shares are printed as percentages.
        std::snprintf(line, sizeof line, "%-12.4g %8.1f%% %12.1f%%\n", measures.thresholds[k], 100 * measures.accuracy[k],
                      100 * measures.completeness[k]);
        text += line;
    }
    std::snprintf(line, sizeof line, "accuracy: median %.4f, 90th percentile %.4f over %zu model samples\n",
                  measures.accuracyMedian, measures.accuracy90, measures.modelSamples);
    text += line;
    std::snprintf(line, sizeof line, "completeness: median %.4f over %zu true samples\n", measures.completenessMedian,
                  measures.truthSamples);
    text += line;
    std::snprintf(line, sizeof line, "colour error: mean %.1f, median %.1f (0-255) at %zu true samples within %.3g\n",
                  measures.colourMean, measures.colourMedian, measures.colourPoints, kColourReach);
    text += line;
    return text;
}

} // namespace tamblin::measure
