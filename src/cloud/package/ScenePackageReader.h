#pragma once

#include "cloud/XMLReader.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tamblin::storage {
class CoreObj;
}

namespace tamblin::cloud {

class TamblinAPI;

// Reads scene packages (".3dp"): the XML scene description, possibly
// gzip-compressed; the photo-scene identifier; the mesh location. In full
// mode it also checks the face count, makes the project thumbnail, fetches
// and unpacks the mesh archive and records the mesh URL.
class ScenePackageReader {
public:
    struct Environment {
        TamblinAPI& api;
        storage::CoreObj& registry;
        std::string documents; // folder holding the project folders
        std::string storeHost; // host[:port] the result files are read from
        bool tablet = true;
        std::uintmax_t maxPackageBytes = 64u << 20;
        std::uintmax_t maxInflatedBytes = 256u << 20;
        // The mesh archive: at most maxInflatedBytes in all, in this many
        // entries (a mesh, its materials and textures).
        std::int64_t maxMeshArchiveEntries = 1000;
    };

    static constexpr long kMaxDisplayFaces = 500000;

    explicit ScenePackageReader(Environment environment);

    std::optional<XmlDictionary> allocExtractXMLFrom3DP(const std::string& folder, const std::string& fileName) const;
    static std::string allocExtractProjectIDFromXML(const XmlDictionary& document);
    // Full mode (onlyToGetMeshUrl false): nameOrFolder is the project name;
    // answers the path the mesh was moved to. Mesh-location mode: a folder
    // path; answers the mesh URL.
    std::optional<std::string> Read3dpGetObj(const std::string& nameOrFolder, const std::string& fileName, bool* meshTooBig,
                                             bool onlyToGetMeshUrl);
    // "AFTER_SUBMIT" or "AFTER_OPEN" clean-up of a project folder.
    static bool CleanProjectDir(const std::string& mode, const std::string& dir);
    long GetPolygonCount(const std::string& sceneId) const;
    // The mesh URL the viewer needs: the folder's "meshUrl", written from the
    // folder's "scene.3dp" when missing. Empty when neither gives one.
    std::string meshLocation(const std::string& folder);

    // Object-store paths from a package must stay paths: letters, digits and
    // "/-_.~=+", no empty or dot-dot segment, no leading slash.
    static bool isSafeStorePath(const std::string& path);

private:
    void setRegistryIdentifier(const std::string& projectName, const std::string& id);
    void keepSceneIdentifier(const std::string& folder, const std::string& id);
    void makeThumbnail(const std::string& folder, const XmlDictionary& root);

    Environment m_environment;
};

} // namespace tamblin::cloud
