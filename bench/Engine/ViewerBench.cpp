// The viewer on Mesa's software renderer, headless: one frame of a
// 500,000-triangle textured mesh at 1024x768 (target 80 ms), the pivot ray
// cast on that mesh against testing every triangle (target 1 ms), and the
// time from opening a project with a 500,000-face ".msh" to its first frame
// in a running program that has opened one before (target 250 ms), with the
// first open of the program's life beside it. Every frame benchmark also
// counts the heap allocations (operator new) per frame once warm, which
// must be none. Prints the figures against their targets at the end.
#include "AllocationCounter.h"
#include "Interleaved.h"
#include "RunTimes.h"
#include "WarmHeap.h"

#include "Engine/MeshBinary.h"
#include "Engine/MeshChunking.h"
#include "Engine/gl/GlTextures.h"
#include "Engine/gl/OglEngine.h"
#include "Engine/textures/TextureImage.h"
#include "Engine/view/OglView.h"
#include "Engine/viewer/RayPick.h"
#include "platform/gl/Context.h"

#include <GLES/gl.h>
#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <unistd.h>

namespace {

using namespace tamblin;
using bench::secondsPerRun;
using bench::timed;

// 501 x 501 vertices: 500,000 triangles in eight chunks.
constexpr int kSide = 501;
constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// A bumpy upright sheet in the x-z plane, facing the home view, textured.
engine::Mesh bumpySheet()
{
    engine::Mesh mesh;
    for (int row = 0; row < kSide; ++row)
        for (int column = 0; column < kSide; ++column) {
            const float x = float(column) / (kSide - 1) * 2 - 1;
            const float z = float(row) / (kSide - 1) * 2 - 1;
            mesh.parse.positions.push({x, 0.05f * std::sin(x * 40) * std::cos(z * 30), z});
            mesh.parse.texcoords.push({float(column) / (kSide - 1), 1 - float(row) / (kSide - 1)});
        }
    engine::FaceGroup group;
    group.name = "skin";
    for (int row = 0; row + 1 < kSide; ++row)
        for (int column = 0; column + 1 < kSide; ++column) {
            const auto v = [&](int r, int c) { return int32_t(r * kSide + c); };
            group.faces.push(engine::Face{v(row, column), v(row, column + 1), v(row + 1, column + 1)});
            group.faces.push(engine::Face{v(row, column), v(row + 1, column + 1), v(row + 1, column)});
        }
    group.faceCount = uint32_t(group.faces.size());
    mesh.parse.groups.push_back(std::move(group));
    engine::Material material;
    material.name = "skin";
    material.texturePath = "tex_0.jpg";
    mesh.materials.push_back(material);
    if (!engine::BuildChunks(mesh))
        std::abort();
    mesh.FreeParseState();
    return mesh;
}

struct Fixture {
    std::string folder;
    // The same files again, for opens that take turns between two projects.
    std::string secondFolder;
    engine::Mesh mesh = bumpySheet();

