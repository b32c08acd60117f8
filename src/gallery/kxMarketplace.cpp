/*
 * Implements the gallery client's request cycle. Each public call fills a Parameters value and
 * goes through start, which records the one running Kind and either fetches a guest session first
 * or sends at once. send builds the address, method and headers for that kind, and watch connects
 * the reply to onHeaders, onData and onFinished, which check the status, cap the answer size and
 * buffer the body. Every outcome goes through fail or succeed to the delegate's method for that
 * kind, then endRequest clears m_request. The handlers share m_request, m_reply, m_buffer and
 * m_gettingGuestSession, and a call made while a request runs is dropped.
 */
#include "gallery/kxMarketplace.h"

#include "platform/Log.h"
#include "platform/Settings.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QUrlQuery>

#include <cmath>

namespace tamblin::gallery {

namespace log = platform::log;

namespace {

// These kinds go as guest whatever the caller passes: start sends them through getGuestSession
// even when asGuest is false.
bool isGuestKind(int kind)
{
    return kind == kxMarketplace::kGetAssets || kind == kxMarketplace::kGetDownloadServer
        || kind == kxMarketplace::kKorvexGetPhotoList;
}

// Text that decodes as UTF-8 is the service's error message, not a file.
bool isUtf8Text(const QByteArray& body)
{
    // Stateless decoding keeps no partial sequence between calls, so any byte sequence that is not
    // valid UTF-8, including one cut off at the end, sets hasError. An empty body decodes without
    // error and so counts as text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(body);
    return !decoder.hasError();
}

// Only an object or array document becomes a value. Invalid JSON gives an undefined QJsonValue, so
// the toObject calls and the ...FromResults readers then see empty values rather than failing.
QJsonValue parseJson(const QByteArray& body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        return document.object();
    }
    if (document.isArray()) {
        return document.array();
    }
    return {};
}

} // namespace

kxMarketplace::kxMarketplace(QObject* parent) : QObject(parent) { }

// A transfer still running is detached and aborted, so none of its signals reach the destroyed
// client.
kxMarketplace::~kxMarketplace() { dropTransfer(); }

// Stops the running transfer without hearing from it again.
void kxMarketplace::dropTransfer()
{
    // m_reply is cleared before anything else, so onHeaders, onData and the other handlers that
    // test it already see no transfer.
    if (m_reply) {
        QNetworkReply* reply = m_reply;
        m_reply = nullptr;
        disconnect(reply, nullptr, this, nullptr);
        // Not from inside the reply's own signal: abort once control is back
        // in the run loop.
        QMetaObject::invokeMethod(
            reply,
            [reply] {
                reply->abort();
                reply->deleteLater();
            },
            Qt::QueuedConnection);
    }
}

kxMarketplace& kxMarketplace::sharedInstance()
{
    // The client is created and configured on first use and never deleted. The function-local
    // static makes that first initialisation happen once.
    static kxMarketplace* shared = [] {
        auto* marketplace = new kxMarketplace();
        marketplace->configureFromSettings();
        return marketplace;
    }();
    return *shared;
}

void kxMarketplace::configureFromSettings()
{
    const platform::Settings& settings = platform::Settings::shared();
    // The settings are read once here. The setters can change any of these values afterwards.
    m_domain = QString::fromStdString(settings.text(platform::setting::kGalleryDomain));
    m_plasticDomain = QString::fromStdString(settings.text(platform::setting::kGalleryPlasticDomain));
    m_signInDomain = QString::fromStdString(settings.text(platform::setting::kGallerySignInDomain));
    m_affiliateCode = QString::fromStdString(settings.text(platform::setting::kGalleryKey));
    m_stagingCookie = QString::fromStdString(settings.text(platform::setting::kGalleryStagingCookie));
    // This replaces kDefaultMaxAnswerBytes with the configured limit, which fitsLimit checks every
    // answer against.
    m_maxAnswerBytes = settings.integer(platform::setting::kGalleryMaxAnswerBytes);
}

