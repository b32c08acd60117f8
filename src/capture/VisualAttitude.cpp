#include "capture/VisualAttitude.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <vector>

namespace tamblin::capture {

namespace {

constexpr int kWidth = 640;
constexpr int kCorners = 200;
const cv::Size kFlowWindow(21, 21);
constexpr int kPyramidLevels = 3;
// Below this many corners followed since the anchor, or half of those it
// started with, the anchor moves on to the current frame.
constexpr int kMinCorners = 40;
// Pixels of the 640-wide picture: a corner farther than this from its
// epipolar line, or from where a pure turn puts it, is an outlier (tracking
// error, something moving).
constexpr double kEpipolarPixels = 0.5;
constexpr double kTurnPixels = 1.0;
// The five-point solver is most of the cost of a frame: enough hypotheses
// for corners that mostly agree (they were followed there and back), and
// no more, so that a video is read faster than it plays.
constexpr int kFramesPerEstimate = 3;
constexpr double kConfidence = 0.99;
constexpr int kMaxHypotheses = 50;
// A corner followed there and back that misses its start by more than this
// was not followed (a flat or changed picture).
constexpr float kRoundTripPixels = 0.5f;
// A turn of the view by more than this between two frames is no hand's: a
// wrong choice among the essential matrix's poses, kept out.
constexpr double kMaxTurnPerFrameDegrees = 5.0;

double turnDegrees(const cv::Matx33d& r)
{
    const double c = std::clamp((cv::trace(r) - 1.0) / 2.0, -1.0, 1.0);
    return std::acos(c) * 180.0 / CV_PI;
}

} // namespace

struct VisualAttitude::State {
    float focal = 596.0f;
    // The previous frame's picture at 640 wide, as the flow's pyramid: each
    // frame's is built once and serves both directions of the flow and, as
    // the previous one, the next frame's.
    std::vector<cv::Mat> previous;
    std::vector<cv::Point2f> anchorCorners;
    std::vector<cv::Point2f> corners; // where the anchor's corners are now
    std::size_t anchorCount = 0;
    cv::Matx33d anchorAttitude = cv::Matx33d::eye();
    cv::Matx33d attitude = cv::Matx33d::eye();
    int framesSinceEstimate = 0;

    void anchor(const cv::Mat& grey)
    {
        anchorAttitude = attitude;
        cv::goodFeaturesToTrack(grey, anchorCorners, kCorners, 0.01, 10);
        corners = anchorCorners;
        anchorCount = anchorCorners.size();
    }

    // The rotation since the anchor from the corners' two positions, as the
    // attitude it gives; false when the corners do not tell it.
    bool estimate(const cv::Size& size)
    {
        if (corners.size() < 8) {
            return false;
        }
        std::vector<float> moved(corners.size());
        for (std::size_t i = 0; i < corners.size(); ++i) {
            moved[i] = float(cv::norm(corners[i] - anchorCorners[i]));
        }
        std::nth_element(moved.begin(), moved.begin() + std::ptrdiff_t(moved.size() / 2), moved.end());
        if (moved[moved.size() / 2] < 0.5f) {
            attitude = anchorAttitude; // nothing moved yet
            framesSinceEstimate = 0;
            return true;
        }
        const cv::Point2d centre(size.width / 2.0, size.height / 2.0);
        const cv::Matx33d k(focal, 0, centre.x, 0, focal, centre.y, 0, 0, 1);
        if (const std::optional<cv::Matx33d> turn = pureTurn(k)) {
            return accept(*turn);
        }
        cv::Mat inliers;
        cv::Mat essential = cv::findEssentialMat(anchorCorners, corners, double(focal), centre, cv::RANSAC, kConfidence,
                                                 kEpipolarPixels, kMaxHypotheses, inliers);
        if (essential.rows < 3 || essential.cols != 3) {
            return false;
        }
        cv::Mat rotation;
        cv::Mat translation;
        const int agreeing = cv::recoverPose(essential.rowRange(0, 3), anchorCorners, corners, rotation, translation,
                                             double(focal), centre, inliers);
        if (agreeing < 8) {
            return false;
        }
        return accept(cv::Matx33d(rotation));
    }

