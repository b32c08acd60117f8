// The capture screen's live view on Mesa's software renderer, headless: one
// 1280x720 synthetic camera frame through the screen's frame handler to the
// painted widget, per iteration. "overlay" is the tablet's path (the frame
// uploaded to the overlay, drawn with GL, read back and painted), with and
// without the tracker; "plain" paints the frame as it came, the least a
// screen showing the camera must do. items_per_second is frames shown per
// second of wall time (the GL work runs on the renderer's own threads). The
// frames are rendered before timing and cycled; every buffer the path
// allocates is warmed by a few untimed frames first.
#include "capture/CameraView.h"
#include "capture/LiveView.h"
#include "capture/SyntheticCameraSource.h"
#include "platform/ManualRunLoop.h"
#include "platform/UserDefaults.h"
#include "storage/CoreObj.h"
#include "synth/SequenceOptions.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

using namespace tamblin;
namespace camera = platform::camera;

constexpr int kFrames = 30;
constexpr int kWarmFrames = 5;

const std::vector<camera::VideoFrame>& orbitFrames()
{
    static const std::vector<camera::VideoFrame> frames = [] {
        synth::SequenceOptions options;
        options.frames = kFrames;
        options.degrees = 2.0 * kFrames;
        capture::SyntheticCameraSource source(options);
        std::vector<camera::VideoFrame> made;
        for (int i = 0; i < kFrames; ++i) {
            made.push_back(*source.frame(std::size_t(i)));
        }
        return made;
    }();
    return frames;
}

struct Screen {
    explicit Screen(bool overlay)
        : folder(std::filesystem::temp_directory_path() / ("tamblin-overlay-bench-" + std::to_string(::getpid())))
        , defaults((folder / "defaults.json").string())
        , store(defaults, nullptr)
    {
        std::filesystem::create_directories(folder);
        platform::RunLoop::setMain(&loop);
        capture::CameraView::Environment environment;
        environment.runLoop = &loop;
        environment.devices = &devices;
        environment.store = &store;
        environment.documents = folder.string();
        environment.tablet = true;
        environment.liveOverlay = overlay;
        environment.startSession = false;
        view = std::make_unique<capture::CameraView>("CameraView", environment);
        view->Init();
        view->show();
    }
    ~Screen()
    {
        view.reset();
        platform::RunLoop::setMain(nullptr);
        std::filesystem::remove_all(folder);
    }
    void show(const camera::VideoFrame& frame)
    {
        view->captureOutputDidOutputSampleBuffer(frame);
        view->liveView()->repaint();
    }

    std::filesystem::path folder;
    platform::ManualRunLoop loop;
    platform::UserDefaults defaults;
    storage::CoreObj store;
    camera::DeviceRegistry devices;
    std::unique_ptr<capture::CameraView> view;
};

void runFrames(benchmark::State& state, bool overlay, bool tracker)
{
    const auto& frames = orbitFrames();
    Screen screen(overlay);
    if (overlay && !screen.view->harrisView()) {
        state.SkipWithError("no GL context for the overlay");
        return;
    }
    screen.view->switchValueChanged(tracker);
    std::size_t next = 0;
    for (int i = 0; i < kWarmFrames; ++i) {
        screen.show(frames[next++ % frames.size()]);
    }
    for ([[maybe_unused]] auto _ : state) {
        screen.show(frames[next++ % frames.size()]);
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()));
    // With the tracker, its key frames take photos as in a capture (written
    // on the writer's thread; past 40 the limit refuses them).
    state.counters["photos"] = screen.view->m_numberOfPictures;
}

void BM_OverlayFrame(benchmark::State& state) { runFrames(state, true, false); }
void BM_OverlayFrameWithTracker(benchmark::State& state) { runFrames(state, true, true); }
void BM_PlainFrame(benchmark::State& state) { runFrames(state, false, false); }

BENCHMARK(BM_OverlayFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_OverlayFrameWithTracker)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_PlainFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