void kxMarketplace::getUser() { start(kGetUser, {}, false); }

void kxMarketplace::signOut()
{
    // If another request is running, start drops the sign-out, but the cookie jar below is
    // replaced anyway.
    start(kSignOut, {}, false);
    // Independently of the request: the shared cookies go.
    m_network.setCookieJar(new QNetworkCookieJar(&m_network));
}

void kxMarketplace::getAsset(const QString& assetID, bool asGuest)
{
    Parameters parameters;
    parameters.assetID = assetID;
    start(kGetAsset, parameters, asGuest);
}

void kxMarketplace::getAssets(const Descriptor& descriptor)
{
    Parameters parameters;
    parameters.descriptor = descriptor;
    start(kGetAssets, parameters, true);
}

void kxMarketplace::getMemberAssets(const Descriptor& descriptor)
{
    Parameters parameters;
    parameters.descriptor = descriptor;
    start(kGetMemberAssets, parameters, false);
}

void kxMarketplace::flagAsset()
{
    Parameters parameters;
    // Flag and like act on the id last given to setAssetID, not on an argument. An empty id yields
    // an address ending in "Asset/?flag=true".
    parameters.assetID = m_assetID;
    start(kFlagAsset, parameters, false);
}

void kxMarketplace::likeAsset()
{
    Parameters parameters;
    parameters.assetID = m_assetID;
    start(kLikeAsset, parameters, false);
}

void kxMarketplace::getDownloadServer() { start(kGetDownloadServer, {}, true); }

void kxMarketplace::downloadFile(const QString& assetID, const QString& fileID, const QString& server, bool asGuest)
{
    Parameters parameters;
    parameters.assetID = assetID;
    parameters.fileID = fileID;
    parameters.downloadServer = server;
    start(kDownloadFile, parameters, asGuest);
}

void kxMarketplace::korvexGetPhotoList(const QString& assetID)
{
    Parameters parameters;
    parameters.assetID = assetID;
    start(kKorvexGetPhotoList, parameters, true);
}

void kxMarketplace::korvexGetPhotoScenes(const QString& assetID, bool asGuest)
{
    Parameters parameters;
    parameters.assetID = assetID;
    start(kKorvexGetPhotoScenes, parameters, asGuest);
}

void kxMarketplace::korvexCreateAsset(const QJsonObject& metadata, const QByteArray& iconJpeg)
{
    Parameters parameters;
    parameters.metadata = metadata;
    parameters.hasMetadata = true;
    parameters.jpegBody = iconJpeg;
    start(kKorvexCreateAsset, parameters, false);
}

void kxMarketplace::korvexPublishAsset(const QString& assetID, bool toGallery)
{
    Parameters parameters;
    parameters.assetID = assetID;
    parameters.publishToGallery = toGallery;
    start(kKorvexPublishAsset, parameters, false);
}

void kxMarketplace::korvexDeleteAsset(const QString& assetID)
{
    Parameters parameters;
    parameters.assetID = assetID;
    start(kKorvexDeleteAsset, parameters, false);
}

void kxMarketplace::korvexUpdateMetadata(const QString& assetID, const QJsonObject& metadata)
{
    Parameters parameters;
    parameters.assetID = assetID;
    parameters.metadata = metadata;
    parameters.hasMetadata = true;
    start(kKorvexUpdateMetadata, parameters, false);
}

QString kxMarketplace::getSignInURL()
{
    QString state;
    // Each 32-bit value is written as 8 zero-padded hex digits (0x1a2b gives "00001a2b"), so the
    // state has 32 characters. A new call replaces the stored state, so only the latest sign-in's
    // return is accepted.
    for (int i = 0; i < 4; ++i) {
        state += QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    }
    m_signInState = state;
    return QStringLiteral("https://%1/TokenAPI/login.cfm?afc=%2&display=mobile&state=%3")
        .arg(m_signInDomain, m_affiliateCode, m_signInState);
}

