// The whole per-frame analysis against OpenCV doing the same work, on a
// 1280x720 tamblin-synth orbit, in this one process.
//
// Equal work: the rival (KltRival) converts and reduces the same frame,
// keeps the previous pyramid, follows exactly the points our tracker follows
// in that frame with the same window (8x8), levels (4) and iterations (2),
// and detects Harris corners (at most 256) on exactly the frames where our
// tracker detects. Equal threads: both run at one, then at two threads (TBB's
// global limit for ours, cv::setNumThreads for OpenCV's TBB arena) on every
// frame. Equal memory: the C allocator is told to retain freed memory, so
// the rival's per-call buffers come from warm heap as our buffers, made once,
// do; a warm-up pass over the first frames touches everything on both sides.
//
// Each frame is rendered once, untimed, then goes through two instances of
// each side at each thread count, in an order that alternates from frame to
// frame, so that neither side always finds the frame in cache. Frames are
// sorted by what our tracker did: tracking only, or detection (key frames,
// relocalisation). Medians and 99th percentiles per kind and thread count
// are printed with the ratios (ours / OpenCV; at most 1.0 means ours is no
// slower). At one thread both sides do all their work on the calling thread
// (TBB's limit of one lets no worker in, OpenCV runs its loops inline), so
// that thread's CPU time is printed too: unlike the wall time it does not
// grow when the scheduler hands the core to another process, and on a
// loaded machine it is the steadier comparison.
#include "AllocationCounter.h"
#include "KltRival.h"
#include "WarmHeap.h"
#include "synth/SequenceGenerator.h"

#include "tracker/GrayConversion.h"
#include "tracker/GridSelection.h"
#include "tracker/Tracker.h"

#include <opencv2/core.hpp>
#include <tbb/global_control.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace tamblin;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kInstances = 2;
constexpr std::array<int, 2> kThreadCounts{1, 2};
// Frames of the warm-up pass, whose times are not kept.
constexpr int kWarmFrames = 10;

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// CPU time of the calling thread, in milliseconds.
double threadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Samples {
    std::vector<double> ours;
    std::vector<double> rival;
    std::vector<double> oursCpu;
    std::vector<double> rivalCpu;
};

// One of our trackers and its rival, fed the same frames.
struct Pair {
    tracker::Tracker ours;
    bench::KltRival rival{kWidth, kHeight};
    std::vector<std::uint8_t> grey = std::vector<std::uint8_t>(static_cast<std::size_t>(kWidth) * kHeight);
    std::vector<cv::Point2f> points;
    long allocations = 0;
    int disagreements = 0;

    Pair() { points.reserve(tracker::kMaxCorners); }
};

struct Measurement {
    Samples tracking;
    Samples detection;
};

// What our tracker does with a frame, known before either side is timed:
// an untimed pilot tracker sees every frame first. The decisions depend on
// the frames only (the random sampling of the robust estimators moves
// camera centres, never a decision), so every timed tracker decides alike;
// disagreements are counted and printed.
struct Plan {
    bool tracks = false;
    bool detects = false;
};

bool detectsOn(tracker::TrackerStatus status) { return status != tracker::TS_OK && status != tracker::TS_OK_STALE; }

// One frame through both sides of a pair, ours first or second.
void runFrame(Pair& pair, const std::uint8_t* bgra, const tracker::Mat3& rotation, const Plan& plan, bool oursFirst,
              Measurement* into)
{
    pair.points.clear();
    if (plan.tracks) {
        for (const tracker::Feature& f : pair.ours.currentFeatures()) {
            pair.points.emplace_back(f.x, f.y);
        }
    }
    double oursTime = 0.0;
    double rivalTime = 0.0;
    double oursCpu = 0.0;
    double rivalCpu = 0.0;
    const auto runOurs = [&] {
        const long before = bench::heapAllocations();
        const double cpuStart = threadMilliseconds();
        const auto start = Clock::now();
        tracker::frameToGray(bgra, pair.grey.data(), kWidth, kHeight);
        const tracker::TrackerStatus status = pair.ours.processFrame(bgra, pair.grey.data(), kWidth, kHeight, rotation, false);
        oursTime = millisecondsSince(start);
        oursCpu = threadMilliseconds() - cpuStart;
        if (into != nullptr) {
            pair.allocations += bench::heapAllocations() - before;
        }
        pair.disagreements += detectsOn(status) != plan.detects;
    };
    const auto runRival = [&] {
        const double cpuStart = threadMilliseconds();
        const auto start = Clock::now();
        pair.rival.frame(bgra, pair.points, plan.detects);
        rivalTime = millisecondsSince(start);
        rivalCpu = threadMilliseconds() - cpuStart;
    };
    if (oursFirst) {
        runOurs();
        runRival();
    } else {
        runRival();
        runOurs();
    }
    if (into != nullptr) {
        Samples& kind = plan.detects ? into->detection : into->tracking;
        kind.ours.push_back(oursTime);
        kind.rival.push_back(rivalTime);
        kind.oursCpu.push_back(oursCpu);
        kind.rivalCpu.push_back(rivalCpu);
    }
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(std::lround(p * static_cast<double>(values.size() - 1)));
    return values[std::min(at, values.size() - 1)];
}

