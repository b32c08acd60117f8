#pragma once

#include "cloud/CurlFrontEnd.h"
#include "cloud/DownloadStallDetector.h"
#include "cloud/ServiceAccess.h"

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tamblin::cloud {

// Service result codes of a request.
enum ServiceResult : int { kServiceFailed = 2, kServiceCompleted = 3, kServiceUnreachable = 4 };

// States answered by the scene state query.
// kSceneUnknown: the service no longer knows the scene (it was restarted
// without it).
enum SceneState : int { kSceneProcessing = 1, kSceneFailed = 2, kSceneReady = 3, kSceneUnreachable = 4, kSceneUnknown = 5 };

// The photo-scene service client: creates scenes, registers uploaded photos,
// starts processing, follows the state and downloads results. Every request
// is one signed CurlFrontEnd request; answers carry tagged values.
//
// Called from the main thread and from workers: the shared fields are
// guarded, and accessors hand out copies.
class TamblinAPI {
public:
    using Args = std::vector<std::pair<std::string, std::string>>;

    struct Config {
        std::string baseUrl;
        ClientCredentials credentials;
        TlsPolicy tls;
        bool tablet = true;
        // A longer answer fails its request (a result file downloads to
        // disk and is not limited by this).
        std::size_t maxAnswerBytes = CurlFrontEnd::kDefaultMaxAnswerBytes;
        std::chrono::milliseconds stallThreshold = std::chrono::seconds(120);
        // A request whose answer does not come within this fails.
        std::chrono::seconds answerTimeout{30};
        DownloadStallDetector::Now clock = DownloadStallDetector::Clock::now;

        // The settings' base URL, the device's class and credentials.
        static Config current();
    };

    // A client without credentials yet (nothing is fetched here).
    explicit TamblinAPI(Config config);
    TamblinAPI(const TamblinAPI&) = delete;
    TamblinAPI& operator=(const TamblinAPI&) = delete;

    // The process's client, created on first use from the settings; it has
    // no credentials until initFromAPI() has fetched them.
    static TamblinAPI& sharedTamblinObj();

    // kServiceCompleted for an answer with an HTTP status below 400,
    // kServiceUnreachable when the host cannot be reached, else kServiceFailed.
    int SendApiMessage(std::string* answer, bool sign, bool post, const std::string& command, const Args& args = {});
    // Why the last request failed (the certificate refused and why, the host
    // not found, the connection refused, the service's refusal); empty after
    // one that succeeded. The alerts keep their own texts; this is for the
    // command line and the log.
    std::string lastFailure() const;
    // The answer says the scene it was asked about does not exist.
    static bool saysNoSuchScene(const std::string& answer);

    // Fetches the object-store credentials unless they are already here
    // (blocking, one request); answers whether a request was made.
    bool initFromAPI();
    // Base64-decodes the text (length a multiple of 4, or nothing) and XORs
    // it with the client identifier repeated; the text up to the first zero.
    std::string decrypt(const std::string& text) const;
    static std::optional<std::string> decode(const std::string& text);

    bool CreatePhotoscene2(const std::string& name, int meshQuality, const std::string& email, const std::string& deviceID,
                           const std::string& deviceToken, const std::string& refPID, const std::string& format);
    // focal: the photo's focal length as the service takes it (millimetres
    // on a 36 mm frame); empty sends the device class's usual one.
    bool AddShot(const std::string& sceneId, const std::string& filename, const std::string& quaternion, int width, int height,
                 int index, const std::string& localFilesize, const std::string& focal = {});
    bool ProcessPhotoscene(const std::string& sceneId);
    bool CancelPhotoscene(const std::string& sceneId);
    int GetPhotoSceneWithFormat(const std::string& format, const std::string& sceneId, std::string* outData);
    long GetPolygonCount(const std::string& sceneId);
    std::string GetFileInfoUsingAPI(const std::string& fileKey, const std::string& type);
    bool SendMyNookNotifier(const std::string& sceneId, const std::string& assetID, const std::string& sourceType,
                            const std::string& projectStatus);

    bool WritePhotoSceneData(const std::string& url, const std::string& localFilename, const std::string& type);
    bool WritePhotoSceneData(const std::string& localFilename, const std::string& type);
    bool getFile(const std::string& url, const std::string& type, const std::string& localFilename);

    void SetBaseURL(const std::string& url);
    std::string baseURLName() const;
    std::string photoSceneID() const;
    void setPhotoSceneID(const std::string& id);
    std::string photosceneFileLocation() const;
    std::string getPhotoSceneLocation() const { return photosceneFileLocation(); }
    void setPhotoSceneLocation(const std::string& location);
    std::string currentProgress() const;
    std::string m_sBucket() const;
    std::string m_sKeyID() const;
    std::string m_sSecret() const;

private:
    Config m_config;
    mutable std::mutex m_mutex;
    std::string m_baseURLName;
    std::string m_photoSceneID;
    std::string m_photosceneFileLocation;
    std::string m_currentProgress;
    std::string m_lastFailure;
    std::optional<std::string> m_bucket;
    std::optional<std::string> m_keyID;
    std::optional<std::string> m_secret;
};

} // namespace tamblin::cloud
