#include "GalleryService.h"

#include "ObjectStore.h"
#include "SceneResult.h"
#include "platform/Digest.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <algorithm>

namespace tamblin::services {

namespace {

using json = nlohmann::json;

void answer(httplib::Response& response, const json& value) { response.set_content(value.dump(), "application/json"); }

void refuse(httplib::Response& response, int status, const std::string& message)
{
    response.status = status;
    answer(response, json{{"ERROR", message}});
}

std::string gzip(const std::string& data)
{
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&stream, data.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A square picture in a colour of the asset's own. No text: fonts are not
// to be touched from the server's threads.
std::string thumbnailJpeg(const std::string& name)
{
    QImage picture(128, 128, QImage::Format_RGB32);
    picture.fill(QColor::fromHsv(static_cast<int>(std::hash<std::string>{}(name) % 360), 120, 200));
    QPainter painter(&picture);
    painter.fillRect(32, 32, 64, 64, Qt::white);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 85);
    return bytes.toStdString();
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

const std::vector<std::pair<std::string, int>>& GalleryService::categories()
{
    static const std::vector<std::pair<std::string, int>> table
        = {{"aircraft", 920259},     {"animals", 920276},        {"architecture", 920277}, {"characters", 920278},
           {"collection", 920279},   {"containers", 920280},     {"electronics", 920281},  {"food", 920282},
           {"furnishings", 920283},  {"industrial", 920284},     {"plant", 920285},        {"science", 920286},
           {"spacecraft", 920287},   {"sports-hobbies", 920288}, {"vehicle", 920289},      {"watercraft", 920290},
           {"weapons-armor", 920291}};
    return table;
}

GalleryService::GalleryService(Options options, ObjectStore& store) : m_options(std::move(options)), m_store(store)
{
    static const char* kNouns[]
        = {"Teapot", "Gargoyle", "Bicycle", "Fern", "Lantern", "Anchor", "Robot", "Vase", "Helmet", "Owl"};
    static const char* kArtists[] = {"ada", "grace", "mira", "tomas", "lena"};
    for (int i = 0; i < m_options.catalogueSize; ++i) {
        Asset asset;
        asset.id = "A" + std::to_string(1000 + i);
        asset.name = std::string(kNouns[i % 10]) + " " + std::to_string(i / 10 + 1);
        asset.artist = kArtists[i % 5];
        asset.memberId = std::to_string(100 + i % 5);
        asset.categoryId = categories()[static_cast<std::size_t>(i) % categories().size()].second;
        asset.likes = (i * 37) % 101;
        char date[16];
        std::snprintf(date, sizeof date, "2013-%02d-%02d", 1 + i % 12, 1 + i % 28);
        asset.date = date;
        m_assets.push_back(asset);
    }
}

bool GalleryService::checkKey(const httplib::Request& request, httplib::Response& response) const
{
    if (const int status = forcedStatus.load(); status != 0) {
        refuse(response, status, "forced error");
        return false;
    }
    const std::string key = request.has_header("X-AFC") ? request.get_header_value("X-AFC") : request.get_param_value("afc");
    if (key != m_options.applicationKey) {
        refuse(response, 401, "unknown application");
        return false;
    }
    return true;
}

namespace {
std::string sessionOf(const httplib::Request& request)
{
    return request.has_header("X-Session") ? request.get_header_value("X-Session") : request.get_param_value("session");
}
} // namespace

std::optional<std::string> GalleryService::signedInMember(const httplib::Request& request, httplib::Response& response) const
{
    if (!checkKey(request, response)) {
        return std::nullopt;
    }
    std::string member = memberOf(sessionOf(request));
    if (member.empty()) {
        refuse(response, 401, "not signed in");
        return std::nullopt;
    }
    return member;
}

bool GalleryService::hasSession(const httplib::Request& request, httplib::Response& response) const
{
    if (!checkKey(request, response)) {
        return false;
    }
    std::lock_guard lock(m_mutex);
    if (m_sessions.count(sessionOf(request)) == 0) {
        refuse(response, 401, "no session");
        return false;
    }
    return true;
}

std::string GalleryService::memberOf(const std::string& session) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_sessions.find(session);
    return it == m_sessions.end() ? std::string() : it->second;
}

std::string GalleryService::newSession(const std::string& member)
{
    const std::string session = (member.empty() ? "G" : "M") + platform::uuid::generate();
    std::lock_guard lock(m_mutex);
    m_sessions[session] = member;
    return session;
}

std::string GalleryService::assetJson(const Asset& asset) const
{
    return json{{"ID", asset.id},
                {"NAME", asset.name},
                {"ARTIST", asset.artist},
                {"CATEGORY_ID", asset.categoryId},
                {"FAVORITE_COUNT", asset.likes},
                {"DATE", asset.date},
                {"PUBLISHED", asset.published},
                {"THUMBNAIL", "http://" + m_options.downloadHost + "/thumbs/" + asset.id + ".jpg"}}
        .dump();
}

std::string GalleryService::packageOf(const std::string& assetId)
{
    {
        std::lock_guard lock(m_mutex);
        if (auto it = m_packages.find(assetId); it != m_packages.end()) {
            return it->second;
        }
    }
    const SceneResult result = makeSceneResult(assetId, {}, cubeMeshFiles());
    m_store.put(result.meshUrl, result.meshArchive, "STANDARD");
    std::string package = gzip(result.package);
    std::lock_guard lock(m_mutex);
    m_packages[assetId] = package;
    return package;
}

void GalleryService::search(const httplib::Request& request, httplib::Response& response, const std::string& member)
{
    const int pageSize
        = std::max(1, std::atoi(request.has_param("page_size") ? request.get_param_value("page_size").c_str() : "10"));
    const int pageNumber
        = std::max(1, std::atoi(request.has_param("page_num") ? request.get_param_value("page_num").c_str() : "1"));
    const std::string keyword = lower(request.get_param_value("keyword"));
    const int category = std::atoi(request.get_param_value("category_id").c_str());
    std::vector<Asset> found;
    {
        std::lock_guard lock(m_mutex);
        for (const Asset& asset : m_assets) {
            const bool mine = !member.empty() && asset.artist == member;
            if ((member.empty() ? !asset.published : !mine) || (category != 0 && category != 28 && asset.categoryId != category)
                || (!keyword.empty() && lower(asset.name).find(keyword) == std::string::npos)) {
                continue;
            }
            found.push_back(asset);
        }
    }
    if (request.get_param_value("sort_by") == "favorite_count") {
        std::stable_sort(found.begin(), found.end(), [](const Asset& a, const Asset& b) { return a.likes > b.likes; });
    } else {
        std::stable_sort(found.begin(), found.end(), [](const Asset& a, const Asset& b) { return a.date > b.date; });
    }
    json page = json::array();
    for (std::size_t i = static_cast<std::size_t>((pageNumber - 1) * pageSize);
         i < found.size() && i < static_cast<std::size_t>(pageNumber * pageSize); ++i) {
        page.push_back(json::parse(assetJson(found[i])));
    }
    const int pages
        = static_cast<int>((found.size() + static_cast<std::size_t>(pageSize) - 1) / static_cast<std::size_t>(pageSize));
    answer(response, json{{"ASSETS", {{"ASSET", page}}}, {"TOTAL_PAGE_COUNT", pages}});
}

std::vector<GalleryService::Received> GalleryService::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

void GalleryService::registerRoutes(httplib::Server& server)
{
    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        std::lock_guard lock(m_mutex);
        m_received.push_back(
            Received{request.method, request.target, request.get_header_value("X-Session"), request.get_header_value("Cookie")});
        return httplib::Server::HandlerResponse::Unhandled;
    });

