// Importing a video as a capture against decoding it alone, in one process.
//
// The file: 60 s of 1280x720 at 30 fps, H.264, a walk once around the
// synthetic object (the orbit rendered here and piped to the ffmpeg
// program; made in the setup, not committed).
//
// "import" is the whole road of `tamblin capture --video`: the file opened
// and probed, every frame decoded, converted to BGRA and turned upright,
// through the tablet capture screen in automatic mode (the tracker on every
// frame, photos at its key frames written as JPEGs with their thumbnails).
// "decode" is the rival: the same file through the same GStreamer decoder
// (uridecodebin picks avdec_h264 for both) into a sink that drops the
// frames, as fast as it can. Both run interleaved, after one uncounted
// round each. Goal: import at most 1.5x decode, and at least 3x real time.
#include "Interleaved.h"

#include "app/VideoCaptureRun.h"
#include "capture/CameraView.h"
#include "capture/SyntheticCameraSource.h"
#include "platform/UserDefaults.h"
#include "platform/camera/CaptureDevice.h"
#include "platform/camera/GStreamerSource.h"
#include "platform/qt/QtRunLoop.h"
#include "storage/CoreObj.h"
#include "synth/SequenceOptions.h"

#include <QApplication>
#include <QEventLoop>

#include <gst/gst.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <unistd.h>

namespace {

using namespace tamblin;
namespace camera = platform::camera;

constexpr int kSeconds = 60;
constexpr int kRate = 30;
constexpr int kRounds = 3;

bool makeVideo(const std::string& path)
{
    synth::SequenceOptions orbit;
    orbit.frames = kSeconds * kRate;
    orbit.degrees = 360;
    orbit.withAttitude = false;
    capture::SyntheticCameraSource source(orbit);
    const std::string command = "ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt bgra -s 1280x720 -r 30 -i - "
                                "-c:v libx264 -preset veryfast -crf 20 -pix_fmt yuv420p "
        + path;
    FILE* encoder = popen(command.c_str(), "w");
    if (encoder == nullptr) {
        return false;
    }
    for (int i = 0; i < orbit.frames; ++i) {
        const std::optional<camera::VideoFrame> frame = source.frame(std::size_t(i));
        if (!frame || std::fwrite(frame->bgra.data(), 1, frame->bgra.size(), encoder) != frame->bgra.size()) {
            pclose(encoder);
            return false;
        }
    }
    return pclose(encoder) == 0;
}

// Every frame decoded into a sink that drops it.
bool decodeOnly(const std::string& path)
{
    gchar* uri = gst_filename_to_uri(path.c_str(), nullptr);
    const std::string description = std::string("uridecodebin uri=") + uri + " ! fakesink sync=false";
    g_free(uri);
    GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
    if (pipeline == nullptr) {
        return false;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message
        = gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    const bool ended = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
    if (message != nullptr) {
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ended;
}

struct ImportResult {
    std::size_t frames = 0;
    int photos = 0;
};

// The capture road on the file, into a project folder of its own.
ImportResult importVideo(const std::string& path, const std::filesystem::path& folder)
{
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    platform::UserDefaults defaults((folder / "defaults.json").string());
    storage::CoreObj store(defaults, nullptr);
    std::string error;
    const auto video = camera::GStreamerSource::openFile(path, &error);
    if (!video) {
        std::cerr << error << "\n";
        return {};
    }
    QEventLoop loop;
    camera::DeviceRegistry devices;
    devices.connect(app::VideoCaptureRun::videoDevice(video, [&loop] { loop.quit(); }));
    capture::CameraView::Environment environment;
    environment.runLoop = platform::RunLoop::main();
    environment.devices = &devices;
    environment.store = &store;
    environment.documents = folder.string();
    environment.tablet = true;
    environment.statusBarOrientation = [] { return 3; };
    environment.liveOverlay = false;
    environment.startSession = false;
    capture::CameraView view("CameraView", environment);
    view.Init();
    view.viewDidAppear();
    app::VideoCaptureRun run(view, video);
    run.start(nullptr);
    loop.exec();
    run.finish();
    return {run.progress().frames, run.progress().photos};
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    platform::QtRunLoop runLoop;
    platform::RunLoop::setMain(&runLoop);
    gst_init(&argc, &argv);

    const std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("tamblin-video-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "orbit.mp4").string();
    std::cout << "making " << kSeconds << " s of 1280x720 at " << kRate << " fps (H.264)..." << std::endl;
    if (!makeVideo(path)) {
        std::cerr << "the video could not be made (is the ffmpeg program installed?)\n";
        return 1;
    }
    std::cout << "file " << std::filesystem::file_size(path) / 1024 << " KiB" << std::endl;

    ImportResult last;
    bool decoded = true;
    const auto runs = bench::interleaved(kRounds,
                                         {
                                             {"decode", [&] { decoded = decodeOnly(path) && decoded; }},
                                             {"import", [&] { last = importVideo(path, folder / "import"); }},
                                         });
    std::filesystem::remove_all(folder);
    if (!decoded || last.frames != std::size_t(kSeconds) * std::size_t(kRate)) {
        std::cerr << "a run failed: decoded " << decoded << ", imported frames " << last.frames << "\n";
        return 1;
    }
    const bench::Runs& decode = runs.at("decode");
    const bench::Runs& import = runs.at("import");
    std::printf("decode  wall %.2f s  cpu %.2f s   (%d rounds, medians)\n", decode.medianWall(), decode.medianCpu(), kRounds);
    std::printf("import  wall %.2f s  cpu %.2f s   %zu frames, %d photos\n", import.medianWall(), import.medianCpu(), last.frames,
                last.photos);
    std::printf("import / decode: wall %.2fx  cpu %.2fx   (goal: at most 1.5x)\n", import.medianWall() / decode.medianWall(),
                import.medianCpu() / decode.medianCpu());
    std::printf("import speed: %.1fx real time   (goal: at least 3x)\n", double(kSeconds) / import.medianWall());
    platform::RunLoop::setMain(nullptr);
    return 0;
}
