#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace tamblin::tracker {

// The inliers of a winning hypothesis: how many, and their mean error.
struct InlierScore {
    int count = 0;
    float meanError = 0.0f;
};

// Marks in `inliers` each of the n items whose error(i) is under `bound`,
// and answers their count and mean error.
template <class Error> InlierScore markInliers(int n, float bound, Error&& error, std::vector<std::uint8_t>& inliers)
{
    InlierScore score;
    inliers.assign(static_cast<std::size_t>(n), 0);
    double errorSum = 0.0;
    for (int i = 0; i < n; ++i) {
        const float err = error(i);
        if (err < bound) {
            inliers[static_cast<std::size_t>(i)] = 1;
            ++score.count;
            errorSum += err;
        }
    }
    score.meanError = score.count > 0 ? static_cast<float>(errorSum / score.count) : 0.0f;
    return score;
}

// An item's share of a hypothesis' preemptive score: its error(), raised by
// the penalty past the outlier bound so that outliers weigh alike; a
// hypothesis that could not be formed scores infinity.
template <class Error> float preemptiveError(bool usable, Error&& error, float outlierBound, float penalty)
{
    if (!usable) {
        return std::numeric_limits<float>::infinity();
    }
    const float err = error();
    return err > outlierBound ? err + penalty : err;
}

// The estimator's verbose line: "\t\t[ <name> ] \tinliers=<n>\tscore=<mean>".
void logInlierScore(const std::string& name, const InlierScore& score);

} // namespace tamblin::tracker
