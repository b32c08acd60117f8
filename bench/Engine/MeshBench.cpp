// Mesh loading on a generated OBJ of about a million textured faces (over
// 70 MB): our text build against tinyobjloader parsing the same file, .msh
// write and read throughput from the page cache, and the peak heap of a
// text build relative to the finished mesh. Prints the ratios at the end.
#include "AllocationCounter.h"
#include "LargeObj.h"
#include "RunTimes.h"

#include "Engine/MeshBinary.h"
#include "Engine/MeshChunking.h"

#include <benchmark/benchmark.h>
#include <tiny_obj_loader.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

using namespace tamblin;
using bench::secondsPerRun;
using bench::timed;

// 720 x 720 vertices: 1,033,922 faces, about 70 MB of text.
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

// Seconds per iteration of each benchmark, for the ratios printed at the end.

size_t meshBytes(const engine::Mesh& mesh)
{
    size_t bytes = mesh.chunks.capacity() * sizeof(engine::MeshChunk) + mesh.materials.capacity() * sizeof(engine::Material);
    for (const engine::MeshChunk& c : mesh.chunks)
        bytes += c.positions.capacity() * 4 + c.texcoords.capacity() * 4 + c.indices.capacity() * 2;
    return bytes;
}

void BM_TextBuild_Ours(benchmark::State& state)
{
    Fixture& f = fixture();
    double peakRatio = 0;
    timed(state, "ours", [&] {
        const size_t before = bench::heapBytesNow();
        bench::resetPeak();
        engine::Mesh mesh;
        if (!engine::BuildFromText(mesh, f.obj))
            state.SkipWithError("text build failed");
        peakRatio = double(bench::heapBytesPeak() - before) / double(meshBytes(mesh));
        benchmark::DoNotOptimize(mesh.chunks.data());
    });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.objBytes));
    state.counters["peak_over_mesh"] = peakRatio;
    secondsPerRun()["peak_over_mesh"] = peakRatio;
}
BENCHMARK(BM_TextBuild_Ours)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TextParse_TinyObjLoader(benchmark::State& state)
{
    Fixture& f = fixture();
    double peakMegabytes = 0;
    timed(state, "tinyobjloader", [&] {
        const size_t before = bench::heapBytesNow();
        bench::resetPeak();
        tinyobj::ObjReader reader;
        tinyobj::ObjReaderConfig config;
        config.mtl_search_path = f.folder;
        if (!reader.ParseFromFile(f.obj, config))
            state.SkipWithError("tinyobjloader failed");
        peakMegabytes = double(bench::heapBytesPeak() - before) / 1e6;
        benchmark::DoNotOptimize(reader.GetAttrib().vertices.data());
    });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.objBytes));
    state.counters["peak_MB"] = peakMegabytes;
}
BENCHMARK(BM_TextParse_TinyObjLoader)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MshRead(benchmark::State& state)
{
    Fixture& f = fixture();
    timed(state, "msh read", [&] {
        engine::Mesh mesh;
        if (!engine::ReadBinary(mesh, f.msh))
            state.SkipWithError("read failed");
        benchmark::DoNotOptimize(mesh.chunks.data());
    });
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.mshBytes));
}
BENCHMARK(BM_MshRead)->Unit(benchmark::kMillisecond);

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

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::printf("OBJ: %.1f MB, %d faces; .msh: %.1f MB\n", double(fixture().objBytes) / 1e6, 2 * (kSide - 1) * (kSide - 1),
                double(fixture().mshBytes) / 1e6);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const auto& s = secondsPerRun();
    const auto megabytesPerSecond = [&](const char* name) { return double(fixture().mshBytes) / 1e6 / s.at(name); };
    if (s.count("ours") && s.count("tinyobjloader"))
        std::printf("text build vs tinyobjloader: %.2fx faster (target 3x)\n", s.at("tinyobjloader") / s.at("ours"));
    if (s.count("msh read"))
        std::printf(".msh read: %.0f MB/s (target 1000 MB/s)\n", megabytesPerSecond("msh read"));
    if (s.count("msh write"))
        std::printf(".msh write: %.0f MB/s (with fsync)\n", megabytesPerSecond("msh write"));
    if (s.count("peak_over_mesh"))
        std::printf("text build peak heap / final mesh: %.2f (target under 2)\n", s.at("peak_over_mesh"));
    return 0;
}