bool kxMarketplace::parseURLForSessionID(const QString& address)
{
    // The session is checked before the state, so an address without a session returns false and
    // leaves the state intact for the real return.
    const QUrlQuery query(QUrl(address).query());
    const QString session = query.queryItemValue(QStringLiteral("Session"), QUrl::FullyDecoded);
    if (session.isEmpty()) {
        return false;
    }
    const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    // An empty stored state means no sign-in is under way, or its state is already used. The
    // return is then refused even when the address has an empty state too.
    if (m_signInState.isEmpty() || state != m_signInState) {
        log::warning("sign-in return refused: its state is not the one of the sign-in under way");
        return false;
    }
    // Using up the state means the same return address cannot set a session a second time.
    m_signInState.clear();
    m_sessionID = session;
    return true;
}

void kxMarketplace::start(Kind kind, Parameters parameters, bool asGuest)
{
    // The dropped call gets no delegate callback, and its parameters are not stored.
    if (m_request != kNone) {
        return; // one request at a time: the new one is dropped
    }
    m_request = kind;
    // m_request is set before this callback, so processingRequest is already true inside it.
    if (m_delegate != nullptr) {
        m_delegate->marketplaceDidStartRequest(*this);
    }
    m_parameters = std::move(parameters);
    // On the guest path, onFinished later calls send with the fetched guest session. Sign-out
    // sends no session; its address carries none and its header is off.
    if (asGuest || isGuestKind(kind)) {
        getGuestSession();
    } else {
        send(kind == kSignOut ? QString() : m_sessionID);
    }
}

void kxMarketplace::getGuestSession()
{
    m_gettingGuestSession = true;
    // AlwaysNetwork keeps a cached answer from being reused, so every guest request gets a session
    // fetched now.
    QNetworkRequest request(QUrl::fromEncoded(escapeAddress(QStringLiteral("http://%1/API/v1/Session").arg(m_domain))));
    request.setRawHeader("X-AFC", m_affiliateCode.toUtf8());
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    watch(m_network.get(request));
}

