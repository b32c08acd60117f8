// MTL text read into materials.
#include "Engine/ParserOBJ.h"
#include "platform/fuzz/FuzzFolder.h"

// Writes the fuzz bytes to a file named tex.mtl and loads it as materials into an empty mesh; only
// a crash counts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tamblin::engine;
    const std::string path = tamblin::fuzz::writeInput("tex.mtl", std::string_view(reinterpret_cast<const char*>(data), size));
    Mesh mesh;
    ParserOBJ::LoadMat(mesh, path);
    return 0;
}
