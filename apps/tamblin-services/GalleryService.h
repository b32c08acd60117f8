#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace httplib {
class Server;
class Request;
class Response;
} // namespace httplib

namespace tamblin::services {

class ObjectStore;
class ServiceDatabase;

// The community gallery's web service: guest and member sessions, the
// sign-in page, members, assets and search over a seeded catalogue, likes
// and flags, download servers and files, and the application interface
// ("Korvex/v1") for a member's own assets. Every request must carry the
// application key in "X-AFC" (or "afc=" in the query).
class GalleryService {
public:
    struct Options {
        std::string applicationKey = "QWE37K";
        std::map<std::string, std::string> members{{"ada", "lovelace"}, {"grace", "hopper"}};
        int catalogueSize = 30;
        std::string downloadHost; // host:port of the download server (this service)
        // Where a successful sign-in sends the browser, "?Session=..." added
        // (the application's loopback address); empty: a page of our own.
        std::string signInReturn;
    };

    // Sessions are kept in the database when one is given (a restart signs
    // nobody out).
    GalleryService(Options options, ObjectStore& store, ServiceDatabase* sessions = nullptr);

    void registerRoutes(httplib::Server& server);
    // Every request answers this HTTP status while set (0: off).
    std::atomic<int> forcedStatus{0};
    // Every answer waits this long first (0: off).
    std::atomic<int> delayMilliseconds{0};
    // JSON answers are cut short into text that does not parse.
    std::atomic<bool> malformedAnswers{false};
    // Thumbnails are bytes that are no picture.
    std::atomic<bool> brokenThumbnails{false};
    // Every request is answered with this many bytes of filler, streamed
    // without a length (0: off).
    std::atomic<std::int64_t> oversizedAnswerBytes{0};

    struct Received {
        std::string method;
        std::string target;
        std::string session; // the "X-Session" header
        std::string cookie;
    };
    // The requests received so far, for tests.
    std::vector<Received> received() const;

    // The categories of the gallery, as the application lists them.
    static const std::vector<std::pair<std::string, int>>& categories();

private:
    struct Asset {
        std::string id;
        std::string name;
        std::string artist;
        std::string memberId;
        int categoryId = 0;
        std::vector<std::string> likedBy;
        int flags = 0;
        bool published = true;
        std::string date; // "yyyy-MM-dd HH:mm:ss"
        std::string description;
        std::string keywords;
        std::string metadata; // JSON text of the latest metadata
        std::string thumbnail; // JPEG: the icon its member sent, else a render of its scene once asked for
    };

    bool checkKey(const httplib::Request& request, httplib::Response& response) const;
    // The signed-in member of the request; otherwise answers 401 (or the
    // key's refusal) and gives none.
    std::optional<std::string> signedInMember(const httplib::Request& request, httplib::Response& response) const;
    // Whether the request carries a session the service gave out; otherwise answers 401.
    bool hasSession(const httplib::Request& request, httplib::Response& response) const;
    // The member of a session, or "" (guest or unknown).
    std::string memberOf(const std::string& session) const;
    std::string newSession(const std::string& member);
    // An asset as lists show it, and with every detail as the asset request does.
    std::string assetJson(const Asset& asset) const;
    std::string assetDetailJson(const Asset& asset) const;
    // Name, artist, tags and category of the asset hold every word of the keyword.
    static bool matches(const Asset& asset, const std::string& keyword);
    // Title, description, tags and category from a metadata dictionary (JSON
    // text; anything else changes nothing).
    static void describe(Asset& asset, const std::string& metadata);
    // The package of an asset, gzip-compressed, with its mesh in the store.
    std::string packageOf(const std::string& assetId);

    void search(const httplib::Request& request, httplib::Response& response, const std::string& member);

    Options m_options;
    ObjectStore& m_store;
    ServiceDatabase* m_database;
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_sessions; // session -> member ("" for guests)
    std::vector<Asset> m_assets;
    std::map<std::string, std::string> m_packages; // asset id -> gzip package
    std::vector<Received> m_received;
    int m_nextAsset = 5000;
};

} // namespace tamblin::services