void kxMarketplace::send(const QString& session)
{
    const QString web = QStringLiteral("http://%1/").arg(m_domain);
    const QString plastic = QStringLiteral("http://%1/").arg(m_plasticDomain);
    const Parameters& p = m_parameters;
    QString address;
    QByteArray method = "GET";
    // The API/v1 kinds carry the session in an X-Session header. The Korvex kinds put it in the
    // query string and switch the header off. The staging cookie goes only with the
    // download-server and file requests, and only when setStaging(true) was called.
    bool sessionHeader = true;
    bool stagingCookie = false;
    switch (m_request) {
    case kGetUser:
        address = web + "API/v1/Member";
        break;
    case kSignOut:
        address = web + "API/v1/Session";
        method = "DELETE";
        sessionHeader = false;
        break;
    case kGetAsset:
        address = web + "API/v1/Asset/" + p.assetID;
        break;
    case kGetAssets:
    case kGetMemberAssets:
        address = web + (m_request == kGetAssets ? "API/v1/Search" : "API/v1/Member/Assets") + descriptorQuery(p.descriptor);
        log::info("URL String = " + address.toStdString());
        break;
    case kFlagAsset:
    case kLikeAsset:
        address = web + "API/v1/Asset/" + p.assetID + (m_request == kFlagAsset ? "?flag=true" : "?favorite=true");
        method = "PUT";
        break;
    case kGetDownloadServer:
        address = web + "API/v1/Server/download";
        stagingCookie = true;
        break;
    case kDownloadFile:
        address = "http://" + p.downloadServer + "/Download/" + QStringLiteral("?id=%1_%2").arg(p.assetID, p.fileID);
        stagingCookie = true;
        break;
    case kKorvexGetPhotoList:
    case kKorvexGetPhotoScenes:
        address = plastic
            + (m_request == kKorvexGetPhotoList ? "Korvex/v1/GetKorvexPhotoList" : "Korvex/v1/GetPhotoScenesForAsset")
            + "?afc=" + m_affiliateCode + "&session=" + session + "&assetId=" + p.assetID;
        sessionHeader = false;
        break;
    case kKorvexCreateAsset:
        address = plastic + "Korvex/v1/CreateAsset?afc=" + m_affiliateCode + "&type=mobile&session=" + session;
        method = "POST";
        sessionHeader = false;
        break;
    case kKorvexPublishAsset:
        address = plastic + "Korvex/v1/PublishAsset?afc=" + m_affiliateCode + "&session=" + session + "&assetId=" + p.assetID
            + "&gallery=" + (p.publishToGallery ? "true" : "false");
        sessionHeader = false;
        break;
    case kKorvexDeleteAsset:
        address = plastic + "Korvex/v1/DeleteAsset?assetId=" + p.assetID + "&session=" + session + "&afc=" + m_affiliateCode;
        sessionHeader = false;
        break;
    case kKorvexUpdateMetadata:
        address
            = plastic + "Korvex/v1/UpdateAssetMetadata?assetId=" + p.assetID + "&session=" + session + "&afc=" + m_affiliateCode;
        method = "POST";
        sessionHeader = false;
        break;
    // With no request running, nothing is sent and no reply is watched.
    case kNone:
        return;
    }
    // The metadata query is appended to bytes that are already escaped, so metadataQuery's output
    // goes into the URL as it stands.
    QByteArray encoded = escapeAddress(address);
    if ((m_request == kKorvexCreateAsset || m_request == kKorvexUpdateMetadata) && p.hasMetadata) {
        encoded += metadataQuery(p.metadata);
    }
    QNetworkRequest request(QUrl::fromEncoded(encoded));
    request.setRawHeader("X-AFC", m_affiliateCode.toUtf8());
    // An empty session, such as a guest answer without SESSION, leaves the X-Session header out
    // entirely.
    if (sessionHeader && !session.isEmpty()) {
        request.setRawHeader("X-Session", session.toUtf8());
    }
    if (stagingCookie && m_staging) {
        request.setRawHeader("Cookie", "SITECHALLENGE=" + m_stagingCookie.toUtf8());
    }
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Only korvexCreateAsset fills jpegBody, so only that request is labelled as JPEG.
    if (!p.jpegBody.isEmpty()) {
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("image/jpeg"));
    }
    // An explicit empty body gives PUT and POST their "Content-Length: 0".
    watch(m_network.sendCustomRequest(request, method, p.jpegBody));
}

void kxMarketplace::watch(QNetworkReply* reply)
{
    // The per-reply state is reset for each transfer, so the guest-session reply and the request
    // that follows each get their own status check and buffer.
    m_reply = reply;
    m_buffer.clear();
    m_headersSeen = false;
    connect(reply, &QNetworkReply::metaDataChanged, this, &kxMarketplace::onHeaders);
    connect(reply, &QNetworkReply::readyRead, this, &kxMarketplace::onData);
    connect(reply, &QNetworkReply::finished, this, &kxMarketplace::onFinished);
}