    Fixture()
    {
        folder = (std::filesystem::temp_directory_path() / "tamblin-viewer-bench-XXXXXX").string();
        if (!mkdtemp(folder.data()))
            std::abort();
        QImage texture(1024, 1024, QImage::Format_RGB32);
        for (int y = 0; y < texture.height(); ++y)
            for (int x = 0; x < texture.width(); ++x)
                texture.setPixel(x, y, qRgb((x * 7) & 255, (y * 5) & 255, ((x ^ y) * 3) & 255));
        if (!texture.save(QString::fromStdString(folder + "/tex_0.jpg"), "JPEG")
            || !engine::WriteBinary(mesh, folder + "/tex.msh"))
            std::abort();
        secondFolder = folder + "/second";
        std::error_code error;
        std::filesystem::create_directory(secondFolder, error);
        for (const char* name : {"tex_0.jpg", "tex.msh"})
            std::filesystem::copy_file(folder + "/" + name, secondFolder + "/" + name, error);
        if (error)
            std::abort();
    }
    ~Fixture() { std::filesystem::remove_all(folder); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

// Times the frames under `name` and records the heap allocations they make
// under `allocationsName`, per frame. Only the frames are counted: the
// benchmark's own record keeping allocates too.
template <class Frame> void timedFrames(benchmark::State& state, const char* name, const char* allocationsName, Frame&& frame)
{
    long allocations = 0;
    timed(state, name, [&] {
        const long before = bench::heapAllocations();
        frame();
        allocations += bench::heapAllocations() - before;
    });
    const double perFrame = double(allocations) / double(state.iterations());
    state.counters["allocations_per_frame"] = perFrame;
    secondsPerRun()[allocationsName] = perFrame;
}

void BM_Frame500kTextured(benchmark::State& state)
{
    Fixture& f = fixture();
    auto context = platform::gl::Context::create(kWidth, kHeight);
    if (!context) {
        state.SkipWithError("no GL context");
        return;
    }
    engine::Mesh& mesh = f.mesh;
    const auto ids = engine::LoadMeshTextures(mesh, f.folder,
                                              [](const engine::TextureImage& image) { return engine::uploadTexture(image); });
    engine::OglEngine engine(kWidth, kHeight);
    engine.setMesh(&mesh);
    const bool readBack = state.range(0) != 0;
    // Read back into a frame kept across frames, as the viewer does.
    std::vector<uint8_t> frame(size_t(kWidth) * kHeight * 4);
    // The first frames compile the renderer's code for this state and size
    // the read-back's row buffer.
    for (int warm = 0; warm < 2; ++warm) {
        engine.render();
        context->readPixelsInto(frame.data(), size_t(kWidth) * 4);
    }
    // Build the pivot finder now, so that it does not take the cores from
    // the frames measured.
    benchmark::DoNotOptimize(engine.pick().triangleCount());
    timedFrames(state, readBack ? "frame and read-back" : "frame",
                readBack ? "allocations per frame and read-back" : "allocations per frame", [&] {
                    engine.render();
                    if (readBack)
                        context->readPixelsInto(frame.data(), size_t(kWidth) * 4);
                    else
                        glFinish();
                });
    engine.setMesh(nullptr);
    for (int32_t id : ids)
        engine::deleteTexture(id);
    for (engine::Material& material : mesh.materials)
        material.textureId = -1;
}
BENCHMARK(BM_Frame500kTextured)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Rays from the home view's eye through a spread of view points.
std::vector<engine::Ray> homeRays(const engine::Mesh& mesh)
{
    engine::ViewCamera camera;
    camera.setViewSize(kWidth, kHeight);
    camera.home(mesh.boundingBox());
    std::vector<engine::Ray> rays;
    for (int i = 0; i < 64; ++i)
        rays.push_back(camera.rayThrough({float((i * 37) % kWidth), float((i * 53) % kHeight)}));
    return rays;
}

void BM_PickHierarchy(benchmark::State& state)
{
    Fixture& f = fixture();
    const engine::RayPick pick(f.mesh);
    const auto rays = homeRays(f.mesh);
    size_t next = 0;
    timed(state, "pick", [&] { benchmark::DoNotOptimize(pick.nearestHit(rays[next++ % rays.size()])); });
}
BENCHMARK(BM_PickHierarchy)->Unit(benchmark::kMicrosecond);

// The rival: the same answer from testing every triangle of every chunk.
void BM_PickEveryTriangle(benchmark::State& state)
{
    Fixture& f = fixture();
    const auto rays = homeRays(f.mesh);
    size_t next = 0;
    timed(state, "pick every triangle",
          [&] { benchmark::DoNotOptimize(engine::nearestHitOfEveryTriangle(f.mesh, rays[next++ % rays.size()])); });
}
BENCHMARK(BM_PickEveryTriangle)->Unit(benchmark::kMillisecond);

void BM_PickHierarchyBuild(benchmark::State& state)
{
    Fixture& f = fixture();
    timed(state, "pick build", [&] { benchmark::DoNotOptimize(engine::RayPick(f.mesh).triangleCount()); });
}
BENCHMARK(BM_PickHierarchyBuild)->Unit(benchmark::kMillisecond);

// Opens the project in `folder` at the benchmark's size and draws its first
// frame: what a person waits for after choosing a project. Closing the view
// is not part of it.
std::unique_ptr<engine::OglView> openToFirstFrame(const std::string& folder)
{
    auto view = std::make_unique<engine::OglView>();
    if (!view->initWithFrame(QRect(0, 0, kWidth, kHeight), folder, nullptr) || !view->meshLoaded())
        return nullptr;
    view->drawView(0);
    benchmark::DoNotOptimize(view->lastFrame().constBits());
    return view;
}

// The benchmark's loop over opens, each answering its wall and process CPU
// time (every thread: Mesa's rasterising threads too), or nothing when the
// project did not open. The wall time is the iteration's; the CPU time is a
// counter beside it.
template <class Open> void timeOpens(benchmark::State& state, const char* name, Open&& open)
{
    double total = 0;
    double cpu = 0;
    while (state.KeepRunning()) {
        const std::optional<bench::Seconds> s = open();
        if (!s) {
            state.SkipWithError("the project did not open");
            return;
        }
        state.SetIterationTime(s->wall);
        total += s->wall;
        cpu += s->cpu;
    }
    state.counters["process_cpu_ms"] = cpu * 1e3 / double(state.iterations());
    secondsPerRun()[name] = total / double(state.iterations());
}

// A project opened in a running program that has shown one before: the
// program keeps the viewer's GL context for its life, so this is the open
// of the second, third... project. Two project folders holding the same
// files take turns, so nothing is owed to having opened the very same
// folder last. The heap is the program's own (no retainFreedMemory: the
// program does not call it either); the files are in the page cache, as
// after the first open.
void BM_OpenToFirstFrame(benchmark::State& state)
{
    Fixture& f = fixture();
    const std::string folders[] = {f.folder, f.secondFolder};
    if (!openToFirstFrame(f.folder)) {
        state.SkipWithError("the project did not open");
        return;
    }
    size_t next = 1; // the other folder than the one just opened
    timeOpens(state, "open to first frame", [&]() -> std::optional<bench::Seconds> {
        std::unique_ptr<engine::OglView> view;
        const bench::Seconds s = bench::timeOnce([&] { view = openToFirstFrame(folders[next++ % 2]); });
        if (!view)
            return std::nullopt;
        return s;
    });
}

// The first open of the program's life, in a fresh child process each time
// (Qt started, nothing else done): a new GL context, its shaders compiled
// on the first frame, every buffer on memory new to the process.
void BM_FirstOpenOfTheProgram(benchmark::State& state)
{
    Fixture& f = fixture();
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) {
        state.SkipWithError("no path to this program");
        return;
    }
    const std::string command = std::string(self) + " --first-open '" + f.folder + "'";
    timeOpens(state, "first open of the program", [&]() -> std::optional<bench::Seconds> {
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> child(popen(command.c_str(), "r"), &pclose);
        bench::Seconds s;
        if (!child || std::fscanf(child.get(), "%lf %lf", &s.wall, &s.cpu) != 2)
            return std::nullopt;
        return s;
    });
}

// The child side of the above: one open, its wall and CPU seconds on stdout.
int firstOpen(const std::string& folder)
{
    std::unique_ptr<engine::OglView> view;
    const bench::Seconds s = bench::timeOnce([&] { view = openToFirstFrame(folder); });
    if (!view)
        return 1;
    std::printf("%.6f %.6f\n", s.wall, s.cpu);
    return 0;
}

// The viewer's own frame (render, read-back into the view's picture) once
// warm: the pivot finder built, a few frames drawn.
void BM_ViewerFrameAllocations(benchmark::State& state)
{
    Fixture& f = fixture();
    auto view = std::make_unique<engine::OglView>();
    if (!view->initWithFrame(QRect(0, 0, kWidth, kHeight), f.folder, nullptr) || !view->meshLoaded()) {
        state.SkipWithError("the project did not open");
        return;
    }
    for (int warm = 0; warm < 3; ++warm)
        view->drawView(0);
    benchmark::DoNotOptimize(view->engine()->pick().triangleCount());
    timedFrames(state, "viewer frame", "allocations per viewer frame", [&] {
        view->drawView(0);
        benchmark::DoNotOptimize(view->lastFrame().constBits());
    });
}
BENCHMARK(BM_ViewerFrameAllocations)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_FirstOpenOfTheProgram)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

// bench_viewer [google benchmark options]
// bench_viewer --first-open FOLDER   (one open in a fresh process, for the first-open runs)
int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--first-open") == 0)
        return firstOpen(argv[2]);
    std::printf("load average %.1f\n", bench::loadAverage());
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::printf("mesh: %zu triangles in %zu chunks, texture 1024x1024, frame %dx%d\n", fixture().mesh.triangleCount(),
                fixture().mesh.chunks.size(), kWidth, kHeight);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const auto& s = secondsPerRun();
    const auto against = [&](const char* name, double targetSeconds, double unit, const char* unitName) {
        if (s.count(name))
            std::printf("%s: %.3f %s (target %.0f %s: %.3f of it)\n", name, s.at(name) * unit, unitName, targetSeconds * unit,
                        unitName, s.at(name) / targetSeconds);
    };
    against("frame", 0.080, 1e3, "ms");
    against("frame and read-back", 0.080, 1e3, "ms");
    against("pick", 0.001, 1e6, "us");
    against("viewer frame", 0.080, 1e3, "ms");
    against("open to first frame", 0.250, 1e3, "ms");
    if (s.count("first open of the program"))
        std::printf("first open of the program's life (new GL context): %.3f ms\n", s.at("first open of the program") * 1e3);
    for (const char* name : {"allocations per frame", "allocations per frame and read-back", "allocations per viewer frame"})
        if (s.count(name))
            std::printf("%s once warm: %.2f (target 0)\n", name, s.at(name));
    if (s.count("pick") && s.count("pick every triangle"))
        std::printf("pick: %.0fx faster than testing every triangle\n", s.at("pick every triangle") / s.at("pick"));
    if (s.count("pick build"))
        std::printf("pick structure, built in the background after the first frame: %.1f ms\n", s.at("pick build") * 1e3);
    return 0;
}
