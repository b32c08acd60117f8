// Mesh loading on a generated OBJ of about a million faces (over 100 MB,
// with positions, normals, texture coordinates and four materials): our text
// build against tinyobjloader parsing the same file, once per process (each
// load in a fresh child process, so both sides start with a cold heap) and
// repeatedly in one process (both sides with warm memory), interleaved; the
// peak heap of a text build relative to the finished mesh; the .msh read
// against a plain fread of the same file into a buffer allocated once.
// Prints medians of wall and CPU time and the ratios at the end.
#include "AllocationCounter.h"
#include "Interleaved.h"
#include "LargeObj.h"
#include "RunTimes.h"
#include "WarmHeap.h"

#include "Engine/MeshBinary.h"
#include "Engine/MeshChunking.h"

#include <benchmark/benchmark.h>
#include <tiny_obj_loader.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using namespace tamblin;
using bench::Runs;
using bench::secondsPerRun;
using bench::timed;

// 720 x 720 vertices: 1,033,922 faces.
constexpr int kSide = 720;

struct Fixture {
    std::string folder;
    std::string obj;
    std::string msh;
    size_t objBytes = 0;
    size_t mshBytes = 0;

    Fixture()
    {
        folder = (std::filesystem::temp_directory_path() / "tamblin-mesh-bench-XXXXXX").string();
        if (!mkdtemp(folder.data()))
            std::abort();
        obj = bench::writeLargeObj(folder, kSide);
        objBytes = std::filesystem::file_size(obj);
        msh = folder + "/big.msh";
        engine::Mesh mesh;
        if (!engine::BuildFromText(mesh, obj) || !engine::WriteBinary(mesh, msh))
            std::abort();
        mshBytes = std::filesystem::file_size(msh);
    }
    ~Fixture() { std::filesystem::remove_all(folder); }
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

size_t meshBytes(const engine::Mesh& mesh)
{
    size_t bytes = mesh.chunks.capacity() * sizeof(engine::MeshChunk) + mesh.materials.capacity() * sizeof(engine::Material);
    for (const engine::MeshChunk& c : mesh.chunks)
        bytes += c.positions.capacity() * 4 + c.texcoords.capacity() * 4 + c.indices.capacity() * 2;
    return bytes;
}

// One load of each side. Each answers the heap bytes it held at its peak
// over what it kept at the end (the finished mesh for ours).
struct PeakHeap {
    double peakBytes = 0;
    double keptBytes = 0;
};

PeakHeap loadOurs(const std::string& obj)
{
    const size_t before = bench::heapBytesNow();
    bench::resetPeak();
    engine::Mesh mesh;
    if (!engine::BuildFromText(mesh, obj))
        std::abort();
    benchmark::DoNotOptimize(mesh.chunks.data());
    return {double(bench::heapBytesPeak() - before), double(meshBytes(mesh))};
}

PeakHeap loadTinyObjLoader(const std::string& obj)
{
    const size_t before = bench::heapBytesNow();
    bench::resetPeak();
    tinyobj::ObjReader reader;
    tinyobj::ObjReaderConfig config;
    config.mtl_search_path = std::filesystem::path(obj).parent_path().string();
    if (!reader.ParseFromFile(obj, config))
        std::abort();
    benchmark::DoNotOptimize(reader.GetAttrib().vertices.data());
    return {double(bench::heapBytesPeak() - before), double(bench::heapBytesNow() - before)};
}

// The child side of a load per process: one load, its times on stdout.
int runSingle(const std::string& side, const std::string& obj)
{
    PeakHeap peak;
    const bench::Seconds s = bench::timeOnce([&] { peak = side == "ours" ? loadOurs(obj) : loadTinyObjLoader(obj); });
    std::printf("%.6f %.6f %.0f %.0f\n", s.wall, s.cpu, peak.peakBytes, peak.keptBytes);
    return 0;
}

bool loadInChild(const std::string& side, const std::string& obj, Runs& runs)
{
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return false;
    const std::string command = std::string(self) + " --single " + side + " '" + obj + "'";
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> child(popen(command.c_str(), "r"), &pclose);
    bench::Seconds s;
    double peak = 0, kept = 0;
    if (!child || std::fscanf(child.get(), "%lf %lf %lf %lf", &s.wall, &s.cpu, &peak, &kept) != 4)
        return false;
    runs.add(s);
    return true;
}

void printComparison(const char* what, const Runs& ours, const Runs& rival, const char* rivalName, double goal)
{
    std::printf("%s: ours %.0f ms (CPU %.0f ms), %s %.0f ms (CPU %.0f ms): %.2fx faster by wall time, %.2fx by CPU time "
                "(goal %.1fx)\n",
                what, ours.medianWall() * 1e3, ours.medianCpu() * 1e3, rivalName, rival.medianWall() * 1e3,
                rival.medianCpu() * 1e3, rival.medianWall() / ours.medianWall(), rival.medianCpu() / ours.medianCpu(), goal);
}

void compareTextBuilds(int rounds)
{
    const std::string& obj = fixture().obj;
    Runs oursPerProcess, tinyPerProcess;
    for (int round = 0; round < rounds; ++round)
        if (!loadInChild("ours", obj, oursPerProcess) || !loadInChild("tinyobjloader", obj, tinyPerProcess))
            std::abort();
    printComparison("text build, one load per process", oursPerProcess, tinyPerProcess, "tinyobjloader", 4.5);

    PeakHeap ours, tiny;
    const auto runs = bench::interleaved(
        rounds, {{"ours", [&] { ours = loadOurs(obj); }}, {"tinyobjloader", [&] { tiny = loadTinyObjLoader(obj); }}});
    printComparison("text build, repeated in one process", runs.at("ours"), runs.at("tinyobjloader"), "tinyobjloader", 4.5);
    std::printf("text build peak heap: %.0f MB, %.2fx the finished mesh (%.0f MB; goal at most 1.8x); tinyobjloader %.0f MB\n",
                ours.peakBytes / 1e6, ours.peakBytes / ours.keptBytes, ours.keptBytes / 1e6, tiny.peakBytes / 1e6);
}

void readMsh(const std::string& path)
{
    engine::Mesh mesh;
    if (!engine::ReadBinary(mesh, path))
        std::abort();
    benchmark::DoNotOptimize(mesh.chunks.data());
}

// The floor of a .msh read: the file's bytes into memory that is already
// the process's, with one fread.
void freadInto(const std::string& path, char* buffer, size_t bytes)
{
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!in || std::fread(buffer, 1, bytes, in.get()) != bytes)
        std::abort();
    benchmark::DoNotOptimize(buffer);
}