    server.Get("/API/v1/Session", [this](const httplib::Request& request, httplib::Response& response) {
        if (checkKey(request, response)) {
            answer(response, json{{"SESSION", newSession("")}});
        }
    });
    server.Delete("/API/v1/Session", [this](const httplib::Request& request, httplib::Response& response) {
        if (checkKey(request, response)) {
            answer(response, json{{"OK", true}});
        }
    });
    server.Get("/API/v1/Member", [this](const httplib::Request& request, httplib::Response& response) {
        const auto member = signedInMember(request, response);
        if (!member) {
            return;
        }
        answer(response, json{{"MEMBERNAME", *member}, {"MEMBERID", 100 + static_cast<int>(member->size())}});
    });
    server.Get("/API/v1/Search", [this](const httplib::Request& request, httplib::Response& response) {
        if (!hasSession(request, response)) {
            return;
        }
        search(request, response, "");
    });
    server.Get("/API/v1/Member/Assets", [this](const httplib::Request& request, httplib::Response& response) {
        const auto member = signedInMember(request, response);
        if (!member) {
            return;
        }
        search(request, response, *member);
    });
    server.Get("/API/v1/Asset/([A-Za-z0-9]+)", [this](const httplib::Request& request, httplib::Response& response) {
        if (!hasSession(request, response)) {
            return;
        }
        std::lock_guard lock(m_mutex);
        for (const Asset& asset : m_assets) {
            if (asset.id == request.matches[1]) {
                answer(response, json{{"ASSET", json::parse(assetJson(asset))}});
                return;
            }
        }
        refuse(response, 404, "no such asset");
    });
    server.Put("/API/v1/Asset/([A-Za-z0-9]+)", [this](const httplib::Request& request, httplib::Response& response) {
        if (!signedInMember(request, response)) {
            return;
        }
        std::lock_guard lock(m_mutex);
        for (Asset& asset : m_assets) {
            if (asset.id == request.matches[1]) {
                asset.likes += request.get_param_value("favorite") == "true" ? 1 : 0;
                asset.flags += request.get_param_value("flag") == "true" ? 1 : 0;
                answer(response, json{{"OK", true}});
                return;
            }
        }
        refuse(response, 404, "no such asset");
    });
    server.Get("/API/v1/Server/download", [this](const httplib::Request& request, httplib::Response& response) {
        if (checkKey(request, response)) {
            answer(response, json{{"DOWNLOAD", m_options.downloadHost}});
        }
    });
    server.Get("/Download/", [this](const httplib::Request& request, httplib::Response& response) {
        if (!checkKey(request, response)) {
            return;
        }
        const std::string id = request.get_param_value("id");
        const std::string assetId = id.substr(0, id.find('_'));
        bool exists = false;
        {
            std::lock_guard lock(m_mutex);
            exists = std::any_of(m_assets.begin(), m_assets.end(), [&](const Asset& a) { return a.id == assetId; });
        }
        if (!exists || id != assetId + "_F" + assetId) {
            response.set_content("The file you asked for does not exist.", "text/plain");
            return;
        }
        response.set_content(packageOf(assetId), "application/octet-stream");
    });
    server.Get("/thumbs/([A-Za-z0-9]+)\\.jpg", [this](const httplib::Request& request, httplib::Response& response) {
        std::string name;
        {
            std::lock_guard lock(m_mutex);
            for (const Asset& asset : m_assets) {
                if (asset.id == request.matches[1]) {
                    name = asset.name;
                }
            }
        }
        if (name.empty()) {
            response.status = 404;
            return;
        }
        response.set_content(thumbnailJpeg(name), "image/jpeg");
    });
    server.Get("/Korvex/v1/GetKorvexPhotoList", [this](const httplib::Request& request, httplib::Response& response) {
        if (checkKey(request, response)) {
            answer(response, json{{"PHOTOS", json::array({"image_00.jpg", "image_01.jpg"})}});
        }
    });
    server.Get("/Korvex/v1/GetPhotoScenesForAsset", [this](const httplib::Request& request, httplib::Response& response) {
        if (checkKey(request, response)) {
            const std::string id = request.get_param_value("assetId");
            answer(response,
                   json::array({{{"files", json::array({{{"id", "F" + id}, {"type", "3DP"}, {"name", "scene.3dp"}}})}}}));
        }
    });
    auto own = [this](const httplib::Request& request, httplib::Response& response, auto change) {
        const auto member = signedInMember(request, response);
        if (!member) {
            return;
        }
        std::lock_guard lock(m_mutex);
        for (auto it = m_assets.begin(); it != m_assets.end(); ++it) {
            if (it->id == request.get_param_value("assetId") && it->artist == *member) {
                change(it);
                answer(response, json{{"OK", true}});
                return;
            }
        }
        refuse(response, 404, "no such asset of yours");
    };
    server.Post("/Korvex/v1/CreateAsset", [this](const httplib::Request& request, httplib::Response& response) {
        const auto member = signedInMember(request, response);
        if (!member) {
            return;
        }
        const json metadata = json::parse(request.get_param_value("metadata"), nullptr, false);
        Asset asset;
        asset.artist = *member;
        asset.published = false;
        asset.date = "2026-12-12";
        asset.categoryId = categories().front().second;
        asset.name = metadata.is_object() ? metadata.value("name", "Untitled") : "Untitled";
        asset.metadata = metadata.is_discarded() ? "{}" : metadata.dump();
        std::lock_guard lock(m_mutex);
        asset.id = "A" + std::to_string(m_nextAsset++);
        m_assets.push_back(asset);
        answer(response, json{{"ASSETID", asset.id}});
    });
    server.Get("/Korvex/v1/PublishAsset", [own](const httplib::Request& request, httplib::Response& response) {
        own(request, response, [&request](auto asset) { asset->published = request.get_param_value("gallery") == "true"; });
    });
    server.Get("/Korvex/v1/DeleteAsset", [this, own](const httplib::Request& request, httplib::Response& response) {
        own(request, response, [this](auto asset) { m_assets.erase(asset); });
    });
    server.Post("/Korvex/v1/UpdateAssetMetadata", [own](const httplib::Request& request, httplib::Response& response) {
        own(request, response, [&request](auto asset) {
            const json metadata = json::parse(request.get_param_value("metadata"), nullptr, false);
            if (metadata.is_object()) {
                asset->metadata = metadata.dump();
                asset->name = metadata.value("name", asset->name);
            }
        });
    });
    server.Get("/TokenAPI/login.cfm", [this](const httplib::Request& request, httplib::Response& response) {
        if (request.get_param_value("afc") != m_options.applicationKey) {
            response.status = 401;
            return;
        }
        response.set_content(
            "<html><body><h1>Sign in to the Community</h1><form method=\"post\" action=\"/TokenAPI/login.cfm?afc="
                + m_options.applicationKey
                + "&display=mobile\"><input name=\"username\"><input name=\"password\" type=\"password\">"
                  "<button type=\"submit\">Sign in</button></form></body></html>",
            "text/html");
    });
    server.Post("/TokenAPI/login.cfm", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string user = request.get_param_value("username");
        const auto member = m_options.members.find(user);
        if (member == m_options.members.end() || member->second != request.get_param_value("password")) {
            response.set_content("<html><body>Wrong name or password.</body></html>", "text/html");
            return;
        }
        const std::string target = m_options.signInReturn.empty() ? "/TokenAPI/done" : m_options.signInReturn;
        response.set_redirect(target + "?Session=" + newSession(user));
    });
    server.Get("/TokenAPI/done", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><body>Signed in. You can return to the application.</body></html>", "text/html");
    });
}

} // namespace tamblin::services
