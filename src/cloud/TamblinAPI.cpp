/*
 * Implements the service client: each request method builds its arguments and hands them to
 * SendApiMessage. SendApiMessage runs one CurlFrontEnd request and maps the libcurl result and
 * HTTP status to a ServiceResult. The caller then reads single tagged values out of the answer
 * with MiscUtils::GetXMLToken. State shared between threads (base URL, scene identifier, result
 * link, progress, last failure text and the fetched credentials) sits behind one mutex, and every
 * accessor copies it under that mutex. GetPhotoSceneWithFormat records the result link that the
 * two-argument WritePhotoSceneData downloads, so a ready state query must come before that call.
 * Downloads drive libcurl directly and stream into a file that is committed atomically.
 */
#include "cloud/TamblinAPI.h"

#include "cloud/CurlFrontEnd.h"
#include "cloud/MiscUtils.h"
#include "cloud/SceneIdentifier.h"
#include "cloud/TransferFailure.h"
#include "platform/AtomicFile.h"
#include "platform/Device.h"
#include "platform/Digest.h"
#include "platform/Log.h"
#include "platform/Settings.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace tamblin::cloud {

namespace {

// A missing tag and an empty tag both come back as an empty string; callers that must tell them
// apart call GetXMLToken directly.
std::string token(const std::string& answer, const char* name)
{
    return MiscUtils::GetXMLToken(answer, name).value_or(std::string());
}

// Array-style argument names are always sent with index 0.
std::string indexed(std::string pattern)
{
    // The next search starts at the inserted "0", which cannot match again; "metadata_name[%d][0]"
    // becomes "metadata_name[0][0]".
    for (std::size_t at = pattern.find("%d"); at != std::string::npos; at = pattern.find("%d", at)) {
        pattern.replace(at, 2, "0");
    }
    return pattern;
}

// Both libcurl callbacks get this as their user pointer; it points at locals of
// WritePhotoSceneData that outlive the transfer.
struct DownloadTarget {
    platform::atomic_file::Writer* file;
    DownloadStallDetector* detector;
};

// Fewer bytes than given (none) make libcurl stop the transfer.
size_t writeToFile(char* data, size_t size, size_t count, void* target)
{
    return static_cast<DownloadTarget*>(target)->file->append(std::string_view(data, size * count)) ? size * count : 0;
}

int reportProgress(void* target, curl_off_t, curl_off_t received, curl_off_t, curl_off_t)
{
    // A nonzero return aborts the transfer; only the received byte count reaches the detector, so
    // a stall is judged from downloaded bytes alone.
    return static_cast<DownloadTarget*>(target)->detector->isStalled(static_cast<double>(received)) ? 1 : 0;
}

} // namespace

TamblinAPI::Config TamblinAPI::Config::current()
{
    Config config;
    config.baseUrl = platform::Settings::shared().text(platform::setting::kServiceBaseUrl);
    config.credentials = ClientCredentials::current();
    config.tls = TlsPolicy::current();
    // Negative setting values are clamped to zero before the unsigned conversion, so they cannot
    // wrap to a huge limit.
    config.maxAnswerBytes = static_cast<std::size_t>(
        std::max<std::int64_t>(0, platform::Settings::shared().integer(platform::setting::kServiceMaxAnswerBytes)));
    config.tablet = platform::Device::shared().isTablet();
    return config;
}

// The base URL is copied into its own mutex-guarded field because SetBaseURL can change it while
// the config stays fixed; this relies on m_config being declared before m_baseURLName.
TamblinAPI::TamblinAPI(Config config) : m_config(std::move(config)), m_baseURLName(m_config.baseUrl) { }

TamblinAPI& TamblinAPI::sharedTamblinObj()
{
    // Only made here: the credentials come with initFromAPI(), called by
    // whoever needs them once the service is known to be reachable. A
    // blocking request inside this initialisation would hold every other
    // thread asking for the client until it timed out.
    static TamblinAPI* shared = new TamblinAPI(Config::current());
    // The function-local static is initialised once even with concurrent first callers, and the
    // object is never deleted.
    return *shared;
}

