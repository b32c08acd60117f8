// The tracker's per-frame stages against their OpenCV counterparts on
// 1280x720 frames from tamblin-synth, each pair in this one process, with
// the ratio (ours / OpenCV, lower is better) printed at the end. Every
// benchmark also reports the heap allocations per frame once warm. Both
// sides run with the work queue's default threads (all cores), with the C
// allocator retaining freed memory so that OpenCV's per-call buffers are
// warm too, and the tracking pair does the same work per call: the new
// frame's pyramid (the previous one is kept), then the same features with
// the same window, levels and iterations (KltRival).
#include "AllocationCounter.h"
#include "KltRival.h"
#include "WarmHeap.h"
#include "synth/SequenceGenerator.h"

#include "tracker/CornerExtraction.h"
#include "tracker/FeatureTracking.h"
#include "tracker/GrayConversion.h"
#include "tracker/GridSelection.h"
#include "tracker/ImagePyramid.h"
#include "tracker/ImageReduction.h"

#include "platform/Work.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace tamblin;
using tracker::kWorkingHeight;
using tracker::kWorkingWidth;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr std::size_t kWorkingPixels = static_cast<std::size_t>(kWorkingWidth) * kWorkingHeight;

// Two consecutive frames of an orbit, in every form the stages take.
struct Frames {
    std::vector<std::uint8_t> bgra[2];
    std::vector<std::uint8_t> grey[2];
    std::vector<std::uint8_t> working[2];

    Frames()
    {
        synth::SequenceOptions options;
        options.frames = 60;
        options.noise = 1.0;
        const synth::SequenceGenerator generator(options);
        for (int i = 0; i < 2; ++i) {
            bgra[i].resize(static_cast<std::size_t>(kWidth) * kHeight * 4);
            grey[i].resize(static_cast<std::size_t>(kWidth) * kHeight);
            working[i].resize(kWorkingPixels);
            generator.render(10 + i, bgra[i].data());
            tracker::frameToGray(bgra[i].data(), grey[i].data(), kWidth, kHeight);
            tracker::reduceFrame(grey[i].data(), kWidth, kHeight, working[i].data());
        }
    }
};

const Frames& frames()
{
    static const Frames instance;
    return instance;
}

// Runs the stage once untimed (warm-up), then times it and counts the heap
// allocations of the timed runs.
template <class Stage> void measure(benchmark::State& state, Stage&& stage)
{
    stage();
    const long before = bench::heapAllocations();
    for (auto _ : state) {
        stage();
    }
    state.counters["allocs/frame"]
        = static_cast<double>(bench::heapAllocations() - before) / static_cast<double>(state.iterations());
}

void BM_Grey_Ours(benchmark::State& state)
{
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(kWidth) * kHeight);
    measure(state, [&] { tracker::frameToGray(frames().bgra[0].data(), grey.data(), kWidth, kHeight); });
}

void BM_Grey_OpenCV(benchmark::State& state)
{
    const cv::Mat bgra(kHeight, kWidth, CV_8UC4, const_cast<std::uint8_t*>(frames().bgra[0].data()));
    cv::Mat grey(kHeight, kWidth, CV_8UC1);
    measure(state, [&] { cv::cvtColor(bgra, grey, cv::COLOR_BGRA2GRAY); });
}

void BM_Reduce_Ours(benchmark::State& state)
{
    std::vector<std::uint8_t> working(kWorkingPixels);
    measure(state, [&] { tracker::reduceFrame(frames().grey[0].data(), kWidth, kHeight, working.data()); });
}

void BM_Reduce_OpenCV(benchmark::State& state)
{
    const cv::Mat grey(kHeight, kWidth, CV_8UC1, const_cast<std::uint8_t*>(frames().grey[0].data()));
    cv::Mat working(kWorkingHeight, kWorkingWidth, CV_8UC1);
    measure(state, [&] { cv::resize(grey, working, cv::Size(kWorkingWidth, kWorkingHeight), 0, 0, cv::INTER_AREA); });
}

// The detection step's buffers, allocated once as the tracker does:
// smoothing, Harris, sub-pixel refinement, grid selection, descriptors.
struct Detection {
    tracker::WorkMaps maps;
    tracker::CornerExtractor extractor;
    std::vector<tracker::Feature> features = std::vector<tracker::Feature>(tracker::kMaxCorners);
    int count = 0;

    void run(const std::uint8_t* working) { count = extractor.extract(working, maps, features); }
};

void BM_Detect_Ours(benchmark::State& state)
{
    Detection detection;
    measure(state, [&] { detection.run(frames().working[0].data()); });
    state.counters["corners"] = detection.count;
}

