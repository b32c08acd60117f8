/*
 * Runs OpenCV's pyramidal Lucas-Kanade and Harris corner detection over each frame, with settings
 * matched to the tracker so the results can be compared. frame converts and shrinks the image and
 * builds the new pyramid. It then tracks from the pyramid kept from the previous call and keeps
 * the new one for the next call.
 */
#include "KltRival.h"

#include "tracker/TrackerTypes.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

namespace tamblin::bench {

namespace {

const cv::Size kWindowSize(KltRival::kWindow, KltRival::kWindow);
// Stops each level after kIterations or once a step falls below kStopStep pixels.
const cv::TermCriteria kCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, KltRival::kIterations, KltRival::kStopStep);

} // namespace

KltRival::KltRival(int width, int height)
    : m_width(width)
    , m_height(height)
    , m_grey(height, width, CV_8UC1)
    , m_working(tracker::kWorkingHeight, tracker::kWorkingWidth, CV_8UC1)
{
    m_next.reserve(256);
    m_status.reserve(256);
    m_error.reserve(256);
    m_corners.reserve(256);
}

void KltRival::frame(const std::uint8_t* bgra, const std::vector<cv::Point2f>& points, bool detect)
{
    // Wraps the caller's pixels without copying them; they are only read.
    const cv::Mat frame(m_height, m_width, CV_8UC4, const_cast<std::uint8_t*>(bgra));
    cv::cvtColor(frame, m_grey, cv::COLOR_BGRA2GRAY);
    cv::resize(m_grey, m_working, m_working.size(), 0, 0, cv::INTER_AREA);
    // Only the new frame's pyramid is built; the previous one is kept.
    cv::buildOpticalFlowPyramid(m_working, m_pyramid, kWindowSize, kMaxLevel);
    // Nothing is tracked on the first frame or without points; tracked() and status() then still
    // hold the results of the last tracking.
    if (!points.empty() && !m_previous.empty()) {
        trackWithKlt(m_previous, m_pyramid, points, m_next, m_status, m_error);
    }
    if (detect) {
        cv::goodFeaturesToTrack(m_working, m_corners, 256, 0.01, 8.0, cv::noArray(), 3, true, 0.04);
    }
    // After the swap, m_previous holds this frame's pyramid for the next call.
    std::swap(m_previous, m_pyramid);
}

void trackWithKlt(cv::InputArray previous, cv::InputArray current, const std::vector<cv::Point2f>& points,
                  std::vector<cv::Point2f>& next, std::vector<unsigned char>& status, std::vector<float>& error)
{
    cv::calcOpticalFlowPyrLK(previous, current, points, next, status, error, kWindowSize, KltRival::kMaxLevel, kCriteria);
}

} // namespace tamblin::bench
