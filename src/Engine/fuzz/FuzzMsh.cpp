// .msh bytes: whatever reads must write again and read back the same.
#include "Engine/MeshBinary.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tamblin::engine;
    Mesh mesh;
    if (!DecodeBinary(mesh, std::string_view(reinterpret_cast<const char*>(data), size)))
        return 0;
    // Compared as bytes: NaN coordinates never equal themselves.
    std::string bytes, again;
    Mesh back;
    if (!EncodeBinary(mesh, bytes) || !DecodeBinary(back, bytes) || !EncodeBinary(back, again) || again != bytes)
        std::abort();
    return 0;
}
