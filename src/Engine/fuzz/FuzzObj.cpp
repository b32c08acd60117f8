// OBJ text (and, after the first zero byte, the MTL text it may name as
// "tex.mtl"), built into chunks; a mesh that builds must survive the .msh
// round trip unchanged.
#include "Engine/MeshBinary.h"
#include "Engine/MeshChunking.h"
#include "platform/fuzz/FuzzFolder.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tamblin::engine;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    tamblin::fuzz::writeInput("tex.mtl", split == std::string_view::npos ? std::string_view() : input.substr(split + 1));
    const std::string obj = tamblin::fuzz::writeInput("tex.obj", input.substr(0, split));

    Mesh mesh;
    if (!BuildFromText(mesh, obj))
        return 0;
    // Compared as bytes: NaN coordinates never equal themselves.
    std::string bytes, again;
    Mesh back;
    if (!EncodeBinary(mesh, bytes)) {
        // Only names and paths too long for the cache may keep a mesh from it.
        for (const Material& m : mesh.materials)
            if (m.name.size() >= kMshMaxStringBytes || m.texturePath.size() >= kMshMaxStringBytes)
                return 0;
        std::abort();
    }
    if (!DecodeBinary(back, bytes) || !EncodeBinary(back, again) || again != bytes)
        std::abort();
    return 0;
}