int TamblinAPI::SendApiMessage(std::string* answer, bool sign, bool post, const std::string& command, const Args& args)
{
    // An empty command sends nothing and leaves lastFailure as it was.
    if (command.empty()) {
        return kServiceFailed;
    }
    // A fresh CurlFrontEnd per call, so concurrent requests share no transfer state.
    CurlFrontEnd request(m_config.credentials, m_config.tls);
    request.setMaxAnswerBytes(m_config.maxAnswerBytes);
    request.setAnswerTimeout(m_config.answerTimeout);
    // The base URL is read through baseURLName(), under the mutex, so a concurrent SetBaseURL is
    // seen whole.
    if (!request.InitReq(baseURLName(), post)) {
        return kServiceFailed;
    }
    request.SetCmd(command);
    for (const auto& [name, value] : args) {
        request.AddArg(name, value);
    }
    request.EndCmd(sign);
    CurlFrontEnd::Response response;
    std::string error;
    // A response object is passed only when the caller wants the answer; with a null answer
    // pointer nothing is collected.
    const int code = request.SendCmd_alloc(answer != nullptr ? &response : nullptr, &error);
    if (code != CURLE_OK) {
        // Transport errors are logged here; an HTTP error status is only recorded, not logged.
        platform::log::warning(command + ": " + error);
    } else if (request.httpStatus() >= 400) {
        error = "the service answered " + command + " with HTTP status " + std::to_string(request.httpStatus());
    }
    {
        std::lock_guard lock(m_mutex);
        // Every request that reaches the send step overwrites the previous text, so lastFailure
        // reflects the most recent request from any thread.
        m_lastFailure = error;
    }
    if (code == CURLE_OK && request.httpStatus() >= 400) {
        // A refusal is no answer: a processing request answered with 500
        // must not count as accepted, for the photos go once it is.
        return kServiceFailed;
    }
    if (code == CURLE_OK) {
        if (answer != nullptr) {
            *answer = std::move(response.body);
        }
        return kServiceCompleted;
    }
    // Only these three resolve and connect failures count as unreachable; timeouts, TLS and other
    // errors fall through to kServiceFailed.
    if (code == CURLE_COULDNT_RESOLVE_PROXY || code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_COULDNT_CONNECT) {
        return kServiceUnreachable;
    }
    return kServiceFailed;
}

std::string TamblinAPI::lastFailure() const
{
    std::lock_guard lock(m_mutex);
    return m_lastFailure;
}

bool TamblinAPI::saysNoSuchScene(const std::string& answer)
{
    return MiscUtils::GetXMLToken(answer, "error") == "no such photoscene";
}

bool TamblinAPI::initFromAPI()
{
    {
        std::lock_guard lock(m_mutex);
        // The request is skipped only when all three values are present; a failed request leaves
        // them unchanged, so the next call asks again.
        if (m_bucket && m_keyID && m_secret) {
            return false;
        }
    }
    std::string answer;
    if (SendApiMessage(&answer, true, false, "service/credentials") == kServiceCompleted) {
        const auto bucket = MiscUtils::GetXMLToken(answer, "bucket");
        const auto keyID = MiscUtils::GetXMLToken(answer, "keyID");
        const auto secret = MiscUtils::GetXMLToken(answer, "secret");
        std::lock_guard lock(m_mutex);
        m_bucket = bucket;
        // A missing tag leaves its field empty; a present tag is stored even when decrypt yields
        // an empty string.
        m_keyID = keyID ? std::optional(decrypt(*keyID)) : std::nullopt;
        m_secret = secret ? std::optional(decrypt(*secret)) : std::nullopt;
        if (m_secret) {
            // The decrypted secret is registered with the log module each time it is fetched.
            platform::log::addSecret(*m_secret);
        }
    }
    // True means a request was attempted, whether or not it succeeded.
    return true;
}

std::optional<std::string> TamblinAPI::decode(const std::string& text) { return platform::digest::base64Decode(text); }