void kxMarketplace::onHeaders()
{
    // metaDataChanged can fire more than once, and onFinished calls this again. m_headersSeen
    // makes the status check run once per reply. A reply with no status yet, as after a network
    // error, stays unseen.
    if (!m_reply || m_headersSeen) {
        return;
    }
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        return;
    }
    m_headersSeen = true;
    const int code = status.toInt();
    // Any status other than 200 fails, including other 2xx codes. For example, 401 becomes code 1
    // "User authorization error", while 403 is not in the table and becomes code 0 "HTTP error".
    if (code != 200) {
        struct Mapping {
            int status;
            int code;
            const char* message;
        };
        static constexpr Mapping kMappings[] = {{400, 3, "Error with method usage"},
                                                {401, 1, "User authorization error"},
                                                {404, 4, "Page not found"},
                                                {500, 5, "System error (contact Marketplace support for these issues)"}};
        int errorCode = 0;
        QString message = QStringLiteral("HTTP error");
        for (const Mapping& mapping : kMappings) {
            if (mapping.status == code) {
                errorCode = mapping.code;
                message = QString::fromUtf8(mapping.message);
            }
        }
        log::printf("### HTTP Error: %d - %s", code, message.toUtf8().constData());
        // A failed guest-session fetch fails the request that was waiting for it, since fail
        // reports the kind still held in m_request.
        if (m_gettingGuestSession) {
            m_guestSessionID.clear();
            m_gettingGuestSession = false;
            log::info("### HTTP Error occurred while trying to get guest session ID");
        }
        fail(errorCode, message);
        return;
    }
    // A missing Content-Length reads as 0. That passes fitsLimit and turns off progress reports. A
    // declared length over the limit fails here, before any body is read.
    m_contentLength = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    m_buffer.clear();
    fitsLimit(m_contentLength);
}

bool kxMarketplace::fitsLimit(qint64 bytes)
{
    // A size equal to the limit passes. With the default, an answer of exactly 268435456 bytes is
    // accepted.
    if (bytes <= m_maxAnswerBytes) {
        return true;
    }
    log::error("gallery answer refused: larger than " + std::to_string(m_maxAnswerBytes) + " bytes (gallery.maxAnswerBytes)");
    if (m_gettingGuestSession) {
        m_guestSessionID.clear();
        m_gettingGuestSession = false;
    }
    // fail drops the transfer, so this reply sends no more onData or onFinished calls.
    fail(2, QStringLiteral("The answer from the Community is too large."));
    return false;
}

void kxMarketplace::onData()
{
    // The check counts the buffer plus the bytes waiting, before reading. An answer that would
    // pass the limit fails without its new bytes being read.
    if (!m_reply || !fitsLimit(m_buffer.size() + m_reply->bytesAvailable())) {
        return;
    }
    m_buffer += m_reply->readAll();
    if (m_contentLength > 0 && m_delegate != nullptr && !m_gettingGuestSession) {
        // ceil rounds up: 1 byte of 1000 reports 1%, and 1000 of 1000 reports 100. No progress is
        // reported for the guest-session fetch.
        const double percent = std::ceil(100.0 * static_cast<double>(m_buffer.size()) / static_cast<double>(m_contentLength));
        m_delegate->marketplaceDownloadProgress(*this, static_cast<int>(percent));
    }
}

void kxMarketplace::onFinished()
{
    QNetworkReply* reply = qobject_cast<QNetworkReply*>(sender());
    if (reply == nullptr || reply != m_reply) {
        if (reply != nullptr) {
            reply->deleteLater();
        }
        return; // a transfer we already gave up
    }
    // The status is checked here too, for a reply that finished without a metaDataChanged carrying
    // a status. An error status fails the request and clears m_reply.
    onHeaders();
    if (!m_reply) {
        return; // an HTTP error ended the request
    }
    // Still no status means no HTTP answer arrived. This is reported as code 2 with the reply's
    // error text.
    if (!m_headersSeen) {
        log::info("### [kxMarketplace connection:didFailWithError:" + m_reply->errorString().toStdString() + "]");
        if (m_gettingGuestSession) {
            m_guestSessionID.clear();
            m_gettingGuestSession = false;
            log::info("### [kxMarketplace connection:didFailWithError:] occurred while trying to get guest session ID");
        }
        fail(2, m_reply->errorString());
        return;
    }
    if (!fitsLimit(m_buffer.size() + m_reply->bytesAvailable())) {
        return;
    }
    m_buffer += m_reply->readAll();
    const QByteArray body = m_buffer;
    if (m_gettingGuestSession) {
        m_gettingGuestSession = false;
        // A missing SESSION or invalid JSON leaves an empty guest session, and send then goes out
        // without one. cleanUp runs before send so the old reply is released and the next watch
        // starts with an empty buffer. m_request stays set across both transfers.
        m_guestSessionID = parseJson(body).toObject().value("SESSION").toString();
        cleanUp();
        send(m_guestSessionID); // the waiting request, with the guest session
        return;
    }
    cleanUp();
    // succeed runs before endRequest, so the delegate's success callback still sees request()
    // equal to the finished kind.
    succeed(body);
    endRequest();
}

