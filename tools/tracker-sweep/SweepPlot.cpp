/*
 * Renders the sweep results as one image of two side-by-side panels and writes it to disk: key
 * frames on the left, track survival on the right. writeSweepPlot finds the largest speed and
 * key-frame count, builds a Panel per half to map (speed, value) to pixels, then draws axes,
 * series and legends in that order so lines sit over the grid. Each Panel holds a cv::Mat header
 * that shares the one image's pixels, so helpers taking a Panel by value still draw into the final
 * picture.
 */
#include "SweepPlot.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace tamblin::bench {

namespace {

const cv::Scalar kWhite(255, 255, 255);
const cv::Scalar kInk(40, 40, 40);
const cv::Scalar kGrid(220, 220, 220);
const cv::Scalar kOurs(200, 110, 30);
const cv::Scalar kRival(40, 120, 230);
const cv::Scalar kTruth(90, 90, 90);

// The margins leave a 340 by 210 pixel plotting area in each panel for tick labels, title and axis
// caption.
constexpr int kPanelWidth = 420;
constexpr int kPanelHeight = 300;
constexpr int kLeft = 60;
constexpr int kRight = 20;
constexpr int kTop = 40;
constexpr int kBottom = 50;

struct Panel {
    cv::Mat image;
    int x0 = 0;
    double maxSpeed = 1.0;
    double maxValue = 1.0;

    // Maps speed linearly from 0..maxSpeed across the plotting area and value from 0..maxValue up
    // it, flipping y because image rows grow downward; values are clamped, speeds are not.
    // Example: speed 1.5 with maxSpeed 3.3 gives 1.5 / 3.3 * 340 = 154.5, truncated to 154, so x =
    // x0 + 60 + 154.
    cv::Point at(double speed, double value) const
    {
        const int width = kPanelWidth - kLeft - kRight;
        const int height = kPanelHeight - kTop - kBottom;
        return {x0 + kLeft + static_cast<int>(speed / maxSpeed * width),
                kTop + height - static_cast<int>(std::clamp(value / maxValue, 0.0, 1.0) * height)};
    }
};

void text(cv::Mat& image, const std::string& s, cv::Point where, double size = 0.45)
{
    cv::putText(image, s, where, cv::FONT_HERSHEY_SIMPLEX, size, kInk, 1, cv::LINE_AA);
}

void axes(Panel panel, const std::string& title, const std::vector<double>& speeds, double valueStep)
{
    cv::Mat& image = panel.image;
    text(image, title, {panel.x0 + kLeft, 24}, 0.5);
    // Gridlines fall every valueStep from 0 to maxValue; the 1e-9 keeps the top line when step *
    // valueStep lands a hair above maxValue through rounding. valueStep must be positive for the
    // loop to end.
    for (int step = 0; step * valueStep <= panel.maxValue + 1e-9; ++step) {
        const double v = step * valueStep;
        cv::line(image, panel.at(0.0, v), panel.at(panel.maxSpeed, v), kGrid, 1);
        char label[16];
        std::snprintf(label, sizeof label, "%.0f", v);
        text(image, label, panel.at(0.0, v) + cv::Point(-48, 5), 0.4);
    }
    for (double s : speeds) {
        char label[16];
        std::snprintf(label, sizeof label, "%.1f", s);
        text(image, label, panel.at(s, 0.0) + cv::Point(-10, 20), 0.4);
    }
    text(image, "degrees per frame", panel.at(panel.maxSpeed / 2.0, 0.0) + cv::Point(-60, 40), 0.4);
    cv::line(image, panel.at(0.0, 0.0), panel.at(panel.maxSpeed, 0.0), kInk, 1);
    cv::line(image, panel.at(0.0, 0.0), panel.at(0.0, panel.maxValue), kInk, 1);
}

// Points are joined in the order of results, not sorted by speed, so the line reads left to right
// only when results rise in speed.
void series(Panel panel, const std::vector<SweepResult>& results, const std::function<double(const SweepResult&)>& value,
            const cv::Scalar& colour)
{
    cv::Mat& image = panel.image;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const cv::Point p = panel.at(results[i].degreesPerFrame, value(results[i]));
        cv::circle(image, p, 4, colour, cv::FILLED, cv::LINE_AA);
        if (i > 0) {
            cv::line(image, panel.at(results[i - 1].degreesPerFrame, value(results[i - 1])), p, colour, 2, cv::LINE_AA);
        }
    }
}

void legend(cv::Mat& image, int x, int y, const cv::Scalar& colour, const std::string& label)
{
    cv::line(image, {x, y - 4}, {x + 20, y - 4}, colour, 2, cv::LINE_AA);
    text(image, label, {x + 26, y}, 0.4);
}

} // namespace

bool writeSweepPlot(const std::vector<SweepResult>& results, const std::string& path, std::string* error)
{
    cv::Mat image(kPanelHeight, 2 * kPanelWidth, CV_8UC3, kWhite);
    std::vector<double> speeds;
    double maxSpeed = 0.0;
    // Starting at 1 keeps the key-frame scale above zero when every count is 0.
    int maxKeyFrames = 1;
    for (const SweepResult& r : results) {
        speeds.push_back(r.degreesPerFrame);
        maxSpeed = std::max(maxSpeed, r.degreesPerFrame);
        maxKeyFrames = std::max({maxKeyFrames, r.keyFrames, r.truthKeyFrames});
    }
    // The 1.1 leaves room right of the fastest point and the +1 room above the tallest count.
    // Example: a largest count of 12 gives a scale to 13 and integer step 13 / 5 = 2, so gridlines
    // at 0, 2, ..., 12; a count of 3 gives step 0, raised to 1 below.
    const Panel keyFrames{image, 0, maxSpeed * 1.1, static_cast<double>(maxKeyFrames + 1)};
    const int keyFrameStep = (maxKeyFrames + 1) / 5;
    axes(keyFrames, "Key frames made", speeds, std::max(1.0, static_cast<double>(keyFrameStep)));
    // Ground truth goes first so the tracker's series is drawn over it where they meet.
    series(
        keyFrames, results, [](const SweepResult& r) { return r.truthKeyFrames; }, kTruth);
    series(
        keyFrames, results, [](const SweepResult& r) { return r.keyFrames; }, kOurs);
    legend(image, kLeft + 10, kPanelHeight - kBottom - 26, kOurs, "tracker");
    legend(image, kLeft + 10, kPanelHeight - kBottom - 10, kTruth, "ground truth (7 degrees)");

    const Panel survival{image, kPanelWidth, maxSpeed * 1.1, 100.0};
    axes(survival, "Tracks surviving a frame (%)", speeds, 20.0);
    series(
        survival, results, [](const SweepResult& r) { return 100.0 * r.oursSurvival(); }, kOurs);
    series(
        survival, results, [](const SweepResult& r) { return 100.0 * r.openCvSurvival(); }, kRival);
    legend(image, kPanelWidth + kLeft + 10, kPanelHeight - kBottom - 26, kOurs, "tracker");
    legend(image, kPanelWidth + kLeft + 10, kPanelHeight - kBottom - 10, kRival, "OpenCV pyramidal LK");

    // cv::imwrite picks the encoder from the path's extension; the error text is set only when the
    // caller passed a string.
    if (!cv::imwrite(path, image)) {
        if (error != nullptr) {
            *error = "cannot write " + path;
        }
        return false;
    }
    return true;
}

} // namespace tamblin::bench