double ratio(double ours, double rival) { return rival > 0.0 ? ours / rival : 0.0; }

void printRow(int threads, const char* kind, const Samples& samples)
{
    const double oursMedian = percentile(samples.ours, 0.5);
    const double rivalMedian = percentile(samples.rival, 0.5);
    const double oursTail = percentile(samples.ours, 0.99);
    const double rivalTail = percentile(samples.rival, 0.99);
    std::printf("  %d  %-9s %5zu  %7.2f %7.2f   %7.2f %7.2f   %6.3f %6.3f", threads, kind, samples.ours.size(), oursMedian,
                oursTail, rivalMedian, rivalTail, ratio(oursMedian, rivalMedian), ratio(oursTail, rivalTail));
    if (threads == 1) {
        const double oursCpu = percentile(samples.oursCpu, 0.5);
        const double rivalCpu = percentile(samples.rivalCpu, 0.5);
        std::printf("   %7.2f %7.2f   %6.3f", oursCpu, rivalCpu, ratio(oursCpu, rivalCpu));
    }
    std::printf("\n");
}

int frameCount(int argc, char** argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : 0;
    return frames > kWarmFrames ? frames : 200;
}

} // namespace

int main(int argc, char** argv)
{
    bench::retainFreedMemory();
    const int frames = frameCount(argc, argv);
    synth::SequenceOptions options;
    options.frames = frames;
    options.degrees = 120.0;
    options.noise = 1.0;
    const synth::SequenceGenerator generator(options);
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(kWidth) * kHeight * 4);
    std::vector<std::uint8_t> pilotGrey(static_cast<std::size_t>(kWidth) * kHeight);
    tracker::Tracker pilot;
    std::array<std::vector<std::unique_ptr<Pair>>, kThreadCounts.size()> pairs;
    std::array<Measurement, kThreadCounts.size()> measured;
    for (auto& perThreads : pairs) {
        for (int i = 0; i < kInstances; ++i) {
            perThreads.push_back(std::make_unique<Pair>());
        }
    }
    const double loadBefore = bench::loadAverage();
    const auto start = Clock::now();
    int turn = 0;
    for (int f = 0; f < frames; ++f) {
        generator.render(f, bgra.data());
        const tracker::Mat3 rotation = generator.pose(f).rotation;
        Plan plan;
        plan.tracks = tracker::isTrackingStatus(pilot.state()) && pilot.prevFeatureCount() > 0;
        tracker::frameToGray(bgra.data(), pilotGrey.data(), kWidth, kHeight);
        plan.detects = detectsOn(pilot.processFrame(bgra.data(), pilotGrey.data(), kWidth, kHeight, rotation, false));
        for (std::size_t t = 0; t < kThreadCounts.size(); ++t) {
            // Thread counts alternate in order too.
            const std::size_t which = (t + static_cast<std::size_t>(f)) % kThreadCounts.size();
            const int threads = kThreadCounts[which];
            const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
            cv::setNumThreads(threads);
            for (auto& pair : pairs[which]) {
                runFrame(*pair, bgra.data(), rotation, plan, (turn++ & 1) == 0, f < kWarmFrames ? nullptr : &measured[which]);
            }
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

    std::printf("Tracker pipeline (grey + processFrame) against OpenCV doing the same work, 1280x720 orbit of %d frames\n"
                "(%d warm-up frames not counted, %d instances per side and thread count, allocator retaining freed memory),\n"
                "load average %.1f before, %.1f after, %.0f s.\n\n",
                frames, kWarmFrames, kInstances, loadBefore, bench::loadAverage(), seconds);
    std::printf("  threads kind frames  ours ms: median   p99   OpenCV ms: median   p99   ratio: median  p99"
                "   CPU ms (one thread): ours  OpenCV  ratio\n");
    for (std::size_t t = 0; t < kThreadCounts.size(); ++t) {
        printRow(kThreadCounts[t], "tracking", measured[t].tracking);
        printRow(kThreadCounts[t], "detection", measured[t].detection);
    }
    long allocations = 0;
    int disagreements = 0;
    for (const auto& perThreads : pairs) {
        for (const auto& pair : perThreads) {
            allocations += pair->allocations;
            disagreements += pair->disagreements;
        }
    }
    std::printf("\n  our heap allocations in the timed frames: %ld; frames where a timed tracker decided otherwise than the"
                " pilot: %d; pilot key frames: %zu\n",
                allocations, disagreements, pilot.keyFrames().size());
    return 0;
}
