// Submitting a capture's photos to the stand-in services on loopback. Ours:
// for each photo of 1 MB, read it once (the upload worker's PhotoReader),
// hash its content text and PUT it into the object store (SigV4) under its
// object key. The floor: the same signed PUTs from a bare libcurl loop (one
// handle, kept open, the file read into one buffer and its SHA-256 for the
// signed header, nothing else), in this process against the same stand-in.
// The heap is the program's own: no allocator setting the program does not
// make itself. Both sides run interleaved, for 10, 40 and 200
// photos, and the medians and ratios are printed at the end; the whole
// capture loop (with the AddShot registration of every photo) and the hash
// alone against building the whole content text first are printed too.
#include "Interleaved.h"
#include "ObjectStore.h"
#include "Services.h"
#include "WarmHeap.h"
#include "cloud/ObjectStoreUpload.h"
#include "cloud/PhotoReader.h"
#include "cloud/TamblinAPI.h"
#include "platform/Digest.h"
#include "platform/Settings.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>

namespace {

using namespace tamblin;
using bench::Runs;

constexpr std::size_t kPhotoBytes = 1 << 20;
constexpr int kPhotoCounts[] = {10, 40, 200};
constexpr long long kPixels = 1280 * 720;

struct Photo {
    std::string path;
    std::string key; // for the floor, which does not hash
};

struct Fixture {
    std::string folder;
    services::Services standIn;
    std::unique_ptr<cloud::TamblinAPI> api;
    cloud::ObjectStoreTarget target;
    std::vector<Photo> photos;

    Fixture()
    {
        folder = (std::filesystem::temp_directory_path() / "tamblin-bench-XXXXXX").string();
        if (mkdtemp(folder.data()) == nullptr)
            std::abort();
        services::ServicesConfig config;
        config.stateFolder = folder + "/state";
        config.clientSecrets = services::ServicesConfig::clientSecretsFromSettings();
        if (!standIn.start(config))
            std::abort();
        std::mt19937 random(7);
        for (int i = 0; i < kPhotoCounts[2]; ++i) {
            std::string bytes(kPhotoBytes, '\0');
            for (char& byte : bytes)
                byte = static_cast<char>(random());
            const std::string path = folder + "/image_" + std::to_string(i) + ".jpg";
            std::ofstream(path, std::ios::binary) << bytes;
            photos.push_back({path, cloud::photo_keys::objectKey(cloud::photo_keys::photoHash(bytes), bytes.size(), kPixels)});
        }
        cloud::TamblinAPI::Config clientConfig;
        clientConfig.baseUrl = "http://127.0.0.1:" + std::to_string(standIn.apiPort()) + "/API/2.0/";
        clientConfig.credentials = cloud::ClientCredentials::forClass(platform::Settings::shared(), true);
        api = std::make_unique<cloud::TamblinAPI>(clientConfig);
        api->initFromAPI();
        target.scheme = "http";
        target.host = "127.0.0.1:" + std::to_string(standIn.storePort());
        target.bucket = api->m_sBucket();
        target.keyId = api->m_sKeyID();
        target.secret = api->m_sSecret();
    }
    ~Fixture()
    {
        standIn.stop();
        std::filesystem::remove_all(folder);
    }
};

// The least a program does to have a file's bytes: one read into a buffer it
// keeps.
const std::string& readPhoto(const Photo& photo, std::string& buffer)
{
    std::ifstream file(photo.path, std::ios::binary | std::ios::ate);
    buffer.resize(static_cast<std::size_t>(file.tellg()));
    file.seekg(0);
    if (!file.read(buffer.data(), static_cast<std::streamsize>(buffer.size())))
        std::abort();
    return buffer;
}

// As the upload worker reads them.
const std::string& readOurs(cloud::PhotoReader& reader, const Photo& photo)
{
    if (!reader.read(photo.path))
        std::abort();
    return reader.bytes();
}

// Ours, as the upload worker does it for each photo; answers the hash.
std::string uploadPhoto(const Fixture& f, const std::string& bytes)
{
    const std::string hash = cloud::photo_keys::photoHash(bytes);
    if (!cloud::putObjectContent(f.target, cloud::photo_keys::objectKey(hash, bytes.size(), kPixels), bytes))
        std::abort();
    return hash;
}

void uploadOurs(const Fixture& f, int count)
{
    cloud::PhotoReader reader;
    for (int i = 0; i < count; ++i)
        uploadPhoto(f, readOurs(reader, f.photos[size_t(i)]));
}

void captureOurs(Fixture& f, int count)
{
    f.api->CreatePhotoscene2("bench", 4, "", "device", "token", "", "obj");
    const std::string scene = f.api->photoSceneID();
    cloud::PhotoReader reader;
    for (int i = 0; i < count; ++i) {
        const std::string& bytes = readOurs(reader, f.photos[size_t(i)]);
        const std::string hash = uploadPhoto(f, bytes);
        if (!f.api->AddShot(scene, cloud::photo_keys::shotFileName(hash, bytes.size(), kPixels), "0,0,0,1", 1280, 720, i,
                            std::to_string(bytes.size())))
            std::abort();
    }
}

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// The floor: the least a program must do for the same signed PUTs.
class CurlFloor {
public:
    explicit CurlFloor(const cloud::ObjectStoreTarget& target)
        : m_target(target)
        , m_handle(curl_easy_init())
        , m_userPassword(target.keyId + ":" + target.secret)
        , m_provider("aws:amz:" + target.region + ":s3")
    {
    }
    ~CurlFloor() { curl_easy_cleanup(m_handle); }

