/*
 * Declares the edit screen for one of the member's own items and the delegate it reports to. The
 * screen holds the item's asset ID, text fields, share state and processing flag. Its setters load
 * these values. Update, remove, download and cancel each pass the choice up to the delegate,
 * naming the item by its asset ID. The widgets are exposed through getters so callers can reach
 * them directly.
 */
#pragma once

#include "gallery/SceneFieldsForm.h"

#include <QCheckBox>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace tamblin::gallery {

class GalleryEditItemViewController;
class kxMarketplace;

// Receives the screen's outcomes; each call passes the screen itself, so one delegate can serve
// several screens.
class GalleryEditItemViewControllerDelegate {
public:
    virtual ~GalleryEditItemViewControllerDelegate() = default;
    virtual void galleryEditItemViewControllerDidCancel(GalleryEditItemViewController& screen) = 0;
    virtual void galleryEditItemViewControllerRemove(GalleryEditItemViewController& screen, const QString& assetID) = 0;
    // Carries the edited fields as one JSON object, with the share choice passed separately from
    // that metadata.
    virtual void galleryEditItemViewControllerUpdate(GalleryEditItemViewController& screen, const QString& assetID,
                                                     const QJsonObject& metadata, bool share)
        = 0;
    virtual void galleryEditItemViewControllerDownload(GalleryEditItemViewController& screen, const QString& assetID) = 0;
};

// One of the member's own items ("GalleryEditItemView_iPad" / "_iPhone"):
// name, tags, description, category and sharing can be changed, the item
// removed or downloaded.
class GalleryEditItemViewController final : public QWidget {
public:
    GalleryEditItemViewController(const QString& assetID, const QString& name, bool processing, kxMarketplace* marketplace,
                                  QWidget* parent = nullptr);

    void setDelegate(GalleryEditItemViewControllerDelegate* delegate) { m_delegate = delegate; }
    // The item's thumbnail; none shows "GalleryFailedThumbnail" for a
    // processing item, else "GalleryMissingThumbnail".
    void setThumbnail(const QImage& thumbnail);
    void setDescription(const QString& description, const QString& keywords, const QString& category,
                        const QString& publishedDate, const QString& artistName, int status);
    void setShare(bool share);
    // Only stores the flag; nothing is redrawn here.
    void setProcessing(bool processing) { m_processing = processing; }

    void update();
    void remove();
    void download();
    void cancel();

    const QString& assetID() const { return m_assetID; }
    bool share() const { return m_share; }
    SceneFieldsForm* fields() const { return m_fields; }
    QCheckBox* shareSwitch() const { return m_shareSwitch; }
    QPushButton* removeButton() const { return m_removeButton; }
    QPushButton* updateButton() const { return m_updateButton; }
    QPushButton* downloadButton() const { return m_downloadButton; }
    QLabel* thumbnailView() const { return m_thumbnailView; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_assetID;
    QString m_name;
    QString m_tags;
    QString m_description;
    QString m_category;
    // Stays false until setShare is called; share() reads it.
    bool m_share = false;
    bool m_processing = false;
    kxMarketplace* m_marketplace;
    // Null until setDelegate is called.
    GalleryEditItemViewControllerDelegate* m_delegate = nullptr;
    SceneFieldsForm* m_fields;
    QLabel* m_thumbnailView;
    QLabel* m_artistLabel;
    QLabel* m_dateLabel;
    QCheckBox* m_shareSwitch;
    QPushButton* m_removeButton;
    QPushButton* m_updateButton;
    QPushButton* m_downloadButton;
    QPushButton* m_cancelButton;
};

} // namespace tamblin::gallery
