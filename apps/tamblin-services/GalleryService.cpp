/*
 * Serves a gallery HTTP API from memory on an httplib server: a catalogue generated from
 * catalogueSize, sessions (kept in ServiceDatabase when one is given), sign-in pages, search,
 * member edits of their own assets, download packages and JPEG thumbnails drawn with QPainter. The
 * pre-routing handler records every request. Most handlers then go through checkKey, and after
 * that hasSession or signedInMember. The post-routing handler applies the configured delay and
 * truncation. m_mutex guards assets, sessions, packages and the request record. Slow work such as
 * rendering, packaging and storing runs outside it, and its result is written back under the lock.
 */
#include "GalleryService.h"

#include "ObjectStore.h"
#include "OversizedAnswer.h"
#include "SceneResult.h"
#include "ServiceDatabase.h"
#include "platform/Digest.h"
#include "platform/Log.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QMatrix4x4>
#include <QPainter>
#include <QPainterPath>
#include <QVector3D>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <sstream>
#include <thread>

namespace tamblin::services {

namespace {

using json = nlohmann::json;

// The status is left as it already is, and the body is compact JSON.
void answer(httplib::Response& response, const json& value) { response.set_content(value.dump(), "application/json"); }

// Every refusal has the same body shape, an object whose only key is "ERROR".
void refuse(httplib::Response& response, int status, const std::string& message)
{
    response.status = status;
    answer(response, json{{"ERROR", message}});
}

// A windowBits of 15+16 asks zlib for a gzip wrapper instead of a zlib header. The output is sized
// from deflateBound plus slack, so the whole stream is written in a single Z_FINISH pass, and
// total_out then trims it to size.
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

// Encodes at JPEG quality 85 into memory.
std::string jpegOf(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 85);
    return bytes.toStdString();
}

// One face after fan splitting. Its corners are later replaced by their rotated positions.
struct MeshTriangle {
    QVector3D corner[3];
    QPointF texel[3]; // in the texture's pixels; all equal when the mesh has no coordinates
};

// The triangles of an OBJ text (polygons as fans), texture coordinates
// scaled to a texture of the given size.
std::vector<MeshTriangle> trianglesOf(const std::string& obj, QSize texture)
{
    std::vector<QVector3D> vertices;
    std::vector<QPointF> texels;
    std::vector<MeshTriangle> triangles;
    std::istringstream lines(obj);
    // Each line is classified by its first word. Kinds other than v, vt and f, such as normals,
    // groups and comments, are ignored.
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "v") {
            float x = 0, y = 0, z = 0;
            words >> x >> y >> z;
            vertices.emplace_back(x, y, z);
        } else if (kind == "vt") {
            double u = 0, v = 0;
            words >> u >> v;
            // The v coordinate is flipped because it grows upwards while image rows grow
            // downwards. For example, (0.25, 0.75) on a 512×256 texture gives (128, 64).
            texels.emplace_back(u * texture.width(), (1.0 - v) * texture.height());
        } else if (kind == "f") {
            std::vector<std::pair<int, int>> corners; // vertex, texel (0-based; -1 none)
            for (std::string word; words >> word;) {
                // OBJ indices start at 1. "3/7/2" gives vertex 2 and texel 6. In "3//2", atoi
                // reads "/2" as 0, so the texel becomes -1, meaning none. Negative relative
                // indices end up below 0 and count as invalid.
                const int vertex = std::atoi(word.c_str()) - 1;
                const std::size_t slash = word.find('/');
                const int texel = slash == std::string::npos ? -1 : std::atoi(word.c_str() + slash + 1) - 1;
                corners.emplace_back(vertex, texel);
            }
            // A polygon a b c d becomes (a,b,c) and (a,c,d). A face with fewer than three corners
            // gives no triangle.
            for (std::size_t i = 2; i < corners.size(); ++i) {
                MeshTriangle triangle;
                bool valid = true;
                const std::pair<int, int> fan[3] = {corners[0], corners[i - 1], corners[i]};
                for (int k = 0; k < 3; ++k) {
                    const auto [vertex, texel] = fan[k];
                    // One bad vertex index drops the whole triangle. A bad texel index only falls
                    // back to the point (0,0).
                    valid = valid && vertex >= 0 && vertex < static_cast<int>(vertices.size());
                    if (valid) {
                        triangle.corner[k] = vertices[static_cast<std::size_t>(vertex)];
                    }
                    const bool textured = texel >= 0 && texel < static_cast<int>(texels.size());
                    triangle.texel[k] = textured ? texels[static_cast<std::size_t>(texel)] : QPointF();
                }
                if (valid) {
                    triangles.push_back(triangle);
                }
            }
        }
    }
    return triangles;
}

