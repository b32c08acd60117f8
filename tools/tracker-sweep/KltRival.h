#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <vector>

namespace tamblin::bench {

// OpenCV's pyramidal Lucas-Kanade pipeline set up to do the tracker's work
// and no more: the same grey conversion and reduction to the 640x360
// working image, a four-level pyramid of which the previous frame's is kept,
// an 8x8 window, at most 2 iterations per level stopping below the same
// 0.01-pixel step, and Harris corners (at most 256) on the same frames as the
// tracker detects. Every buffer belongs to the object and is reused.
class KltRival {
public:
    static constexpr int kWindow = 8;
    static constexpr int kMaxLevel = 3;
    static constexpr int kIterations = 2;
    static constexpr double kStopStep = 0.01;

    KltRival(int width, int height);

    // One frame: the points to follow from the previous frame (working-image
    // coordinates; none on a frame that tracks nothing) and whether corners
    // are detected.
    void frame(const std::uint8_t* bgra, const std::vector<cv::Point2f>& points, bool detect);

    const std::vector<unsigned char>& status() const { return m_status; }
    const std::vector<cv::Point2f>& tracked() const { return m_next; }
    const std::vector<cv::Point2f>& corners() const { return m_corners; }

private:
    int m_width;
    int m_height;
    cv::Mat m_grey;
    cv::Mat m_working;
    std::vector<cv::Mat> m_pyramid;
    std::vector<cv::Mat> m_previous;
    std::vector<cv::Point2f> m_next;
    std::vector<unsigned char> m_status;
    std::vector<float> m_error;
    std::vector<cv::Point2f> m_corners;
};

// The same Lucas-Kanade settings for a single pair of working images
// (used by the tests that set the tracker's survival against OpenCV's).
// Pyramids (or plain images) previous and current, as calcOpticalFlowPyrLK
// takes them.
void trackWithKlt(cv::InputArray previous, cv::InputArray current, const std::vector<cv::Point2f>& points,
                  std::vector<cv::Point2f>& next, std::vector<unsigned char>& status, std::vector<float>& error);

} // namespace tamblin::bench