std::string TamblinAPI::decrypt(const std::string& text) const
{
    const std::optional<std::string> bytes = decode(text);
    // Undecodable or empty input, or an empty client identifier, gives an empty string; the last
    // check also keeps the modulo below away from zero.
    if (!bytes || bytes->empty() || m_config.credentials.clientId.empty()) {
        return {};
    }
    const std::string& key = m_config.credentials.clientId;
    std::string plain(bytes->size(), '\0');
    for (std::size_t i = 0; i < bytes->size(); ++i) {
        // Byte i is XORed with key[i % key.size()]: with a 2-byte key and 5 bytes, key bytes
        // 0,1,0,1,0 are used.
        plain[i] = static_cast<char>((*bytes)[i] ^ key[i % key.size()]);
    }
    // The text is cut at the first zero byte; with none, find gives npos and substr keeps
    // everything.
    return plain.substr(0, plain.find('\0'));
}

bool TamblinAPI::CreatePhotoscene2(const std::string& name, int meshQuality, const std::string& /*email*/,
                                   const std::string& deviceID, const std::string& deviceToken, const std::string& refPID,
                                   const std::string& format)
{
    std::string answer;
    // A signed POST; the email parameter is accepted but not sent.
    const int result = SendApiMessage(&answer, true, true, "photoscene",
                                      {{"scenename", name},
                                       {"meshquality", std::to_string(meshQuality)},
                                       {"deviceID", deviceID},
                                       {"callback", "apple://" + deviceToken},
                                       {"refPID", refPID},
                                       {"format", format},
                                       {"metadata_name[0]", "SelectMainMeshComponent"},
                                       {"metadata_value[0]", "1"}});
    const std::string created = result == kServiceCompleted ? token(answer, "photosceneid") : std::string();
    // An identifier the service should never give would steer later requests.
    const bool usable = isSceneIdentifier(created);
    if (result == kServiceCompleted && !usable) {
        platform::log::warning("the service named the new scene \"" + CurlFrontEnd::escape(created)
                               + "\", which is no scene identifier");
    }
    // The stored scene identifier is cleared on any failure, so one from an earlier scene is not
    // left behind.
    setPhotoSceneID(usable ? created : std::string());
    return usable;
}

bool TamblinAPI::AddShot(const std::string& sceneId, const std::string& filename, const std::string& quaternion, int width,
                         int height, int index, const std::string& localFilesize, const std::string& focal)
{
    platform::log::info(" quaternion " + quaternion);
    platform::log::info(" nShot " + std::to_string(index));
    platform::log::info("AddShot");
    if (!isSceneIdentifier(sceneId)) {
        return false;
    }
    // Without a caller value, the tablet flag from Config picks the default focal text.
    const std::string usualFocal = m_config.tablet ? "39" : "30";
    const std::string& sentFocal = focal.empty() ? usualFocal : focal;
    char fileIndex[16] = {};
    // The sent index is 1-based and zero-padded to three digits: index 0 sends "001" and index 41
    // sends "042"; 16 bytes hold any int.
    std::snprintf(fileIndex, sizeof fileIndex, "%03d", index + 1);
    std::string answer;
    // All per-file names are array-style and go through indexed(), so every one is sent for slot
    // 0.
    const int result = SendApiMessage(&answer, true, true, "file",
                                      {{"photosceneid", sceneId},
                                       {"type", "image"},
                                       {indexed("file[%d]"), filename},
                                       {indexed("fileindex[%d]"), fileIndex},
                                       {indexed("focal[%d]"), sentFocal},
                                       {indexed("metadata_name[%d][0]"), "rot_quaternion"},
                                       {indexed("metadata_name[%d][1]"), "width"},
                                       {indexed("metadata_name[%d][2]"), "height"},
                                       {indexed("metadata_value[%d][0]"), quaternion},
                                       {indexed("metadata_value[%d][1]"), std::to_string(width)},
                                       {indexed("metadata_value[%d][2]"), std::to_string(height)}});
    if (result != kServiceCompleted) {
        return false;
    }
    const auto fileId = MiscUtils::GetXMLToken(answer, "fileid");
    const auto message = MiscUtils::GetXMLToken(answer, "msg");
    const auto fileSize = MiscUtils::GetXMLToken(answer, "filesize");
    return fileId && "local://" + *fileId == filename && message == "already on server" && fileSize == localFilesize;
}