// The affine map taking the triangle from onto the triangle to.
QTransform triangleToTriangle(const QPointF from[3], const QPointF to[3])
{
    // Maps the unit triangle (0,0), (1,0), (0,1) onto p, using Qt's row-vector convention.
    // Inverting the from basis and then applying the to basis maps from onto to. Collinear or
    // equal texels cannot be inverted, and then the identity is returned, which the caller reads
    // as having no texture.
    const auto basis = [](const QPointF p[3]) {
        return QTransform(p[1].x() - p[0].x(), p[1].y() - p[0].y(), p[2].x() - p[0].x(), p[2].y() - p[0].y(), p[0].x(), p[0].y());
    };
    bool invertible = false;
    const QTransform fromBasis = basis(from).inverted(&invertible);
    return invertible ? fromBasis * basis(to) : QTransform();
}

// A render of the scene's textured mesh, turned by an angle of the asset's
// own and lit from the viewer's upper left, on a backdrop in a colour of
// the asset's own. No text: fonts are not to be touched from the server's
// threads.
std::string renderedThumbnail(const MeshFiles& mesh, const std::string& name)
{
    // The seed picks both the backdrop hue (seed % 360) and the turn, so each name keeps its look.
    // std::hash values may differ between standard library implementations.
    const std::size_t seed = std::hash<std::string>{}(name);
    constexpr int kSide = 256;
    QImage picture(kSide, kSide, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient backdrop(0, 0, 0, kSide);
    const QColor tint = QColor::fromHsv(static_cast<int>(seed % 360), 60, 90);
    backdrop.setColorAt(0, tint.lighter(170));
    backdrop.setColorAt(1, tint);
    painter.fillRect(picture.rect(), backdrop);

    const QImage texture = QImage::fromData(QByteArray::fromStdString(mesh.jpeg));
    std::vector<MeshTriangle> triangles = trianglesOf(mesh.obj, texture.size());
    QMatrix4x4 turn;
    turn.rotate(25.0f, 1, 0, 0);
    // A fixed 25° tilt about x, then a turn about y of 20° to 69°, taken from seed / 360 % 50.
    turn.rotate(20.0f + static_cast<float>(seed / 360 % 50), 0, 1, 0);
    QRectF bounds;
    for (MeshTriangle& triangle : triangles) {
        for (QVector3D& corner : triangle.corner) {
            corner = turn.map(corner);
            // Bounds are kept in screen orientation, with y negated. The 1e-6 growth gives each
            // point a non-empty rectangle, because united() ignores null rectangles.
            bounds = bounds.united(QRectF(corner.x(), -corner.y(), 0, 0).adjusted(0, 0, 1e-6, 1e-6));
        }
    }
    // No usable triangles, or a mesh that is flat on screen, yields the backdrop alone.
    if (triangles.empty() || bounds.width() <= 0 || bounds.height() <= 0) {
        painter.end();
        return jpegOf(picture.scaled(128, 128, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    // The model fills the middle three quarters, centred.
    const double scale = 0.75 * kSide / std::max(bounds.width(), bounds.height());
    // The centre of the bounds lands at pixel 128. For example, with bounds 2 units wide the scale
    // is 96, so a corner 1 unit right of the centre is drawn at x 224.
    const auto onScreen = [&](const QVector3D& p) {
        return QPointF(kSide / 2.0 + (p.x() - bounds.center().x()) * scale, kSide / 2.0 + (-p.y() - bounds.center().y()) * scale);
    };
    // Farthest first: the nearer faces cover them.
    std::sort(triangles.begin(), triangles.end(), [](const MeshTriangle& a, const MeshTriangle& b) {
        // The comparison uses the summed z of the corners, which orders by the mean depth after
        // the turn. This is a painter's-algorithm order, with no depth buffer.
        return a.corner[0].z() + a.corner[1].z() + a.corner[2].z() < b.corner[0].z() + b.corner[1].z() + b.corner[2].z();
    });
    const QVector3D light = QVector3D(-0.4f, 0.6f, 1.0f).normalized();
    for (const MeshTriangle& triangle : triangles) {
        const QPointF screen[3] = {onScreen(triangle.corner[0]), onScreen(triangle.corner[1]), onScreen(triangle.corner[2])};
        QPainterPath outline;
        outline.addPolygon(QPolygonF({screen[0], screen[1], screen[2]}));
        outline.closeSubpath();
        const QVector3D normal
            = QVector3D::crossProduct(triangle.corner[1] - triangle.corner[0], triangle.corner[2] - triangle.corner[0])
                  .normalized();
        // abs makes back-facing triangles shade like front-facing ones. lit ranges from 0.45 to 1,
        // and darkness is drawn as black with alpha 255·(1−lit). For example, lit 0.8 gives alpha
        // 51.
        const float lit = 0.45f + 0.55f * std::abs(QVector3D::dotProduct(normal, light));
        const QTransform mapping = triangleToTriangle(triangle.texel, screen);
        // An identity mapping covers both a degenerate texel triangle and a mesh without texture
        // coordinates. Those faces get the flat grey fill instead.
        if (!texture.isNull() && !mapping.isIdentity()) {
            painter.save();
            painter.setClipPath(outline);
            // The clip is set before the transform, in screen coordinates. The transform then
            // places the texel triangle of the texture exactly over the screen triangle, and the
            // clip keeps the rest of the texture off the picture.
            painter.setTransform(mapping);
            painter.drawImage(0, 0, texture);
            painter.restore();
        } else {
            painter.fillPath(outline, QColor(200, 200, 200));
        }
        // A hairline of the same shade closes the seams between neighbours.
        painter.setPen(QPen(QColor(0, 0, 0, static_cast<int>(255 * (1 - lit))), 0.8));
        painter.setBrush(QColor(0, 0, 0, static_cast<int>(255 * (1 - lit))));
        painter.drawPath(outline);
    }
    painter.end();
    return jpegOf(picture.scaled(128, 128, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// The member's own picture of a scene, fitted into 256 pixels; empty when
// the bytes are no picture.
std::string iconThumbnail(const std::string& bytes)
{
    // Bodies over 8 MiB are not decoded at all.
    constexpr std::size_t kMaxIconBytes = 8u << 20;
    if (bytes.empty() || bytes.size() > kMaxIconBytes) {
        return {};
    }
    const QImage icon = QImage::fromData(QByteArray::fromStdString(bytes));
    if (icon.isNull()) {
        return {};
    }
    // Only pictures larger than 256 are scaled, with the aspect kept. For example, 1024×512
    // becomes 256×128.
    return jpegOf(icon.width() > 256 || icon.height() > 256 ? icon.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                                            : icon);
}

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Catalogue artists, in an order that also fixes their member ids.
const char* const kArtists[] = {"ada", "grace", "mira", "tomas", "lena"};

// Members and artists share one numbering, so a member's own items can be told apart.
std::string memberIdOf(const std::string& name)
{
    // Artists get 100 to 104. Any other name gets 200 to 899 from its hash, so two different
    // members can share an id.
    for (std::size_t i = 0; i < std::size(kArtists); ++i) {
        if (name == kArtists[i]) {
            return std::to_string(100 + i);
        }
    }
    return std::to_string(200 + std::hash<std::string>{}(name) % 700);
}

// The first table entry with that id is used. An unknown id gets the fixed fallback name.
std::string categoryName(int id)
{
    for (const auto& [name, value] : GalleryService::categories()) {
        if (value == id) {
            return name;
        }
    }
    return "korvex_mobile";
}

// Uses the same text layout as the catalogue dates, so the string comparison in search orders all
// of them by time.
std::string now()
{
    const std::time_t t = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

// Only a non-empty string replaces the fallback. Numbers, nulls, arrays and "" all keep it.
std::string textOf(const json& metadata, const char* key, const std::string& fallback)
{
    const auto it = metadata.find(key);
    return it != metadata.end() && it->is_string() && !it->get<std::string>().empty() ? it->get<std::string>() : fallback;
}

} // namespace

// Parses without exceptions. Anything that is not an object leaves the asset as it was. The
// category must match a table name exactly, otherwise categoryId is kept.
void GalleryService::describe(Asset& asset, const std::string& text)
{
    const json metadata = json::parse(text, nullptr, false);
    if (!metadata.is_object()) {
        return;
    }
    asset.name = textOf(metadata, "title", asset.name);
    asset.description = textOf(metadata, "description", asset.description);
    asset.keywords = textOf(metadata, "tags", asset.keywords);
    const std::string category = textOf(metadata, "category", "");
    for (const auto& [name, id] : categories()) {
        if (name == category) {
            asset.categoryId = id;
        }
    }
}

// Built once, and its order matters: catalogue assets cycle through it, and CreateAsset defaults
// to its first entry.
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

// Sessions from the database are loaded once here. After that, newSession writes each new session
// both there and to memory.
GalleryService::GalleryService(Options options, ObjectStore& store, ServiceDatabase* sessions)
    : m_options(std::move(options)), m_store(store), m_database(sessions)
{
    if (m_database != nullptr) {
        m_sessions = m_database->sessions();
    }
    static const char* kNouns[]
        = {"Teapot", "Gargoyle", "Bicycle", "Fern", "Lantern", "Anchor", "Robot", "Vase", "Helmet", "Owl"};
    // The catalogue is deterministic. For example, i = 3 gives id 1003, "Bicycle 1" by tomas, the
    // fourth category, and (3·37) % 101 = 10 likes from fan1 to fan10.
    for (int i = 0; i < m_options.catalogueSize; ++i) {
        Asset asset;
        asset.id = std::to_string(1000 + i);
        asset.name = std::string(kNouns[i % 10]) + " " + std::to_string(i / 10 + 1);
        asset.artist = kArtists[i % 5];
        asset.memberId = memberIdOf(asset.artist);
        asset.categoryId = categories()[static_cast<std::size_t>(i) % categories().size()].second;
        const int likes = (i * 37) % 101;
        for (int fan = 0; fan < likes; ++fan) {
            asset.likedBy.push_back("fan" + std::to_string(fan + 1));
        }
        char date[32];
        std::snprintf(date, sizeof date, "2013-%02d-%02d 10:%02d:00", 1 + i % 12, 1 + i % 28, i % 60);
        asset.date = date;
        asset.description = "A " + lower(kNouns[i % 10]) + " captured by " + asset.artist + ".";
        asset.keywords = lower(kNouns[i % 10]) + ",scan";
        m_assets.push_back(asset);
    }
}

// Forced status and oversized answers take effect before the key is looked at, so they hit even
// requests with a wrong key. The key comes from the X-AFC header when present, otherwise from the
// afc parameter.
bool GalleryService::checkKey(const httplib::Request& request, httplib::Response& response) const
{
    if (const int status = forcedStatus.load(); status != 0) {
        refuse(response, status, "forced error");
        return false;
    }
    if (const std::int64_t size = oversizedAnswerBytes.load(); size > 0) {
        answerOversized(response, size, "application/json");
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
// The client's state value of a sign-in, when it has the form of one (it is
// written back into a page and an address as it stands).
std::string signInState(const httplib::Request& request)
{
    // The value is echoed as it stands, so only values of up to 128 letters, digits, '-' or '_'
    // are kept. Anything else is dropped entirely, not trimmed.
    const std::string state = request.get_param_value("state");
    const bool plain = state.size() <= 128 && std::all_of(state.begin(), state.end(), [](char c) {
                           return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
                       });
    return plain ? state : std::string();
}

// The header wins over the query parameter, even when it is empty.
std::string sessionOf(const httplib::Request& request)
{
    return request.has_header("X-Session") ? request.get_header_value("X-Session") : request.get_param_value("session");
}
} // namespace

// Guest sessions map to an empty member name, so they pass hasSession but are refused here.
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

// Accepts any known session, including guest ones.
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
    // The prefix tells guest sessions (G) from member sessions (M). A failure to persist is only
    // logged, and the session still works until the process ends.
    const std::string session = (member.empty() ? "G" : "M") + platform::uuid::generate();
    if (std::string error; m_database != nullptr && !m_database->addSession(session, member, &error)) {
        platform::log::warning("gallery: " + error + " (the session ends with this process)");
    }
    std::lock_guard lock(m_mutex);
    m_sessions[session] = member;
    return session;
}

// Summary fields only. The thumbnail address points at downloadHost, whose /thumbs route below
// serves it.
std::string GalleryService::assetJson(const Asset& asset) const
{
    return json{{"ASSET_ID", asset.id},
                {"ASSET_NAME", asset.name},
                {"ARTIST_ID", asset.memberId},
                {"IS_GALLERY_ASSET", asset.published},
                {"FAVORITE_COUNT", asset.likedBy.size()},
                {"THUMBNAIL_FILE", "http://" + m_options.downloadHost + "/thumbs/" + asset.id + ".jpg"}}
        .dump();
}

// Built by reparsing the summary, so the shared fields always agree with search results.
std::string GalleryService::assetDetailJson(const Asset& asset) const
{
    json detail = json::parse(assetJson(asset));
    detail["FAVORITED_BY"] = asset.likedBy;
    detail["DESCRIPTION"] = asset.description;
    detail["KEYWORDS"] = asset.keywords;
    detail["CATEGORY1"] = "Korvex>" + categoryName(asset.categoryId);
    detail["DATE_SUBMITTED"] = asset.date;
    detail["ARTIST"] = {{"ARTIST_NAME", asset.artist}, {"ARTIST_ID", asset.memberId}};
    detail["EXTENSIONS"] = {{"EXTENSION", json::array({{{"FORMNAME", "SceneStatus"}, {"VALUE", 0}}})}};
    return detail.dump();
}

// The keyword is split at single spaces, and every word must occur as a substring. Empty words
// from repeated spaces are skipped, and so is the word equal to the fallback category name. For
// example, "owl ada" matches "Owl 1" by ada, and an empty keyword matches everything.
bool GalleryService::matches(const Asset& asset, const std::string& keyword)
{
    const std::string haystack
        = lower(asset.name + " " + asset.artist + " " + asset.keywords + " " + categoryName(asset.categoryId));
    std::size_t at = 0;
    while (at < keyword.size()) {
        const std::size_t end = std::min(keyword.find(' ', at), keyword.size());
        const std::string word = keyword.substr(at, end - at);
        if (!word.empty() && word != "korvex_mobile" && haystack.find(word) == std::string::npos) {
            return false;
        }
        at = end + 1;
    }
    return true;
}

// Each asset is packaged once and cached. Building, storing the mesh and compressing all run
// outside the lock, so other requests are not held up. Every asset is packaged from
// cubeMeshFiles() under its own id.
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

// Page size and number default to 10 and 1 and are at least 1. A category of 0 or 28 means no
// filter, and "f" keeps only assets with 50 or more likes. With no member, only published assets
// are listed. With a member, only that member's assets are listed, published or not.
void GalleryService::search(const httplib::Request& request, httplib::Response& response, const std::string& member)
{
    const int pageSize
        = std::max(1, std::atoi(request.has_param("page_size") ? request.get_param_value("page_size").c_str() : "10"));
    const int pageNumber
        = std::max(1, std::atoi(request.has_param("page_num") ? request.get_param_value("page_num").c_str() : "1"));
    const std::string keyword = lower(request.get_param_value("keyword"));
    const int category = std::atoi(request.get_param_value("category_id").c_str());
    const bool featured = request.get_param_value("display_filter") == "f";
    std::vector<Asset> found;
    {
        std::lock_guard lock(m_mutex);
        for (const Asset& asset : m_assets) {
            const bool mine = !member.empty() && asset.artist == member;
            if ((member.empty() ? !asset.published : !mine) || (category != 0 && category != 28 && asset.categoryId != category)
                || (featured && asset.likedBy.size() < 50) || !matches(asset, keyword)) {
                continue;
            }
            found.push_back(asset);
        }
    }
    if (request.get_param_value("sort_by") == "favorite_count") {
        std::stable_sort(found.begin(), found.end(),
                         [](const Asset& a, const Asset& b) { return a.likedBy.size() > b.likedBy.size(); });
    } else {
        std::stable_sort(found.begin(), found.end(), [](const Asset& a, const Asset& b) { return a.date > b.date; });
    }
    json page = json::array();
    // In size_t: a page number and size from the query can multiply past an int.
    const std::size_t first = static_cast<std::size_t>(pageNumber - 1) * static_cast<std::size_t>(pageSize);
    const std::size_t end = std::min(found.size(), first + static_cast<std::size_t>(pageSize));
    for (std::size_t i = first; i < end; ++i) {
        page.push_back(json::parse(assetJson(found[i])));
    }
    // This is a ceiling division, so 25 results in pages of 10 give 3 pages.
    const int pages
        = static_cast<int>((found.size() + static_cast<std::size_t>(pageSize) - 1) / static_cast<std::size_t>(pageSize));
    answer(response, json{{"ASSETS", {{"ASSET", page}}}, {"TOTAL_PAGE_COUNT", pages}});
}

// Returned as a copy taken under the lock, so callers can read it while requests keep arriving.
std::vector<GalleryService::Received> GalleryService::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

void GalleryService::registerRoutes(httplib::Server& server)
{
    // Every request is recorded before routing, including refused ones. Returning Unhandled lets
    // normal routing go on.
    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        std::lock_guard lock(m_mutex);
        m_received.push_back(
            Received{request.method, request.target, request.get_header_value("X-Session"), request.get_header_value("Cookie")});
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Runs after each handler. Halving a JSON body leaves text that no longer parses.
    server.set_post_routing_handler([this](const httplib::Request&, httplib::Response& response) {
        if (const int delay = delayMilliseconds.load(); delay > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        }
        if (malformedAnswers.load() && response.get_header_value("Content-Type") == "application/json") {
            response.set_content(response.body.substr(0, response.body.size() / 2), "application/json");
        }
    });

    // A new session here has no member, so it is a guest session.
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
        answer(response, json{{"MEMBERNAME", *member}, {"MEMBERID", memberIdOf(*member)}});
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
    // The id pattern allows only letters and digits. The search runs under the lock because
    // m_assets can change concurrently.
    server.Get("/API/v1/Asset/([A-Za-z0-9]+)", [this](const httplib::Request& request, httplib::Response& response) {
        if (!hasSession(request, response)) {
            return;
        }
        std::lock_guard lock(m_mutex);
        for (const Asset& asset : m_assets) {
            if (asset.id == request.matches[1]) {
                answer(response, json{{"ASSET", json::parse(assetDetailJson(asset))}});
                return;
            }
        }
        refuse(response, 404, "no such asset");
    });
    // A favourite adds the member at most once. Each flag=true raises the count by one.
    server.Put("/API/v1/Asset/([A-Za-z0-9]+)", [this](const httplib::Request& request, httplib::Response& response) {
        const auto member = signedInMember(request, response);
        if (!member) {
            return;
        }
        std::lock_guard lock(m_mutex);
        for (Asset& asset : m_assets) {
            if (asset.id == request.matches[1]) {
                if (request.get_param_value("favorite") == "true"
                    && std::find(asset.likedBy.begin(), asset.likedBy.end(), *member) == asset.likedBy.end()) {
                    asset.likedBy.push_back(*member);
                }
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
    // The only valid form is "<asset>_F<asset>", for example "1004_F1004", which matches the file
    // id that GetPhotoScenesForAsset hands out. Anything else still answers 200, with a plain-text
    // message.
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
    // The asset is looked up under the lock. Any rendering then happens outside it.
    server.Get("/thumbs/([A-Za-z0-9]+)\\.jpg", [this](const httplib::Request& request, httplib::Response& response) {
        std::string name;
        std::string thumbnail;
        {
            std::lock_guard lock(m_mutex);
            for (const Asset& asset : m_assets) {
                if (asset.id == request.matches[1]) {
                    name = asset.name;
                    thumbnail = asset.thumbnail;
                }
            }
        }
        // Assets always have a non-empty name, so an empty one here means the id was not found.
        if (name.empty()) {
            response.status = 404;
            return;
        }
        // The result is stored only if the thumbnail is still empty, so a thumbnail set meanwhile
        // is kept.
        if (thumbnail.empty()) {
            // Every scene of the catalogue is the stand-in cube (see packageOf).
            static const MeshFiles scene = cubeMeshFiles();
            thumbnail = renderedThumbnail(scene, name);
            std::lock_guard lock(m_mutex);
            for (Asset& asset : m_assets) {
                if (asset.id == request.matches[1] && asset.thumbnail.empty()) {
                    asset.thumbnail = thumbnail;
                }
            }
        }
        // When brokenThumbnails is set, the body is text while the type still claims JPEG.
        response.set_content(brokenThumbnails.load() ? std::string("not a picture") : thumbnail, "image/jpeg");
    });
    server.Get("/Korvex/v1/GetKorvexPhotoList", [this](const httplib::Request& request, httplib::Response& response) {
        if (checkKey(request, response)) {
            answer(response, json{{"PHOTOS", json::array({"image_00.jpg", "image_01.jpg"})}});
        }
    });
    // The file id "F" followed by the asset id is exactly what /Download/ expects after the
    // underscore.
    server.Get("/Korvex/v1/GetPhotoScenesForAsset", [this](const httplib::Request& request, httplib::Response& response) {
        if (checkKey(request, response)) {
            const std::string id = request.get_param_value("assetId");
            answer(response,
                   json::array({{{"files", json::array({{{"id", "F" + id}, {"type", "3DP"}, {"name", "scene.3dp"}}})}}}));
        }
    });
    // A generic helper for routes that change one of the caller's own assets. change gets an
    // iterator into m_assets while the lock is held, and the loop returns right after it, so an
    // erase does not leave the loop running on a dead iterator.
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
    // Metadata that does not parse is stored as "{}". New assets start unpublished, titled
    // "Untitled", in the first category, and describe may then override those values. The id comes
    // from m_nextAsset under the lock, so it is unique.
    server.Post("/Korvex/v1/CreateAsset", [this](const httplib::Request& request, httplib::Response& response) {
        const auto member = signedInMember(request, response);
        if (!member) {
            return;
        }
        const json metadata = json::parse(request.get_param_value("metadata"), nullptr, false);
        Asset asset;
        asset.artist = *member;
        asset.memberId = memberIdOf(*member);
        asset.published = false;
        asset.date = now();
        asset.categoryId = categories().front().second;
        asset.name = "Untitled";
        asset.metadata = metadata.is_discarded() ? "{}" : metadata.dump();
        describe(asset, asset.metadata);
        // The body, when there is one, is the scene's icon; without it the scene is rendered.
        asset.thumbnail = iconThumbnail(request.body);
        std::lock_guard lock(m_mutex);
        asset.id = std::to_string(m_nextAsset++);
        m_assets.push_back(asset);
        answer(response, json{{"ASSETID", asset.id}});
    });
    // Only gallery=true publishes. Any other value unpublishes.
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
                describe(*asset, asset->metadata);
            }
        });
    });
    // The key is read from the afc parameter alone; the X-AFC header is not looked at here.
    server.Get("/TokenAPI/login.cfm", [this](const httplib::Request& request, httplib::Response& response) {
        if (request.get_param_value("afc") != m_options.applicationKey) {
            response.status = 401;
            return;
        }
        // The form posts the client's state value back, so the last
        // redirect can carry it.
        const std::string state = signInState(request);
        response.set_content(
            "<html><body><h1>Sign in to the Community</h1><form method=\"post\" action=\"/TokenAPI/login.cfm?afc="
                + m_options.applicationKey + "&display=mobile" + (state.empty() ? "" : "&state=" + state)
                + "\"><input name=\"username\"><input name=\"password\" type=\"password\">"
                  "<button type=\"submit\">Sign in</button></form></body></html>",
            "text/html");
    });
    // Wrong credentials still answer 200, with a page that says so. Success opens a member session
    // and redirects with it and the echoed state.
    server.Post("/TokenAPI/login.cfm", [this](const httplib::Request& request, httplib::Response& response) {
        const std::string user = request.get_param_value("username");
        const auto member = m_options.members.find(user);
        if (member == m_options.members.end() || member->second != request.get_param_value("password")) {
            response.set_content("<html><body>Wrong name or password.</body></html>", "text/html");
            return;
        }
        // When no return address is configured, the redirect goes to this server's own
        // /TokenAPI/done page.
        const std::string target = m_options.signInReturn.empty() ? "/TokenAPI/done" : m_options.signInReturn;
        const std::string state = signInState(request);
        response.set_redirect(target + "?Session=" + newSession(user) + (state.empty() ? "" : "&state=" + state));
    });
    server.Get("/TokenAPI/done", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("<html><body>Signed in. You can return to the application.</body></html>", "text/html");
    });
}

} // namespace tamblin::services
