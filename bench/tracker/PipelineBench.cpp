// The whole per-frame analysis over a 300-frame 1280x720 orbit from
// tamblin-synth: our tracker (grey conversion and processFrame) against an
// OpenCV KLT pipeline on the same frames in this same process (grey
// conversion, reduction to 640x360, pyramid, calcOpticalFlowPyrLK on as many
// points as our tracker follows, and goodFeaturesToTrack on the frames where
// our tracker detects). Frames are rendered one at a time, untimed, and each
// goes through both pipelines; the medians and 99th percentiles of tracking
// frames and of detection frames are printed with the ratios.
#include "AllocationCounter.h"
#include "SequenceGenerator.h"

#include "tracker/GrayConversion.h"
#include "tracker/Tracker.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using namespace tamblin;
using tracker::kWorkingHeight;
using tracker::kWorkingWidth;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFrames = 300;
// Frames before this one warm the buffers up; allocations are counted after.
constexpr int kWarmFrames = 10;

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Times {
    std::vector<double> tracking;
    std::vector<double> detection;
};

struct Results {
    Times ours;
    Times openCv;
    long allocations = 0;
    int allocatingFrames = 0;
    int keyFrames = 0;
    int measuredFrames = 0;
};

Results& results()
{
    static Results instance;
    return instance;
}

// OpenCV's side: its own points, pyramids and buffers, kept across frames.
class KltPipeline {
public:
    KltPipeline() : m_grey(kHeight, kWidth, CV_8UC1), m_working(kWorkingHeight, kWorkingWidth, CV_8UC1) { }

    void run(const std::uint8_t* bgra, int points, bool detect)
    {
        const cv::Mat frame(kHeight, kWidth, CV_8UC4, const_cast<std::uint8_t*>(bgra));
        cv::cvtColor(frame, m_grey, cv::COLOR_BGRA2GRAY);
        cv::resize(m_grey, m_working, m_working.size(), 0, 0, cv::INTER_AREA);
        cv::buildOpticalFlowPyramid(m_working, m_pyramid, cv::Size(21, 21), 3);
        if (points > 0 && !m_points.empty() && !m_previous.empty()) {
            // As many points as our tracker follows in this frame.
            m_tracked.assign(m_points.begin(), m_points.end());
            while (static_cast<int>(m_tracked.size()) < points) {
                m_tracked.push_back(m_points[m_tracked.size() % m_points.size()]);
            }
            m_tracked.resize(static_cast<std::size_t>(points));
            cv::calcOpticalFlowPyrLK(m_previous, m_pyramid, m_tracked, m_next, m_status, m_error, cv::Size(21, 21), 3);
            m_points.clear();
            for (std::size_t i = 0; i < m_next.size(); ++i) {
                if (m_status[i] != 0) {
                    m_points.push_back(m_next[i]);
                }
            }
        }
        if (detect || m_points.empty()) {
            cv::goodFeaturesToTrack(m_working, m_points, 256, 0.01, 8.0, cv::noArray(), 3, true, 0.04);
        }
        std::swap(m_previous, m_pyramid);
    }

private:
    cv::Mat m_grey;
    cv::Mat m_working;
    std::vector<cv::Mat> m_pyramid;
    std::vector<cv::Mat> m_previous;
    std::vector<cv::Point2f> m_points;
    std::vector<cv::Point2f> m_tracked;
    std::vector<cv::Point2f> m_next;
    std::vector<unsigned char> m_status;
    std::vector<float> m_error;
};

void BM_Pipeline(benchmark::State& state)
{
    synth::SequenceOptions options;
    options.frames = kFrames;
    options.degrees = 90.0;
    options.noise = 1.0;
    const synth::SequenceGenerator generator(options);
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(kWidth) * kHeight * 4);
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(kWidth) * kHeight);
    Results& r = results();
    r = Results{};
    r.ours.tracking.reserve(kFrames);
    r.ours.detection.reserve(kFrames);
    r.openCv.tracking.reserve(kFrames);
    r.openCv.detection.reserve(kFrames);
    for (auto _ : state) {
        tracker::Tracker ours;
        KltPipeline klt;
        for (int f = 0; f < kFrames; ++f) {
            state.PauseTiming();
            generator.render(f, bgra.data());
            const tracker::Mat3 rotation = generator.pose(f).rotation;
            const int followed = ours.prevFeatureCount();
            state.ResumeTiming();

            const long allocationsBefore = bench::heapAllocations();
            const auto start = Clock::now();
            tracker::frameToGray(bgra.data(), grey.data(), kWidth, kHeight);
            const tracker::TrackerStatus status = ours.processFrame(bgra.data(), grey.data(), kWidth, kHeight, rotation, false);
            const double oursTime = millisecondsSince(start);
            const long allocations = bench::heapAllocations() - allocationsBefore;
            // Detection runs on every frame that is not plain tracking.
            const bool detected = status != tracker::TS_OK && status != tracker::TS_OK_STALE;

            const auto rivalStart = Clock::now();
            klt.run(bgra.data(), followed, detected);
            const double rivalTime = millisecondsSince(rivalStart);

            (detected ? r.ours.detection : r.ours.tracking).push_back(oursTime);
            (detected ? r.openCv.detection : r.openCv.tracking).push_back(rivalTime);
            r.keyFrames += status == tracker::TS_OK_KEYFRAME;
            if (f >= kWarmFrames) {
                ++r.measuredFrames;
                r.allocations += allocations;
                r.allocatingFrames += allocations > 0;
            }
        }
    }
    state.counters["keyframes"] = r.keyFrames;
    state.counters["allocs/frame"] = r.measuredFrames > 0 ? static_cast<double>(r.allocations) / r.measuredFrames : 0.0;
}

BENCHMARK(BM_Pipeline)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

void printRow(const char* kind, const std::vector<double>& ours, const std::vector<double>& rival)
{
    const double oursMedian = percentile(ours, 0.5);
    const double rivalMedian = percentile(rival, 0.5);
    std::printf("  %-9s %4zu frames  ours median %6.2f ms  p99 %6.2f ms   OpenCV median %6.2f ms  p99 %6.2f ms   ratio %.3f\n",
                kind, ours.size(), oursMedian, percentile(ours, 0.99), rivalMedian, percentile(rival, 0.99),
                rivalMedian > 0.0 ? oursMedian / rivalMedian : 0.0);
}

void printSummary()
{
    const Results& r = results();
    std::printf("\nper-frame time, ours (grey + processFrame) / OpenCV KLT (at most 1.0 means ours is no slower)\n");
    printRow("tracking", r.ours.tracking, r.openCv.tracking);
    printRow("detection", r.ours.detection, r.openCv.detection);
    std::vector<double> ours = r.ours.tracking;
    ours.insert(ours.end(), r.ours.detection.begin(), r.ours.detection.end());
    std::vector<double> rival = r.openCv.tracking;
    rival.insert(rival.end(), r.openCv.detection.begin(), r.openCv.detection.end());
    printRow("all", ours, rival);
    std::printf("  key frames %d; after %d warm-up frames: %ld heap allocations in %d frames, %d frames allocated\n", r.keyFrames,
                kWarmFrames, r.allocations, r.measuredFrames, r.allocatingFrames);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    printSummary();
    benchmark::Shutdown();
    return 0;
}
