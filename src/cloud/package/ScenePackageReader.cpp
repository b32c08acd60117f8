/*
 * Turns a scene package into a parsed XML dictionary and acts on what it holds.
 * allocExtractXMLFrom3DP reads the file as UTF-16, inflates it beside itself when it does not
 * start with the XML declaration, and parses from the TKML marker on; the helpers then read the
 * TKML root this gives. Read3dpGetObj drives the rest: in full mode it records the package's
 * identifier in the registry and the folder, checks the face count, makes the thumbnail, then
 * writes meshUrl and fetches and unpacks the mesh archive; in mesh-location mode it stops once
 * meshUrl is written. meshLocation reads meshUrl back, running that mode first when the file is
 * missing.
 */
#include "cloud/package/ScenePackageReader.h"

#include "cloud/PhotoFocals.h"
#include "cloud/SceneIdentifier.h"
#include "cloud/TamblinAPI.h"
#include "cloud/package/Utf16Text.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/RunLoop.h"
#include "platform/imaging/ImageUtil.h"
#include "storage/ArchiveExtraction.h"
#include "storage/CoreObj.h"
#include "storage/FileUtil.h"

#include <archive.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace tamblin::cloud {

namespace log = platform::log;

namespace {

// The converted text must start with exactly this, trailing space included, to be taken as plain
// rather than compressed.
constexpr const char* kXmlStart = "<?xml ";
// Parsing starts at the first occurrence of this, so the declaration and anything else before the
// root are dropped; because of the trailing space, a "<TKML>" with no attributes is not found.
constexpr const char* kRootMarker = "<TKML ";

bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Compares byte by byte through std::tolower; strings of different lengths are unequal at once.
bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The root is the document's "TKML" entry; a missing entry, or one that is text or a list, answers
// null, and callers treat null as no scene.
const XmlDictionary* rootOf(const XmlDictionary& document)
{
    const XmlValue* root = entry(document, "TKML");
    return root != nullptr ? root->dictionary() : nullptr;
}

// The "url" of the last XREF whose type is "mesh", ignoring case.
std::string meshLocationOf(const XmlDictionary& root)
{
    // Each matching reference overwrites location, so of two mesh XREFs the later wins, and a
    // later mesh XREF without "url" resets it to empty.
    std::string location;
    if (const XmlValue* references = entry(root, "XREF")) {
        for (const XmlDictionary* reference : references->dictionaries()) {
            // A reference without "t" compares "" and never matches.
            if (equalsIgnoringCase(textEntry(*reference, "t").value_or(""), "mesh")) {
                location = textEntry(*reference, "url").value_or("");
            }
        }
    }
    return location;
}

// The "hash" of the IPLN of the last SHOT.
std::string lastShotHash(const XmlDictionary& root)
{
    const XmlValue* shots = entry(root, "SHOT");
    // dictionaries() reads a single SHOT as a list of one, so one SHOT or many are handled alike.
    if (shots == nullptr || shots->dictionaries().empty()) {
        return {};
    }
    // Only the last SHOT is looked at, and below only its first IPLN.
    const XmlValue* plane = entry(*shots->dictionaries().back(), "IPLN");
    if (plane == nullptr || plane->dictionaries().empty()) {
        return {};
    }
    return textEntry(*plane->dictionaries().front(), "hash").value_or("");
}

} // namespace

ScenePackageReader::ScenePackageReader(Environment environment) : m_environment(std::move(environment)) { }