    void put(const Photo& photo)
    {
        const std::string& bytes = readPhoto(photo, m_buffer);
        const std::string url = m_target.scheme + "://" + m_target.host + "/" + m_target.bucket + "/" + photo.key;
        const std::string payloadHash = "x-amz-content-sha256: " + platform::digest::hex(platform::digest::sha256(bytes));
        curl_slist* headers = curl_slist_append(nullptr, "x-amz-storage-class: REDUCED_REDUNDANCY");
        headers = curl_slist_append(headers, payloadHash.c_str());
        headers = curl_slist_append(headers, "Content-Type: image/jpeg");
        curl_easy_setopt(m_handle, CURLOPT_URL, url.c_str());
        curl_easy_setopt(m_handle, CURLOPT_CUSTOMREQUEST, "PUT");
        curl_easy_setopt(m_handle, CURLOPT_POSTFIELDS, bytes.data());
        curl_easy_setopt(m_handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(bytes.size()));
        curl_easy_setopt(m_handle, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(m_handle, CURLOPT_AWS_SIGV4, m_provider.c_str());
        curl_easy_setopt(m_handle, CURLOPT_USERPWD, m_userPassword.c_str());
        curl_easy_setopt(m_handle, CURLOPT_WRITEFUNCTION, discard);
        long status = 0;
        const CURLcode code = curl_easy_perform(m_handle);
        curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &status);
        curl_slist_free_all(headers);
        if (code != CURLE_OK || status != 200)
            std::abort();
    }

private:
    const cloud::ObjectStoreTarget& m_target;
    CURL* m_handle;
    std::string m_userPassword;
    std::string m_provider;
    std::string m_buffer;
};

void printRatio(const char* what, const Runs& ours, const Runs& floor, int count, double goal)
{
    std::printf("%-34s %3d photos: ours %7.1f ms (%5.2f ms/photo), curl floor %7.1f ms (%5.2f ms/photo): %.2fx the floor by "
                "wall time, %.2fx by CPU time (goal at most %.1fx)\n",
                what, count, ours.medianWall() * 1e3, ours.medianWall() * 1e3 / count, floor.medianWall() * 1e3,
                floor.medianWall() * 1e3 / count, ours.medianWall() / floor.medianWall(), ours.medianCpu() / floor.medianCpu(),
                goal);
}

} // namespace

// bench_upload [--rounds=N]
int main(int argc, char** argv)
{
    const int rounds = argc > 1 && std::strncmp(argv[1], "--rounds=", 9) == 0 ? std::max(1, std::atoi(argv[1] + 9)) : 5;
    Fixture f;
    CurlFloor floor(f.target);
    std::printf("photos of %zu bytes, stand-in services on loopback, %d rounds, medians; load average %.1f\n", kPhotoBytes,
                rounds, bench::loadAverage());
    for (const int count : kPhotoCounts) {
        const auto runs
            = bench::interleaved(rounds, {{"ours", [&] { uploadOurs(f, count); }}, {"floor", [&] {
                                                                                        for (int i = 0; i < count; ++i)
                                                                                            floor.put(f.photos[size_t(i)]);
                                                                                    }}});
        printRatio("read, hash and PUT", runs.at("ours"), runs.at("floor"), count, 1.3);
    }
    const int count = kPhotoCounts[1];
    const auto whole
        = bench::interleaved(rounds, {{"ours", [&] { captureOurs(f, count); }}, {"floor", [&] {
                                                                                     for (int i = 0; i < count; ++i)
                                                                                         floor.put(f.photos[size_t(i)]);
                                                                                 }}});
    printRatio("whole capture loop (with AddShot)", whole.at("ours"), whole.at("floor"), count, 1.5);

    std::string buffer;
    const std::string& bytes = readPhoto(f.photos[0], buffer);
    const auto hashes
        = bench::interleaved(rounds * 4,
                             {{"streamed", [&] { cloud::photo_keys::photoHash(bytes); }},
                              {"whole text", [&] { cloud::photo_keys::sha1ith64Base(cloud::photo_keys::contentText(bytes)); }}});
    std::printf("photo hash of 1 MB: streamed into SHA-1 %.2f ms, whole content text built first %.2f ms (%.2fx faster)\n",
                hashes.at("streamed").medianWall() * 1e3, hashes.at("whole text").medianWall() * 1e3,
                hashes.at("whole text").medianWall() / hashes.at("streamed").medianWall());
    return 0;
}