bool TamblinAPI::ProcessPhotoscene(const std::string& sceneId)
{
    const auto path = scenePath(sceneId);
    // No request is sent when scenePath gives nothing; the answer body is not read.
    return path && SendApiMessage(nullptr, true, true, *path, {{"photosceneid", sceneId}}) == kServiceCompleted;
}

bool TamblinAPI::CancelPhotoscene(const std::string& sceneId)
{
    const auto path = scenePath(sceneId, "cancel");
    // A signed POST to the scene's cancel path with no arguments; the result is only whether it
    // completed.
    return path && SendApiMessage(nullptr, true, true, *path) == kServiceCompleted;
}

int TamblinAPI::GetPhotoSceneWithFormat(const std::string& format, const std::string& sceneId, std::string* outData)
{
    const auto path = scenePath(sceneId);
    if (!path) {
        return kSceneFailed;
    }
    std::string answer;
    const int result = SendApiMessage(&answer, true, false, *path, {{"format", format}});
    // outData gets the raw answer as soon as the request completes, before classification, so
    // unknown, failed and ready scenes all fill it.
    if (result == kServiceCompleted && outData != nullptr) {
        *outData = answer;
    }
    if (result == kServiceUnreachable) {
        return kSceneUnreachable;
    }
    // A refused or failed request reports the scene as still processing; only an unreachable host
    // is told apart.
    if (result != kServiceCompleted) {
        return kSceneProcessing;
    }
    // The checks run in a fixed order: an unknown scene wins over a link, and a link wins over an
    // error message.
    if (saysNoSuchScene(answer)) {
        return kSceneUnknown;
    }
    const std::string sceneLink = token(answer, "scenelink");
    if (!sceneLink.empty()) {
        // The link is kept for the two-argument WritePhotoSceneData.
        setPhotoSceneLocation(sceneLink);
        return kSceneReady;
    }
    if (MiscUtils::GetXMLToken(answer, "progressmsg") == "ERROR") {
        return kSceneFailed;
    }
    // For this answer code a second, progress request is sent; if it fails, the previous progress
    // text stays.
    if (MiscUtils::GetXMLToken(answer, "code") == "22") {
        std::string progressAnswer;
        if (SendApiMessage(&progressAnswer, true, false, *scenePath(sceneId, "progress")) == kServiceCompleted) {
            if (const auto progress = MiscUtils::GetXMLToken(progressAnswer, "progress")) {
                std::lock_guard lock(m_mutex);
                m_currentProgress = *progress;
            }
        }
    }
    return kSceneProcessing;
}

long TamblinAPI::GetPolygonCount(const std::string& sceneId)
{
    const auto path = scenePath(sceneId, "properties");
    if (!path) {
        return 0;
    }
    std::string answer;
    if (SendApiMessage(&answer, true, false, *path) != kServiceCompleted) {
        return 0;
    }
    // strtol reads the leading digits, so a missing tag gives 0 and "1234" gives 1234.
    return std::strtol(token(answer, "nbfaces").c_str(), nullptr, 10);
}

std::string TamblinAPI::GetFileInfoUsingAPI(const std::string& fileKey, const std::string& type)
{
    std::string answer;
    if (SendApiMessage(&answer, true, false, "file/" + fileKey, {{"type", type}}) != kServiceCompleted) {
        return {};
    }
    return token(answer, "Response");
}

bool TamblinAPI::SendMyNookNotifier(const std::string& sceneId, const std::string& assetID, const std::string& sourceType,
                                    const std::string& projectStatus)
{
    // After the same identifier check as AddShot, the id goes into the path escaped; the answer is
    // read into a local and dropped.
    if (!isSceneIdentifier(sceneId)) {
        return false;
    }
    std::string dropped;
    return SendApiMessage(&dropped, true, false, "sendmynooknotifier/" + CurlFrontEnd::escape(sceneId),
                          {{"assetID", assetID}, {"sourceType", sourceType}, {"status", projectStatus}})
        == kServiceCompleted;
}