    // A view that only turned (a pan, the camera held in place) moves every
    // corner by one homography K R K^-1, where the essential matrix says
    // nothing; that rotation when most corners agree with it.
    std::optional<cv::Matx33d> pureTurn(const cv::Matx33d& k) const
    {
        cv::Mat agreeing;
        const cv::Mat homography = cv::findHomography(anchorCorners, corners, cv::RANSAC, kTurnPixels, agreeing);
        if (homography.empty() || cv::countNonZero(agreeing) < int(0.9 * double(corners.size()))) {
            return std::nullopt;
        }
        const cv::Matx33d h = k.inv() * cv::Matx33d(homography) * k;
        cv::Mat w;
        cv::Mat u;
        cv::Mat vt;
        cv::SVD::compute(cv::Mat(h), w, u, vt);
        // A rotation's singular values are equal; a plane seen from a
        // camera that moved gives unequal ones.
        if (w.at<double>(0) > 1.02 * w.at<double>(2)) {
            return std::nullopt;
        }
        cv::Matx33d turn(cv::Mat(u * vt));
        if (cv::determinant(turn) < 0) {
            turn = -turn;
        }
        return turn;
    }

    // x_now = R x_anchor (+ t) in camera directions, so camera to world now
    // is the anchor's times R^T.
    bool accept(const cv::Matx33d& turn)
    {
        const cv::Matx33d next = anchorAttitude * turn.t();
        if (turnDegrees(attitude.t() * next) > kMaxTurnPerFrameDegrees * double(framesSinceEstimate)) {
            return false;
        }
        attitude = next;
        framesSinceEstimate = 0;
        return true;
    }
};

VisualAttitude::VisualAttitude(float focal) : m_state(std::make_unique<State>()) { m_state->focal = focal; }

VisualAttitude::~VisualAttitude() = default;

void VisualAttitude::reset()
{
    const float focal = m_state->focal;
    *m_state = State{};
    m_state->focal = focal;
}

VisualAttitude::Rotation VisualAttitude::update(const std::uint8_t* bgra, int width, int height, int bytesPerRow)
{
    State& s = *m_state;
    if (bgra != nullptr && width > 0 && height > 0) {
        const cv::Mat picture(height, width, CV_8UC4, const_cast<std::uint8_t*>(bgra), std::size_t(bytesPerRow));
        cv::Mat small;
        cv::resize(picture, small, cv::Size(kWidth, std::max(1, height * kWidth / width)), 0, 0, cv::INTER_AREA);
        cv::Mat grey;
        cv::cvtColor(small, grey, cv::COLOR_BGRA2GRAY);
        std::vector<cv::Mat> pyramid;
        cv::buildOpticalFlowPyramid(grey, pyramid, kFlowWindow, kPyramidLevels);
        if (s.previous.empty() || s.previous.front().size() != grey.size() || s.corners.empty()) {
            s.anchor(grey);
        } else {
            std::vector<cv::Point2f> next;
            std::vector<unsigned char> found;
            std::vector<float> error;
            cv::calcOpticalFlowPyrLK(s.previous, pyramid, s.corners, next, found, error, kFlowWindow, kPyramidLevels);
            std::vector<cv::Point2f> back;
            std::vector<unsigned char> foundBack;
            cv::calcOpticalFlowPyrLK(pyramid, s.previous, next, back, foundBack, error, kFlowWindow, kPyramidLevels);
            std::size_t kept = 0;
            for (std::size_t i = 0; i < next.size(); ++i) {
                if (found[i] != 0 && foundBack[i] != 0 && cv::norm(back[i] - s.corners[i]) < kRoundTripPixels) {
                    s.anchorCorners[kept] = s.anchorCorners[i];
                    s.corners[kept] = next[i];
                    ++kept;
                }
            }
            s.anchorCorners.resize(kept);
            s.corners.resize(kept);
            // The turn is read every few frames; the tracker's key frames
            // come many frames apart, and the solver is the dearest part.
            const bool anchorLost = kept < std::size_t(kMinCorners) || 2 * kept < s.anchorCount;
            if (++s.framesSinceEstimate >= kFramesPerEstimate || anchorLost) {
                s.estimate(grey.size());
            }
            if (anchorLost) {
                s.anchor(grey);
            }
        }
        s.previous = std::move(pyramid);
    }
    // Matx keeps its entries row-major, as the tracker takes them.
    Rotation out{};
    std::transform(std::begin(s.attitude.val), std::end(s.attitude.val), out.begin(), [](double value) { return float(value); });
    return out;
}

} // namespace tamblin::capture