void kxMarketplace::fail(int code, const QString& message)
{
    const MarketplaceError error{kErrorDomain, code, message};
    const Kind kind = m_request;
    dropTransfer();
    cleanUp();
    // A failed sign-out still forgets the member locally, as a successful one does.
    if (kind == kSignOut) {
        m_sessionID.clear();
        m_user.clear();
        m_userID.clear();
    }
    if (m_delegate != nullptr) {
        kxMarketplaceDelegate& d = *m_delegate;
        switch (kind) {
        case kGetUser:
            d.marketplaceGetUserFailed(*this, error);
            break;
        case kSignOut:
            d.marketplaceSignOutFailed(*this, error);
            break;
        case kGetAsset:
            d.marketplaceGetAssetFailed(*this, error);
            break;
        case kGetAssets:
            d.marketplaceGetAssetsFailed(*this, error);
            break;
        case kGetMemberAssets:
            d.marketplaceGetMemberAssetsFailed(*this, error);
            break;
        case kFlagAsset:
            d.marketplaceFlagAssetFailed(*this, error);
            break;
        case kLikeAsset:
            d.marketplaceLikeAssetFailed(*this, error);
            break;
        case kGetDownloadServer:
            d.marketplaceGetDownloadServerFailed(*this, error);
            break;
        case kDownloadFile:
            d.marketplaceDownloadFileFailed(*this, error);
            break;
        case kKorvexGetPhotoList:
            d.marketplaceKorvexGetPhotoListFailed(*this, error);
            break;
        case kKorvexGetPhotoScenes:
            d.marketplaceKorvexGetPhotoScenesFailed(*this, error);
            break;
        case kKorvexCreateAsset:
            d.marketplaceKorvexCreateAssetFailed(*this, error);
            break;
        case kKorvexPublishAsset:
            d.marketplaceKorvexPublishAssetFailed(*this, error);
            break;
        case kKorvexDeleteAsset:
            d.marketplaceKorvexDeleteAssetFailed(*this, error);
            break;
        case kKorvexUpdateMetadata:
            d.marketplaceKorvexUpdateMetadataFailed(*this, error);
            break;
        case kNone:
            break;
        }
    }
    // m_request is cleared only here, after the callback. A request started from inside a failure
    // callback is therefore dropped by start.
    endRequest();
}

