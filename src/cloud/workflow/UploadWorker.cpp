// The upload worker: puts a project's photos into the object store and
// registers each with the service, on its own thread.
#include "cloud/MiscUtils.h"
#include "cloud/ObjectStoreUpload.h"
#include "cloud/PhotoFocals.h"
#include "cloud/PhotoReader.h"
#include "cloud/TamblinAPI.h"
#include "cloud/workflow/JpegSize.h"
#include "cloud/workflow/ProjectStatus.h"
#include "cloud/workflow/ProjectWorkflow.h"
#include "platform/FileContents.h"
#include "platform/Log.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

namespace tamblin::cloud {

namespace fs = std::filesystem;

namespace {

// The boolean reading of a text: true when its first character after blanks,
// signs and leading zeros is one of "YyTt" or a digit 1-9.
bool readsTrue(const std::string& text)
{
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) {
        ++at;
    }
    while (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        ++at;
    }
    while (at < text.size() && text[at] == '0') {
        ++at;
    }
    return at < text.size() && std::string_view("YyTt123456789").find(text[at]) != std::string_view::npos;
}

// A missing, empty or true state starts afresh; "false" (or anything else we
// cannot read as true) resumes, which costs only a question per photo.
bool uploadIsFresh(const std::string& folder)
{
    const auto state = platform::readFileContents(platform::paths::join(folder, "uploadstate"));
    return !state || state->empty() || readsTrue(*state);
}

std::vector<std::string> jpegFilesInOrder(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file(error) && name.size() >= 4 && name.compare(name.size() - 4, 4, ".jpg") == 0) {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> fileLines(const std::string& folder, const std::string& name)
{
    std::vector<std::string> lines;
    const auto text = platform::readFileContents(platform::paths::join(folder, name));
    if (!text) {
        return lines;
    }
    std::size_t start = 0;
    while (start <= text->size()) {
        const std::size_t end = std::min(text->find('\n', start), text->size());
        lines.push_back(text->substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The service already holds the photo at this size.
bool storedAlready(TamblinAPI& api, const std::string& fileKey, const std::string& sizeText)
{
    const std::string response = api.GetFileInfoUsingAPI(fileKey, "image");
    const auto file = MiscUtils::GetXMLToken(response, "file");
    return file && MiscUtils::GetXMLToken(*file, "filesize") == sizeText;
}

std::string progressText(int done, int listed)
{
    if (done == listed) {
        return "1.0";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%f", static_cast<double>(done) / static_cast<double>(listed - 1));
    return text;
}

} // namespace

bool ProjectWorkflow::_uploadImages(const std::string& name, const std::string& identifier,
                                    const std::shared_ptr<UploadThread>& self)
{
    TamblinAPI* api = m_tamblin.load();
    if (api != nullptr) {
        api->initFromAPI();
    }
    const std::string bucket = api != nullptr ? api->m_sBucket() : std::string();
    if (api == nullptr || bucket.empty()) {
        // Without store credentials nothing can be sent; the project stays
        // "uploading" until connectivity comes back or it is tapped again.
        unregisterWorker(self);
        return false;
    }
    const ObjectStoreTarget target = m_env.storeTarget(bucket, api->m_sKeyID(), api->m_sSecret());
    m_bridge.runAndWait([this] { m_delegate.workflowIdleTimerDisabled(*this, true); });
    const std::string folder = projectFolder(name);
    bool fresh = false;
    {
        std::lock_guard lock(m_lock);
        fresh = uploadIsFresh(folder);
    }
    const bool uploaded = uploadPhotos(name, identifier, folder, fresh, *api, target, self);
    m_bridge.runAndWait([this] { m_delegate.workflowIdleTimerDisabled(*this, false); });
    return uploaded;
}

bool ProjectWorkflow::uploadPhotos(const std::string& name, const std::string& identifier, const std::string& folder, bool fresh,
                                   TamblinAPI& api, const ObjectStoreTarget& target, const std::shared_ptr<UploadThread>& self)
{
    const std::vector<std::string> files = jpegFilesInOrder(folder);
    const std::vector<std::string> orientations = fileLines(folder, "metadata");
    // Imported photos' focal lengths, paired with the photos as "metadata" is.
    const std::vector<std::string> focals = fileLines(folder, kFocalFileName);
    const int listed = static_cast<int>(files.size());
    if (fresh) {
        WriteUploadState("false", folder);
    }
    m_lastprogress.store(0.0f);

    // Cancellation turns an upload under way into one to resume.
    auto stopIfCancelled = [&] {
        if (!self->isCancelled()) {
            return false;
        }
        m_bridge.runAndWait([&] {
            const int index = indexOf(name);
            if (MiscUtils::StrInList(statusAt(index), {status::kUploading, status::kToUpload}) == 1) {
                setStatus(index, status::kToUpload);
            }
        });
        unregisterWorker(self);
        return true;
    };

    // One buffer for every photo, read once each.
    PhotoReader photo;
    std::size_t line = 0;
    int shot = 0;
    int done = 0;
    for (const std::string& file : files) {
        if (stopIfCancelled()) {
            return false;
        }
        if (file.find("image_") == std::string::npos) {
            continue;
        }
        const std::string orientation = line < orientations.size() ? orientations[line] : std::string();
        const std::string focal = line < focals.size() ? focals[line] : std::string();
        ++line;

        const std::string path = platform::paths::join(folder, file);
        std::string readError;
        bool failed = !photo.read(path, &readError);
        if (failed) {
            platform::log::warning("upload of " + file + " failed: " + readError);
        } else {
            const std::string& bytes = photo.bytes();
            const std::string hash = photo_keys::photoHash(bytes);
            const PixelSize size = jpegSize(bytes).value_or(PixelSize{});
            const long long pixels = static_cast<long long>(size.width) * size.height;
            const std::string sizeText = std::to_string(bytes.size());
            const std::string fileKey = hash + "-" + std::to_string(bytes.size()) + "-" + std::to_string(pixels);
            if (fresh || !storedAlready(api, fileKey, sizeText)) {
                std::string error;
                if (!putObjectContent(target, photo_keys::objectKey(hash, bytes.size(), pixels), bytes, &error)) {
                    platform::log::warning("upload of " + file + " failed: " + error);
                    failed = true;
                }
            }
            if (!failed) {
                failed = !api.AddShot(identifier, photo_keys::shotFileName(hash, bytes.size(), pixels), orientation, size.width,
                                      size.height, shot, sizeText, focal);
                ++shot;
            }
        }
        if (self->isCancelled()) {
            continue;
        }
        if (failed) {
            unregisterWorker(self);
            // A service restarted without the scene refuses every photo for
            // good: the scene is made again rather than asked for ever.
            if (api.GetPhotoSceneWithFormat("3dp", identifier, nullptr) == kSceneUnknown) {
                m_bridge.runAndWait([&] { sceneForgotten(indexOf(name)); });
                return false;
            }
            m_bridge.runAndWait([&] {
                _warnConnectionFailed();
                setStatus(indexOf(name), status::kToUpload);
            });
            return false;
        }
        ++done;
        const std::string progress = progressText(done, listed);
        m_bridge.runAndWait([&] { SetUploadingProgress(name, progress); });
    }
    // A cancellation that came during the last photo: that photo may not
    // have been registered, so nothing is finished.
    if (stopIfCancelled()) {
        return false;
    }
    m_lastprogress.store(0.0f);
    unregisterWorker(self);
    m_bridge.runAndWait([&] { _finishUploading(name); });
    return true;
}

} // namespace tamblin::cloud
