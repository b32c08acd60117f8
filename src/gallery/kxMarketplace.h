#pragma once

#include "gallery/MarketplaceAddresses.h"
#include "gallery/kxMarketplaceDelegate.h"

#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>

class QNetworkReply;

namespace tamblin::gallery {

// The community gallery client: one request at a time, asynchronous on the
// main run loop, every outcome to one delegate. Guest requests fetch a fresh
// guest session first.
class kxMarketplace final : public QObject {
public:
    enum Kind : int {
        kNone = 0,
        kGetUser = 1,
        kSignOut = 2,
        kGetAsset = 3,
        kGetAssets = 4,
        kGetMemberAssets = 5,
        kFlagAsset = 7,
        kLikeAsset = 8,
        kGetDownloadServer = 12,
        kDownloadFile = 13,
        kKorvexGetPhotoList = 14,
        kKorvexGetPhotoScenes = 15,
        kKorvexCreateAsset = 16,
        kKorvexPublishAsset = 17,
        kKorvexDeleteAsset = 18,
        kKorvexUpdateMetadata = 19,
    };

    static inline const QString kErrorDomain = QStringLiteral("com.vendrel.marketplace");
    // The answer size the settings (gallery.maxAnswerBytes) start from.
    static constexpr qint64 kDefaultMaxAnswerBytes = qint64(256) << 20;

    explicit kxMarketplace(QObject* parent = nullptr);
    ~kxMarketplace() override;

    // The process's client, configured from the settings.
    static kxMarketplace& sharedInstance();
    void configureFromSettings();

    void setDelegate(kxMarketplaceDelegate* delegate) { m_delegate = delegate; }
    void setDomain(const QString& domain) { m_domain = domain; }
    void setPlasticDomain(const QString& domain) { m_plasticDomain = domain; }
    void setSignInDomain(const QString& domain) { m_signInDomain = domain; }
    void setAffiliateCode(const QString& code) { m_affiliateCode = code; }
    void setStaging(bool staging) { m_staging = staging; }
    void setStagingCookie(const QString& value) { m_stagingCookie = value; }
    void setAssetID(const QString& id) { m_assetID = id; }
    // A longer answer (a downloaded file too) ends its request with error 2.
    void setMaxAnswerBytes(qint64 bytes) { m_maxAnswerBytes = bytes; }

    void getUser();
    void signOut();
    void getAsset(const QString& assetID, bool asGuest);
    void getAssets(const Descriptor& descriptor);
    void getMemberAssets(const Descriptor& descriptor);
    void flagAsset();
    void likeAsset();
    void getDownloadServer();
    void downloadFile(const QString& assetID, const QString& fileID, const QString& server, bool asGuest);
    void korvexGetPhotoList(const QString& assetID);
    void korvexGetPhotoScenes(const QString& assetID, bool asGuest);
    // The icon (JPEG bytes, may be empty) goes as the body: the gallery makes
    // the scene's thumbnail from it.
    void korvexCreateAsset(const QJsonObject& metadata, const QByteArray& iconJpeg = {});
    void korvexPublishAsset(const QString& assetID, bool toGallery);
    void korvexDeleteAsset(const QString& assetID);
    void korvexUpdateMetadata(const QString& assetID, const QJsonObject& metadata);

    // The sign-in page's address for a new sign-in, with a new one-time
    // state value that the page hands back with the session.
    QString getSignInURL();
    // Takes the session from the address the sign-in page ended on, only if
    // it carries the state of the sign-in under way (which it then uses up):
    // the loopback address it comes back on is open to every local process.
    bool parseURLForSessionID(const QString& address);
    bool processingRequest() const { return m_request != kNone; }
    void cancelRequest();

    QString sessionID() const { return m_sessionID; }
    void setSessionID(const QString& session) { m_sessionID = session; }
    // Forgets the member: session, name and id (a session the service no
    // longer accepts).
    void resetSession()
    {
        m_sessionID.clear();
        m_user.clear();
        m_userID.clear();
    }
    QString guestSessionID() const { return m_guestSessionID; }
    QString user() const { return m_user; }
    QString userID() const { return m_userID; }
    Kind request() const { return m_request; }

    static QJsonValue assetsFromResults(const QJsonValue& results);
    static int totalPageCountFromResults(const QJsonValue& results);
    static QJsonValue assetFromResults(const QJsonValue& results);
    static QJsonValue filesFromResults(const QJsonValue& results);
    static QJsonValue downloadServerFromResults(const QJsonValue& results);

private:
    struct Parameters {
        QString assetID;
        QString fileID;
        QString downloadServer;
        Descriptor descriptor;
        QJsonObject metadata;
        bool hasMetadata = false;
        QByteArray jpegBody;
        bool publishToGallery = false;
    };

    void start(Kind kind, Parameters parameters, bool asGuest);
    void getGuestSession();
    void send(const QString& session);
    void watch(QNetworkReply* reply);
    void onHeaders();
    void onData();
    void onFinished();
    // Fails the request when the answer would grow past the limit.
    bool fitsLimit(qint64 bytes);
    void fail(int code, const QString& message);
    void succeed(const QByteArray& body);
    void endRequest();
    void cleanUp();
    void dropTransfer();

    QNetworkAccessManager m_network;
    kxMarketplaceDelegate* m_delegate = nullptr;
    QString m_domain;
    QString m_plasticDomain;
    QString m_signInDomain;
    QString m_affiliateCode = QStringLiteral("QWE37K");
    bool m_staging = false;
    QString m_stagingCookie;
    QString m_assetID;

    QString m_sessionID;
    QString m_guestSessionID;
    QString m_user;
    QString m_userID;
    bool m_gettingGuestSession = false;
    QString m_signInState;

    Kind m_request = kNone;
    Parameters m_parameters;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_buffer;
    qint64 m_maxAnswerBytes = kDefaultMaxAnswerBytes;
    qint64 m_contentLength = 0;
    bool m_headersSeen = false;
};

} // namespace tamblin::gallery