void BM_Detect_OpenCV(benchmark::State& state)
{
    const cv::Mat working(kWorkingHeight, kWorkingWidth, CV_8UC1, const_cast<std::uint8_t*>(frames().working[0].data()));
    std::vector<cv::Point2f> corners;
    corners.reserve(256);
    measure(state, [&] { cv::goodFeaturesToTrack(working, corners, 256, 0.01, 8.0, cv::noArray(), 3, true, 0.04); });
    state.counters["corners"] = static_cast<double>(corners.size());
}

// The features detected in the first frame, tracked into the second.
const std::vector<tracker::Feature>& detectedFeatures()
{
    static const std::vector<tracker::Feature> features = [] {
        Detection detection;
        detection.run(frames().working[0].data());
        return std::vector<tracker::Feature>(detection.features.begin(), detection.features.begin() + detection.count);
    }();
    return features;
}

struct TrackingJob {
    const tracker::ImagePyramid* previous;
    const tracker::ImagePyramid* current;
    const std::vector<tracker::Feature>* features;
    std::vector<tracker::TrackResult>* results;
};

void BM_Track_Ours(benchmark::State& state)
{
    tracker::ImagePyramid previous;
    tracker::ImagePyramid current;
    previous.build(frames().working[0].data());
    std::vector<tracker::TrackResult> results(detectedFeatures().size());
    const TrackingJob job{&previous, &current, &detectedFeatures(), &results};
    int kept = 0;
    measure(state, [&] {
        // The new frame's pyramid, then one task per feature.
        current.build(frames().working[1].data());
        platform::work::parallelFor(0, job.features->size(), [&job](std::size_t i) {
            const tracker::Feature& f = (*job.features)[i];
            (*job.results)[i] = tracker::trackAndVerifyFeature(*job.previous, *job.current, f.x, f.y);
        });
    });
    for (const tracker::TrackResult& r : results) {
        kept += r.score > 0.8f;
    }
    state.counters["features"] = static_cast<double>(results.size());
    state.counters["kept"] = kept;
}

void BM_Track_OpenCV(benchmark::State& state)
{
    const cv::Mat before(kWorkingHeight, kWorkingWidth, CV_8UC1, const_cast<std::uint8_t*>(frames().working[0].data()));
    const cv::Mat after(kWorkingHeight, kWorkingWidth, CV_8UC1, const_cast<std::uint8_t*>(frames().working[1].data()));
    const cv::Size window(bench::KltRival::kWindow, bench::KltRival::kWindow);
    std::vector<cv::Mat> previous;
    std::vector<cv::Mat> current;
    cv::buildOpticalFlowPyramid(before, previous, window, bench::KltRival::kMaxLevel);
    std::vector<cv::Point2f> points;
    for (const tracker::Feature& f : detectedFeatures()) {
        points.emplace_back(f.x, f.y);
    }
    std::vector<cv::Point2f> next(points.size());
    std::vector<unsigned char> status(points.size());
    std::vector<float> error(points.size());
    measure(state, [&] {
        cv::buildOpticalFlowPyramid(after, current, window, bench::KltRival::kMaxLevel);
        bench::trackWithKlt(previous, current, points, next, status, error);
    });
    int kept = 0;
    for (unsigned char s : status) {
        kept += s;
    }
    state.counters["features"] = static_cast<double>(points.size());
    state.counters["kept"] = kept;
}

BENCHMARK(BM_Grey_Ours)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Grey_OpenCV)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Reduce_Ours)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Reduce_OpenCV)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Detect_Ours)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Detect_OpenCV)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Track_Ours)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Track_OpenCV)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Console output as usual, plus the real time per frame of each run, so
// that the ratios can be printed once every pair has run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // With --benchmark_repetitions the median of the repetitions counts.
        for (const Run& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool single = run.run_type == Run::RT_Iteration && m_medians.count(run.run_name.function_name) == 0;
            if ((median || single) && run.iterations > 0) {
                m_seconds[run.run_name.function_name] = run.real_accumulated_time / static_cast<double>(run.iterations);
            }
            if (median) {
                m_medians.insert(run.run_name.function_name);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const
    {
        std::printf("\nratio ours / OpenCV (at most 1.0 means ours is no slower)\n");
        for (const char* stage : {"Grey", "Reduce", "Detect", "Track"}) {
            const auto ours = m_seconds.find(std::string("BM_") + stage + "_Ours");
            const auto rival = m_seconds.find(std::string("BM_") + stage + "_OpenCV");
            if (ours != m_seconds.end() && rival != m_seconds.end() && rival->second > 0.0) {
                std::printf("  %-7s %.3f  (%.1f us vs %.1f us)\n", stage, ours->second / rival->second, ours->second * 1e6,
                            rival->second * 1e6);
            }
        }
    }

private:
    std::map<std::string, double> m_seconds;
    std::set<std::string> m_medians;
};

} // namespace

int main(int argc, char** argv)
{
    bench::retainFreedMemory();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    frames();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