// Two passes: every character must be in the allowed set, then every slash-separated segment must
// be non-empty and not a dot segment. Example: "a/b.jpg" passes; "a//b" fails on its empty middle
// segment, "a/" on its empty last one, "a/../b" on "..".
bool ScenePackageReader::isSafeStorePath(const std::string& path)
{
    if (path.empty() || path.front() == '/') {
        return false;
    }
    for (const char c : path) {
        const bool allowed = std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '/' || c == '-' || c == '_' || c == '.'
            || c == '~' || c == '=' || c == '+';
        if (!allowed) {
            return false;
        }
    }
    std::size_t start = 0;
    // Running while start <= size also checks the segment after a trailing slash; after the last
    // segment start becomes size + 1 and the loop ends.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string segment = path.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

std::optional<XmlDictionary> ScenePackageReader::allocExtractXMLFrom3DP(const std::string& folder,
                                                                        const std::string& fileName) const
{
    // The name must be longer than four characters because the inflated copy drops the last four
    // (".3dp"), and must hold no slash so the package stays inside folder.
    if (fileName.size() <= 4 || fileName.find('/') != std::string::npos) {
        log::error("scene package: refusing file name " + fileName);
        return std::nullopt;
    }
    const std::string path = folder + "/" + fileName;
    std::error_code error;
    // When the size cannot be read, error is set and no refusal happens here; the reads below then
    // fail on the missing file.
    if (fs::file_size(path, error) > m_environment.maxPackageBytes && !error) {
        log::error("scene package: " + path + " is larger than " + std::to_string(m_environment.maxPackageBytes) + " bytes");
        return std::nullopt;
    }
    std::string readPath = path;
    const std::optional<std::string> text = readUtf16LittleEndian(path, m_environment.maxPackageBytes);
    // Anything but UTF-16 text starting with the XML declaration is taken
    // as compressed, an odd byte count included (a gzip stream has any
    // length); plain data passes through the inflation unchanged.
    if (!text || text->rfind(kXmlStart, 0) != 0) {
        // The inflated file is the package path without its extension, e.g. "scene.3dp" inflates
        // to "scene"; an existing one is reused without inflating again, and a missing package
        // skips inflation so the read below fails.
        const std::string target = path.substr(0, path.size() - 4);
        std::string inflateError;
        if (fs::exists(path, error) && !fs::exists(target, error)
            && !storage::FileUtil().DecompressFile(path, target, m_environment.maxInflatedBytes, &inflateError)) {
            log::error("scene package: " + inflateError);
            return std::nullopt;
        }
        readPath = target;
    }
    const std::optional<std::string> document
        = readPath == path ? text : readUtf16LittleEndian(readPath, m_environment.maxInflatedBytes);
    if (!document) {
        log::error("scene package: " + readPath + " is not UTF-16 text");
        return std::nullopt;
    }
    // Searched in the whole converted text; only the part from the marker on reaches the parser.
    const std::size_t marker = document->find(kRootMarker);
    if (marker == std::string::npos) {
        log::error("scene package: " + readPath + " has no TKML element");
        return std::nullopt;
    }
    std::string parseError;
    // The text handed over starts at the root element, so no declaration or document type precedes
    // it.
    std::optional<XmlDictionary> dictionary = XMLReader::dictionaryForXMLString(document->substr(marker), &parseError);
    if (!dictionary) {
        log::error("scene package: " + readPath + ": " + parseError);
    }
    return dictionary;
}

std::string ScenePackageReader::allocExtractProjectIDFromXML(const XmlDictionary& document)
{
    const XmlDictionary* root = rootOf(document);
    // A missing root or "id" gives an empty identifier, which is answered as it is.
    const std::string id = root != nullptr ? textEntry(*root, "id").value_or("") : std::string();
    // The package came from outside: an identifier the service would never
    // give is no identifier, so it can neither name a registered project nor
    // reach a request.
    if (!id.empty() && !isSceneIdentifier(id)) {
        log::warning("scene package: ignoring its identifier, which is not letters and digits");
        return {};
    }
    return id;
}

long ScenePackageReader::GetPolygonCount(const std::string& sceneId) const { return m_environment.api.GetPolygonCount(sceneId); }

void ScenePackageReader::setRegistryIdentifier(const std::string& projectName, const std::string& id)
{
    // The registry is the main thread's; a reader on a worker hands over.
    auto write = [this, &projectName, &id] {
        // Matches projectName to its position in projectList and writes id at the same position of
        // projectIDList; an unknown name, or an ID list shorter than that position, writes
        // nothing.
        storage::CoreObj& registry = m_environment.registry;
        const auto& names = registry.projectList();
        const auto found = std::find(names.begin(), names.end(), projectName);
        const auto index = static_cast<std::size_t>(found - names.begin());
        if (found != names.end() && index < registry.projectIDList().size()) {
            registry.projectIDList()[index] = id;
        }
    };
    platform::RunLoop* main = platform::RunLoop::main();
    // From a worker the write is posted to the main loop and waited for; on the loop thread
    // itself, or with no main loop, it runs directly.
    if (main != nullptr && !main->isLoopThread()) {
        main->postAndWait(write);
    } else {
        write();
    }
}

void ScenePackageReader::keepSceneIdentifier(const std::string& folder, const std::string& id)
{
    // The viewer finds a project's scene, and so the link its mail carries,
    // by the folder's "projectID": a submitted project has it from the
    // creation, an imported one gets its package's here.
    const std::string file = folder + "/projectID";
    std::error_code error;
    // An existing projectID is never overwritten, so a submitted project keeps its own identifier
    // over its package's.
    if (!fs::exists(file, error)) {
        platform::atomic_file::write(file, id, 0644);
    }
}

void ScenePackageReader::makeThumbnail(const std::string& folder, const XmlDictionary& root)
{
    const std::string icon = folder + "/icon.jpg";
    std::error_code error;
    // Either icon already present means no fetch and no resize.
    if (fs::exists(icon, error) || fs::exists(folder + "/icon.png", error)) {
        return;
    }
    const std::string hash = lastShotHash(root);
    if (!hash.empty()) {
        if (isSafeStorePath(hash)) {
            // The photo is named by the last SHOT's image-plane hash and read from the bucket's
            // IMAGES folder on storeHost.
            const std::string url = "http://" + m_environment.storeHost + "/" + m_environment.api.m_sBucket() + "/IMAGES/" + hash;
            m_environment.api.getFile(url, "image", icon);
        } else {
            log::error("scene package: refusing photo name " + hash);
        }
    }
    QImage picture;
    // No hash, a refused hash, or a fetch that wrote no file leaves no icon.
    if (!fs::exists(icon, error)) {
        return;
    }
    if (!picture.load(QString::fromStdString(icon))) {
        // A failed or broken fetch leaves no thumbnail rather than a bad one.
        fs::remove(icon, error);
        return;
    }
    // Scales so the shorter side equals side, then crops the centre square. Example: tablet,
    // 240x160 picture: aspect 1.5, width 180, height 120, crop at (30,0) of 120x120; phone,
    // 100x200: aspect 0.5, width 73, height 146, crop at (0,36) of 73x73.
    const int side = m_environment.tablet ? 120 : 73;
    const double aspect = static_cast<double>(picture.width()) / picture.height();
    const int width = aspect < 1 ? side : static_cast<int>(aspect * side);
    const int height = aspect < 1 ? static_cast<int>(side / aspect) : side;
    const platform::ImageUtil images;
    const QImage scaled = images.allocResizeImage(picture, width, height);
    const QImage square = images.CropImage(scaled, QRect((width - side) / 2, (height - side) / 2, side, side), QSize(side, side));
    const QByteArray jpeg = platform::ImageUtil::jpegData(square, 0.8);
    // An empty encoding leaves the fetched picture as the icon, unscaled.
    if (!jpeg.isEmpty()) {
        platform::atomic_file::write(icon, std::string_view(jpeg.constData(), static_cast<std::size_t>(jpeg.size())), 0644);
    }
}

std::optional<std::string> ScenePackageReader::Read3dpGetObj(const std::string& nameOrFolder, const std::string& fileName,
                                                             bool* meshTooBig, bool onlyToGetMeshUrl)
{
    TamblinAPI& api = m_environment.api;
    // The bucket comes from the client after initFromAPI; an empty bucket ends the read before the
    // package is opened.
    api.initFromAPI();
    const std::string bucket = api.m_sBucket();
    if (bucket.empty()) {
        return std::nullopt;
    }
    const bool fullMode = !onlyToGetMeshUrl;
    // Full mode resolves the project name under documents; mesh-location mode takes the folder as
    // given.
    const std::string folder = fullMode ? m_environment.documents + "/" + nameOrFolder : nameOrFolder;
    const std::string packagePath = folder + "/" + fileName;
    const std::optional<XmlDictionary> document = allocExtractXMLFrom3DP(folder, fileName);
    const XmlDictionary* root = document ? rootOf(*document) : nullptr;
    if (root == nullptr) {
        return std::nullopt;
    }
    const std::string sceneId = allocExtractProjectIDFromXML(*document);

    if (fullMode) {
        // The identifier is stored before the face check, so even a mesh refused as too big leaves
        // the project linked to its scene.
        if (!sceneId.empty()) {
            setRegistryIdentifier(nameOrFolder, sceneId);
            keepSceneIdentifier(folder, sceneId);
        }
        // The count is asked even when sceneId is empty.
        if (GetPolygonCount(sceneId) > kMaxDisplayFaces) {
            if (meshTooBig != nullptr) {
                *meshTooBig = true;
            }
            return std::nullopt;
        }
        makeThumbnail(folder, *root);
    }

    const std::string location = meshLocationOf(*root);
    if (location.empty()) {
        return std::nullopt;
    }
    if (!isSafeStorePath(location)) {
        log::error("scene package: refusing mesh location " + location);
        return std::nullopt;
    }
    const std::string meshUrl = "http://" + m_environment.storeHost + "/" + bucket + "/" + location;
    // Written in both modes; meshLocation reads back its first line.
    platform::atomic_file::write(folder + "/meshUrl", meshUrl, 0644);
    if (!fullMode) {
        return meshUrl;
    }

    const std::string archivePath = packagePath + ".obj.zip";
    std::error_code error;
    // A stale archive is removed first, so the exists check below sees only this fetch's file.
    fs::remove(archivePath, error);
    if (!api.getFile(meshUrl, "xref", archivePath)) {
        return std::nullopt;
    }
    std::optional<std::string> result;
    if (fs::exists(archivePath, error)) {
        const storage::ExtractionLimits limits{static_cast<std::int64_t>(m_environment.maxInflatedBytes),
                                               m_environment.maxMeshArchiveEntries};
        // The archive is unpacked under the same inflated-byte cap and entry cap; any answer but 1
        // ends the read.
        if (storage::ExtractArchiveToFolder(folder, archivePath, true, ARCHIVE_EXTRACT_TIME, limits) != 1) {
            return std::nullopt;
        }
        // The mesh name is what follows the first "XREF/" in the URL; a URL without it leaves
        // result empty although the archive was unpacked.
        const std::size_t xref = meshUrl.find("XREF/");
        if (xref != std::string::npos) {
            const std::string meshName = meshUrl.substr(xref + 5);
            // The name becomes a file of this folder: one plain component.
            if (meshName.empty() || meshName.find('/') != std::string::npos || meshName == "." || meshName == "..") {
                log::error("scene package: refusing mesh name " + meshName);
                return std::nullopt;
            }
            result = folder + "/" + meshName + ".obj";
            // The unpacked tex.obj is renamed after the mesh, e.g. ".../XREF/abc" gives "abc.obj"
            // in the folder.
            storage::FileUtil().RenameFile(folder + "/tex.obj", *result);
        }
    }
    // Called with no response buffer; its answer is not used.
    api.GetPhotoSceneWithFormat("3dp", sceneId, nullptr);
    return result;
}

bool ScenePackageReader::CleanProjectDir(const std::string& mode, const std::string& dir)
{
    std::error_code error;
    std::vector<fs::path> doomed;
    // Paths are collected during the scan and removed after it, so the folder is not changed while
    // being iterated; an unreadable folder or an unknown mode removes nothing and still answers
    // true.
    for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        bool remove = false;
        if (mode == "AFTER_SUBMIT") {
            // The capture's photos and their upload state. The clean-up runs
            // once the result is in, so the result's own textures (tex_0.jpg)
            // are in the folder too and stay.
            const bool photo = name.rfind("image_", 0) == 0 && (endsWith(name, ".jpg") || endsWith(name, ".png"));
            remove = photo || name == "metadata" || name == kFocalFileName || name == "uploadstate";
        } else if (mode == "AFTER_OPEN") {
            // Removes the inflated package, the mesh archive, the material file and every .obj,
            // keeping scene.3dp and meshUrl.
            remove = name == "scene" || name == "scene.3dp.obj.zip" || name == "tex.mtl" || endsWith(name, ".obj");
        }
        if (remove) {
            doomed.push_back(it->path());
        }
    }
    for (const fs::path& path : doomed) {
        fs::remove(path, error);
    }
    return true;
}

std::string ScenePackageReader::meshLocation(const std::string& folder)
{
    const std::string file = folder + "/meshUrl";
    // Only the first line is read; a missing or unreadable file gives "".
    auto readUrl = [&file] {
        std::ifstream in(file);
        std::string url;
        std::getline(in, url);
        return url;
    };
    std::error_code error;
    // When meshUrl is missing, mesh-location mode writes it from the folder's scene.3dp; if that
    // fails the file stays missing and the answer is "".
    if (!fs::exists(file, error)) {
        Read3dpGetObj(folder, "scene.3dp", nullptr, true);
    }
    return readUrl();
}

} // namespace tamblin::cloud