bool TamblinAPI::WritePhotoSceneData(const std::string& url, const std::string& localFilename, const std::string& /*type*/)
{
    // Each download has its own detector: downloads may run side by side.
    DownloadStallDetector detector(m_config.stallThreshold, m_config.clock);
    detector.reset();
    // An empty URL fails before any handle or file exists; lastFailure and the scene id stay as
    // they were.
    if (url.empty()) {
        return false;
    }
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        return false;
    }
    // The file appears complete or not at all: a failed or interrupted
    // download leaves neither a partial file nor a damaged earlier copy.
    std::string fileError;
    platform::atomic_file::Writer file(localFilename, 0644, &fileError);
    if (!file.isOpen()) {
        platform::log::error("download of " + url + ": " + fileError);
        curl_easy_cleanup(curl);
        return false;
    }
    // The target and both objects it points at live on this stack frame until curl_easy_perform
    // returns.
    DownloadTarget target{&file, &detector};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // An error page is not the file asked for: HTTP errors fail the download.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &target);
    // TLS is required, then the configured policy is applied to the same handle.
    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    m_config.tls.apply(curl);
    // NOSIGNAL keeps libcurl from using signals for timeouts, which matters when downloads run on
    // worker threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // libcurl skips progress callbacks by default; turning them on is what makes reportProgress,
    // and so the stall check, run.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, reportProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &target);
    // Zeroed so the detail is empty when libcurl writes no message; it must stay alive through
    // curl_easy_perform.
    char detail[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    const CURLcode result = curl_easy_perform(curl);
    long osError = 0;
    // Read before curl_easy_cleanup, which frees the handle.
    curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osError);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK) {
        const std::string cause = transferFailureCause(result, detail, hostOfUrl(url), osError);
        platform::log::error("download of " + url + " failed: " + cause);
        {
            std::lock_guard lock(m_mutex);
            m_lastFailure = cause;
        }
        // A failed transfer also clears the stored scene identifier.
        setPhotoSceneID(std::string());
        return false;
    }
    // Committed only after a complete transfer; a failed commit is logged but does not change
    // lastFailure.
    if (!file.commit(&fileError)) {
        platform::log::error("download of " + url + " not kept: " + fileError);
        return false;
    }
    return true;
}

bool TamblinAPI::WritePhotoSceneData(const std::string& localFilename, const std::string& type)
{
    // Downloads from the link stored by the last ready state query; with none stored the URL is
    // empty and the call fails at once.
    return WritePhotoSceneData(photosceneFileLocation(), localFilename, type);
}

bool TamblinAPI::getFile(const std::string& url, const std::string& type, const std::string& localFilename)
{
    // The same download with the arguments in a different order.
    return WritePhotoSceneData(url, localFilename, type);
}

void TamblinAPI::SetBaseURL(const std::string& url)
{
    std::lock_guard lock(m_mutex);
    m_baseURLName = url;
}

std::string TamblinAPI::baseURLName() const
{
    std::lock_guard lock(m_mutex);
    return m_baseURLName;
}

std::string TamblinAPI::photoSceneID() const
{
    std::lock_guard lock(m_mutex);
    return m_photoSceneID;
}

void TamblinAPI::setPhotoSceneID(const std::string& id)
{
    std::lock_guard lock(m_mutex);
    m_photoSceneID = id;
}

std::string TamblinAPI::photosceneFileLocation() const
{
    std::lock_guard lock(m_mutex);
    return m_photosceneFileLocation;
}

void TamblinAPI::setPhotoSceneLocation(const std::string& location)
{
    std::lock_guard lock(m_mutex);
    m_photosceneFileLocation = location;
}

std::string TamblinAPI::currentProgress() const
{
    std::lock_guard lock(m_mutex);
    return m_currentProgress;
}

// Empty until initFromAPI has stored a value; the key and secret accessors below behave the same.
std::string TamblinAPI::m_sBucket() const
{
    std::lock_guard lock(m_mutex);
    return m_bucket.value_or(std::string());
}

std::string TamblinAPI::m_sKeyID() const
{
    std::lock_guard lock(m_mutex);
    return m_keyID.value_or(std::string());
}

std::string TamblinAPI::m_sSecret() const
{
    std::lock_guard lock(m_mutex);
    return m_secret.value_or(std::string());
}

} // namespace tamblin::cloud