void compareMshRead(int rounds)
{
    const Fixture& f = fixture();
    auto buffer = std::make_unique<char[]>(f.mshBytes); // zero-filled once: warm
    const auto runs = bench::interleaved(
        rounds, {{"msh read", [&] { readMsh(f.msh); }}, {"fread", [&] { freadInto(f.msh, buffer.get(), f.mshBytes); }}});
    const Runs& ours = runs.at("msh read");
    const Runs& floor = runs.at("fread");
    std::printf(".msh read of %.1f MB: ours %.1f ms (CPU %.1f ms), fread %.1f ms (CPU %.1f ms): %.2fx the fread by wall time, "
                "%.2fx by CPU time (goal at most 1.2x)\n",
                double(f.mshBytes) / 1e6, ours.medianWall() * 1e3, ours.medianCpu() * 1e3, floor.medianWall() * 1e3,
                floor.medianCpu() * 1e3, ours.medianWall() / floor.medianWall(), ours.medianCpu() / floor.medianCpu());
}

void BM_MshWrite(benchmark::State& state)
{
    Fixture& f = fixture();
    engine::Mesh mesh;
    engine::ReadBinary(mesh, f.msh);
    const std::string path = f.folder + "/written.msh";
    // Includes the fsync that makes the cache durable.
    timed(state, "msh write", [&] {
        if (!engine::WriteBinary(mesh, path))
            state.SkipWithError("write failed");
    });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.mshBytes));
}
BENCHMARK(BM_MshWrite)->Unit(benchmark::kMillisecond);

void BM_MshEncode(benchmark::State& state)
{
    Fixture& f = fixture();
    engine::Mesh mesh;
    engine::ReadBinary(mesh, f.msh);
    timed(state, "msh encode", [&] {
        std::string bytes;
        engine::EncodeBinary(mesh, bytes);
        benchmark::DoNotOptimize(bytes.data());
    });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.mshBytes));
}
BENCHMARK(BM_MshEncode)->Unit(benchmark::kMillisecond);

} // namespace

// bench_engine [--rounds=N] [--only=text|msh] [google benchmark options]
// bench_engine --single ours|tinyobjloader FILE.obj   (one load, for the per-process runs)
int main(int argc, char** argv)
{
    // Both sides alike: freed memory stays the process's, so repeated loads
    // run on warm memory; a child's single load starts cold either way.
    bench::retainFreedMemory();
    if (argc == 4 && std::strcmp(argv[1], "--single") == 0)
        return runSingle(argv[2], argv[3]);
    int rounds = 5;
    std::string only;
    // Our options come first; the rest belongs to Google Benchmark.
    while (argc > 1 && (std::strncmp(argv[1], "--rounds=", 9) == 0 || std::strncmp(argv[1], "--only=", 7) == 0)) {
        if (argv[1][2] == 'r')
            rounds = std::max(1, std::atoi(argv[1] + 9));
        else
            only = argv[1] + 7;
        argv[1] = argv[0];
        --argc;
        ++argv;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::printf("OBJ: %.1f MB, %d faces with normals, texture coordinates and 4 materials; .msh: %.1f MB; %d rounds; "
                "load average %.1f\n",
                double(fixture().objBytes) / 1e6, 2 * (kSide - 1) * (kSide - 1), double(fixture().mshBytes) / 1e6, rounds,
                bench::loadAverage());
    if (only.empty() || only == "text")
        compareTextBuilds(rounds);
    if (only.empty() || only == "msh")
        compareMshRead(rounds * 40); // two milliseconds a read: many rounds steady the medians
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto& s = secondsPerRun();
    if (s.count("msh write"))
        std::printf(".msh write: %.0f MB/s (with fsync)\n", double(fixture().mshBytes) / 1e6 / s.at("msh write"));
    return 0;
}