void kxMarketplace::succeed(const QByteArray& body)
{
    // For a download, a body that decodes as UTF-8 is reported as failure code 1 with that text as
    // the message. An empty body counts as text, so it fails with an empty message. Other bodies
    // go to the delegate unparsed and unlogged.
    if (m_request == kDownloadFile) {
        if (isUtf8Text(body)) {
            const MarketplaceError error{kErrorDomain, 1, QString::fromUtf8(body)};
            if (m_delegate != nullptr) {
                m_delegate->marketplaceDownloadFileFailed(*this, error);
            }
        } else if (m_delegate != nullptr) {
            m_delegate->marketplaceDidDownloadFile(*this, body);
        }
        return;
    }
    log::info("gallery answer: " + body.toStdString());
    const QJsonValue results = parseJson(body);
    if (m_request == kGetUser) {
        m_user = results.toObject().value("MEMBERNAME").toString();
        // MEMBERID goes through QVariant so that a numeric id becomes its decimal text, for
        // example 42 becomes "42".
        m_userID = results.toObject().value("MEMBERID").toVariant().toString();
    }
    if (m_request == kSignOut) {
        m_sessionID.clear();
        m_user.clear();
        m_userID.clear();
    }
    if (m_delegate == nullptr) {
        return;
    }
    kxMarketplaceDelegate& d = *m_delegate;
    switch (m_request) {
    case kGetUser:
        d.marketplaceDidGetUser(*this, m_user);
        break;
    case kSignOut:
        d.marketplaceDidSignOut(*this);
        break;
    case kGetAsset:
        d.marketplaceDidGetAsset(*this, results);
        break;
    case kGetAssets:
        d.marketplaceDidGetAssets(*this, results);
        break;
    case kGetMemberAssets:
        d.marketplaceDidGetMemberAssets(*this, results);
        break;
    case kFlagAsset:
        d.marketplaceDidFlagAsset(*this);
        break;
    case kLikeAsset:
        d.marketplaceDidLikeAsset(*this);
        break;
    case kGetDownloadServer:
        d.marketplaceDidGetDownloadServer(*this, results);
        break;
    case kKorvexGetPhotoList:
        d.marketplaceKorvexDidGetPhotoList(*this, results);
        break;
    case kKorvexGetPhotoScenes:
        d.marketplaceKorvexDidGetPhotoScenes(*this, results);
        break;
    case kKorvexCreateAsset:
        d.marketplaceKorvexDidCreateAsset(*this, results);
        break;
    case kKorvexPublishAsset:
        d.marketplaceKorvexDidPublishAsset(*this);
        break;
    case kKorvexDeleteAsset:
        d.marketplaceKorvexDidDeleteAsset(*this);
        break;
    case kKorvexUpdateMetadata:
        d.marketplaceKorvexDidUpdateMetadata(*this);
        break;
    case kDownloadFile:
    case kNone:
        break;
    }
}

void kxMarketplace::endRequest()
{
    // m_request is cleared before the delegate is told, so marketplaceDidFinishRequest sees
    // processingRequest false and can start the next request.
    m_request = kNone;
    if (m_delegate != nullptr) {
        m_delegate->marketplaceDidFinishRequest(*this);
    }
}

void kxMarketplace::cleanUp()
{
    // cleanUp leaves m_request and m_gettingGuestSession alone. Callers handle those separately.
    m_contentLength = 0;
    if (m_reply) {
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    m_buffer.clear();
}

void kxMarketplace::cancelRequest()
{
    if (m_request == kNone) {
        return;
    }
    // A cancelled request sends the delegate only marketplaceDidFinishRequest, never a failure.
    // dropTransfer has already cleared m_reply, so cleanUp then only resets the length and the
    // buffer.
    dropTransfer();
    // Clearing the flag keeps the next request's reply from being read as a guest-session answer.
    m_gettingGuestSession = false;
    endRequest();
    cleanUp();
}

QJsonValue kxMarketplace::assetsFromResults(const QJsonValue& results)
{
    // The value is read from results.ASSETS.ASSET. If any level is missing, the result is
    // undefined.
    return results.toObject().value("ASSETS").toObject().value("ASSET");
}

int kxMarketplace::totalPageCountFromResults(const QJsonValue& results)
{
    // A missing or non-numeric TOTAL_PAGE_COUNT gives 0.
    return results.toObject().value("TOTAL_PAGE_COUNT").toInt();
}

QJsonValue kxMarketplace::assetFromResults(const QJsonValue& results) { return results.toObject().value("ASSET"); }

QJsonValue kxMarketplace::filesFromResults(const QJsonValue& results)
{
    // Only the first element's "files" is read. An empty array, or results that are not an array,
    // give undefined.
    const QJsonArray list = results.toArray();
    return list.isEmpty() ? QJsonValue() : list.first().toObject().value("files");
}

QJsonValue kxMarketplace::downloadServerFromResults(const QJsonValue& results) { return results.toObject().value("DOWNLOAD"); }

} // namespace tamblin::gallery
