/*
 * Declares the callback interface through which the gallery client reports its outcomes, and the
 * error record it passes when one fails. Every callback has an empty inline body, so a listener
 * overrides only the outcomes it wants and the rest are dropped silently. Apart from the request
 * start, finish and progress calls, the outcomes come in pairs: a Did call carrying the result (a
 * JSON value, a user text, file bytes or nothing) and a Failed call carrying a MarketplaceError.
 */
#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

namespace tamblin::gallery {

// The client only appears as a reference in the callbacks, so a forward declaration is enough and
// listeners need not include its header.
class kxMarketplace;

// A failure as the gallery client reports it: domain
// "com.vendrel.marketplace" and a code (1 authorisation or a text body where
// a file was expected, 2 connection, 3 method usage, 4 not found, 5 system
// error, 0 any other HTTP error).
struct MarketplaceError {
    QString domain;
    // Zero-initialised, so a default-constructed error carries the catch-all HTTP code rather than
    // one of the specific categories.
    int code = 0;
    QString message;
};

// Outcomes of the gallery client; every call is optional. The first
// argument is always the client.
class kxMarketplaceDelegate {
public:
    // Virtual so a listener can be destroyed through a pointer to this base.
    virtual ~kxMarketplaceDelegate() = default;

    // These two bracket each request, so a listener can pair them, for instance to show and hide a
    // busy state.
    virtual void marketplaceDidStartRequest(kxMarketplace&) { }
    virtual void marketplaceDidFinishRequest(kxMarketplace&) { }
    virtual void marketplaceDownloadProgress(kxMarketplace&, int /*percent*/) { }

    virtual void marketplaceDidGetUser(kxMarketplace&, const QString& /*user*/) { }
    virtual void marketplaceGetUserFailed(kxMarketplace&, const MarketplaceError&) { }
    virtual void marketplaceDidSignOut(kxMarketplace&) { }
    virtual void marketplaceSignOutFailed(kxMarketplace&, const MarketplaceError&) { }
    // Asset results arrive as a raw QJsonValue, and the listener must check for itself whether it
    // holds an object or an array.
    virtual void marketplaceDidGetAsset(kxMarketplace&, const QJsonValue&) { }
    virtual void marketplaceGetAssetFailed(kxMarketplace&, const MarketplaceError&) { }
    virtual void marketplaceDidGetAssets(kxMarketplace&, const QJsonValue&) { }
    virtual void marketplaceGetAssetsFailed(kxMarketplace&, const MarketplaceError&) { }
    virtual void marketplaceDidGetMemberAssets(kxMarketplace&, const QJsonValue&) { }
    virtual void marketplaceGetMemberAssetsFailed(kxMarketplace&, const MarketplaceError&) { }
    // The flag, like, sign-out, publish, delete and metadata outcomes carry no payload; the call
    // itself is the success.
    virtual void marketplaceDidFlagAsset(kxMarketplace&) { }
    virtual void marketplaceFlagAssetFailed(kxMarketplace&, const MarketplaceError&) { }
    virtual void marketplaceDidLikeAsset(kxMarketplace&) { }
    virtual void marketplaceLikeAssetFailed(kxMarketplace&, const MarketplaceError&) { }
    virtual void marketplaceDidGetDownloadServer(kxMarketplace&, const QJsonValue&) { }
    virtual void marketplaceGetDownloadServerFailed(kxMarketplace&, const MarketplaceError&) { }
    // A downloaded file arrives whole, as bytes held in memory.
    virtual void marketplaceDidDownloadFile(kxMarketplace&, const QByteArray&) { }
    virtual void marketplaceDownloadFileFailed(kxMarketplace&, const MarketplaceError&) { }
    // The Korvex group covers photo lists, photo scenes and the create, publish, delete and
    // metadata steps, with the same success and failure pairing as the rest.
    virtual void marketplaceKorvexDidGetPhotoList(kxMarketplace&, const QJsonValue&) { }
    virtual void marketplaceKorvexGetPhotoListFailed(kxMarketplace&, const MarketplaceError&) { }
    virtual void marketplaceKorvexDidGetPhotoScenes(kxMarketplace&, const QJsonValue&) { }
    virtual void marketplaceKorvexGetPhotoScenesFailed(kxMarketplace&, const MarketplaceError&) { }
    virtual void marketplaceKorvexDidCreateAsset(kxMarketplace&, const QJsonValue&) { }
    virtual void marketplaceKorvexCreateAssetFailed(kxMarketplace&, const MarketplaceError&) { }
    virtual void marketplaceKorvexDidPublishAsset(kxMarketplace&) { }
    virtual void marketplaceKorvexPublishAssetFailed(kxMarketplace&, const MarketplaceError&) { }
    virtual void marketplaceKorvexDidDeleteAsset(kxMarketplace&) { }
    virtual void marketplaceKorvexDeleteAssetFailed(kxMarketplace&, const MarketplaceError&) { }
    virtual void marketplaceKorvexDidUpdateMetadata(kxMarketplace&) { }
    virtual void marketplaceKorvexUpdateMetadataFailed(kxMarketplace&, const MarketplaceError&) { }
};

} // namespace tamblin::gallery
