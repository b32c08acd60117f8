// Any bytes as a scene package file: reading it (UTF-16 check, inflation,
// the TKML marker, the XML) must end in a dictionary or nothing, and must
// write nothing but the inflated file beside the package.
#include "cloud/TamblinAPI.h"
#include "cloud/package/ScenePackageReader.h"
#include "platform/UserDefaults.h"
#include "platform/fuzz/FuzzFolder.h"
#include "storage/CoreObj.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace tamblin;
    namespace fs = std::filesystem;
    const std::string& folder = fuzz::folder();
    static platform::UserDefaults defaults(folder + "/defaults.json");
    static storage::CoreObj registry(defaults, nullptr);
    static cloud::TamblinAPI api(cloud::TamblinAPI::Config{});
    cloud::ScenePackageReader::Environment environment{api, registry, folder, "127.0.0.1:9"};
    environment.maxInflatedBytes = 1 << 20;
    const cloud::ScenePackageReader reader(environment);

    const std::string project = folder + "/project";
    std::error_code ignored;
    fs::remove_all(project, ignored);
    fs::create_directories(project);
    std::ofstream(project + "/scene.3dp", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    reader.allocExtractXMLFrom3DP(project, "scene.3dp");
    for (const auto& entry : fs::directory_iterator(project)) {
        const std::string name = entry.path().filename().string();
        if (name != "scene.3dp" && name != "scene") {
            std::abort();
        }
    }
    return 0;
}
