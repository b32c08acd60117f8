/*
 * Creates and publishes marketplace assets for local projects. `CreateMarketPlaceAssetId` uploads
 * straight away when the project folder already holds metadata. Otherwise it checks the user
 * first; once the request finishes, the capture-info form is shown, and that form's upload writes
 * the metadata and calls `CreateMarketPlaceAssetId` again. The returned asset ID is handed to the
 * delegate and stored in the project folder, which `ShareToGallery` reads later. Every ending of
 * the create flow posts "Assetcreated", and every ending of the publish flow posts
 * "Assetpublished".
 */
#include "gallery/FormSheet.h"
#include "gallery/GalleryCommunity.h"
#include "gallery/GalleryProjectFiles.h"
#include "gallery/kxMarketplace.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "storage/MarketplaceAssetId.h"

#include <QBuffer>
#include <QDir>
#include <QJsonObject>

namespace tamblin::gallery {

namespace {
// The picture the community shows for the scene: small enough to send with
// the asset.
QByteArray thumbnailJpeg(const QImage& icon)
{
    // A null icon gives an empty byte array.
    if (icon.isNull()) {
        return {};
    }
    // Only images over 256 pixels on either side are scaled, keeping their proportions: 1024×512
    // becomes 256×128, while 200×100 is kept as is.
    const QImage fitted
        = icon.width() > 256 || icon.height() > 256 ? icon.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation) : icon;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    fitted.save(&buffer, "JPEG", 85);
    return bytes;
}
} // namespace

void GalleryCommunity::CreateMarketPlaceAssetId(const std::string& project)
{
    m_currentProject = project;
    const QJsonObject metadata = readMarketplaceMetadata(projectFolder(project));
    if (!metadata.isEmpty()) {
        m_marketplace.korvexCreateAsset(metadata, thumbnailJpeg(_getProjectThumbnail()));
        return;
    }
    // With no metadata the user is verified first; `marketplaceDidFinishRequest` sees this flag
    // and opens the form, or alerts when no session exists.
    goToCaptureInfoViewAfterVerifyingUser = true;
    m_marketplace.getUser();
}

QImage GalleryCommunity::_getProjectThumbnail() const
{
    const QString folder = QString::fromStdString(projectFolder(m_currentProject));
    // The first of these files that loads as an image wins; if none loads, the result is a null
    // image.
    for (const char* name : {"icon.png", "icon.jpg", "image_0.jpg"}) {
        const QImage icon(QDir(folder).filePath(name));
        if (!icon.isNull()) {
            return icon;
        }
    }
    return {};
}

void GalleryCommunity::_presentCaptureInfoView()
{
    // Only one capture-info form is shown at a time.
    if (m_captureInfo) {
        return;
    }
    m_captureInfo
        = new CaptureInfoViewController(QString::fromStdString(m_currentProject), m_marketplace.user(), _getProjectThumbnail());
    m_captureInfo->setDelegate(this);
    FormSheet::present(m_captureInfo, m_host);
}

void GalleryCommunity::captureInfoViewControllerDidCancel(CaptureInfoViewController& form)
{
    dismissScreen(&form);
    // Cancelling still posts "Assetcreated", so anything waiting on the create flow learns it has
    // ended.
    postAfterRequest("Assetcreated");
}

void GalleryCommunity::captureInfoViewControllerDidUpload(CaptureInfoViewController& form)
{
    const QJsonObject metadata
        = captureMetadata(form.name(), form.description(), form.tags(), QString::fromStdString(form.category().name));
    dismissScreen(&form);
    std::string error;
    // If the metadata cannot be written, the flow ends here; otherwise the second call to
    // `CreateMarketPlaceAssetId` finds it and uploads.
    if (!writeMarketplaceMetadata(projectFolder(m_currentProject), metadata, &error)) {
        platform::log::error("Gallery : cannot keep the capture's description: " + error);
        alert("The capture's description could not be saved: " + error);
        postAfterRequest("Assetcreated");
        return;
    }
    CreateMarketPlaceAssetId(m_currentProject);
}

void GalleryCommunity::marketplaceKorvexDidCreateAsset(kxMarketplace&, const QJsonValue& results)
{
    const QJsonValue id = results.toObject()["ASSETID"];
    // The ID may come as a number or as text: 4512 and " 4512 " both give "4512".
    const QString assetID = id.isDouble() ? QString::number(id.toInteger()) : id.toString().trimmed();
    if (assetID.isEmpty()) {
        communicationError();
        postAfterRequest("Assetcreated");
        return;
    }
    if (m_delegate) {
        m_delegate->communityAssetCreated(*this, m_currentProject, assetID);
    }
    std::string error;
    // A failure to store the ID is only logged; the delegate has already been told about the
    // asset.
    if (!storage::WriteMarketplaceAssetId(projectFolder(m_currentProject), assetID.toStdString(), &error)) {
        platform::log::error("Gallery : cannot record the asset " + assetID.toStdString() + ": " + error);
    }
    postAfterRequest("Assetcreated");
}

void GalleryCommunity::marketplaceKorvexCreateAssetFailed(kxMarketplace&, const MarketplaceError& error)
{
    authorisationFailure(error, "You must Sign In to Publish item to Community");
    postAfterRequest("Assetcreated");
}

void GalleryCommunity::ShareToGallery(const std::string& project, bool share)
{
    // A missing or non-numeric stored ID converts to 0, which the check below treats as no asset.
    const qint64 assetID = QString::fromStdString(storage::ReadMarketplaceAssetId(projectFolder(project))).toLongLong();
    if (!hasSession()) {
        alert("You must Sign In to Save capture to Community");
        return;
    }
    if (assetID <= 0) {
        platform::log::warning("Gallery : " + project + " has no gallery asset to share");
        return;
    }
    m_marketplace.korvexPublishAsset(QString::number(assetID), share);
}

void GalleryCommunity::marketplaceKorvexDidPublishAsset(kxMarketplace&)
{
    // While MyNook is showing, the list reloads after the request instead of showing an alert.
    if (myNookShowing()) {
        requestAssetsAfterPublish = true;
    } else {
        alert("Your capture has been Shared to the Community");
    }
    postAfterRequest("Assetpublished");
}

void GalleryCommunity::marketplaceKorvexPublishAssetFailed(kxMarketplace&, const MarketplaceError& error)
{
    authorisationFailure(error, "Your session has expired. Please Sign In again to Publish item to Community");
    postAfterRequest("Assetpublished");
}

} // namespace tamblin::gallery
