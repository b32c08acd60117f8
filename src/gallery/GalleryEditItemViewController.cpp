/*
 * Shows an owned gallery asset for editing, deleting, downloading and share toggling, and reports
 * each action to its delegate. Its buttons stay disabled until `setDescription` delivers the
 * asset's details and status. After that, any edit to a field or the share switch enables Update.
 * `update` sends only the fields that differ from those details. Cancel also aborts any
 * marketplace request in flight.
 */
#include "gallery/GalleryEditItemViewController.h"

#include "gallery/AssetScreenParts.h"
#include "gallery/GalleryCategories.h"
#include "gallery/GalleryLook.h"
#include "gallery/GalleryTextRules.h"
#include "gallery/kxMarketplace.h"
#include "platform/Alerts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tamblin::gallery {

GalleryEditItemViewController::GalleryEditItemViewController(const QString& assetID, const QString& name, bool processing,
                                                             kxMarketplace* marketplace, QWidget* parent)
    : QWidget(parent)
    , m_assetID(assetID)
    , m_name(name)
    , m_processing(processing)
    , m_marketplace(marketplace)
    , m_fields(new SceneFieldsForm(this))
    , m_thumbnailView(assetPicture(this, 160, 96))
    , m_artistLabel(new QLabel(this))
    , m_dateLabel(new QLabel(this))
    , m_shareSwitch(new QCheckBox("Share to Community", this))
    , m_removeButton(smallButton("Delete", this))
    , m_updateButton(blueButton("Update", this))
    , m_downloadButton(blueButton("Download", this))
    , m_cancelButton(smallButton("Cancel", this))
{
    setObjectName(layoutName("GalleryEditItemView"));
    m_removeButton->setObjectName(tabletLayout() ? "DeleteButton_23x46" : "DeleteButton_23x38");
    m_fields->nameField()->setText(name);
    for (QLabel* label : {m_artistLabel, m_dateLabel}) {
        // Plain text stops artist names and dates from being read as rich text.
        label->setTextFormat(Qt::PlainText);
    }
    auto* facts = new QVBoxLayout;
    facts->addWidget(m_artistLabel);
    facts->addWidget(m_dateLabel);
    facts->addWidget(m_shareSwitch);
    facts->addStretch(1);
    auto* bar = new QHBoxLayout;
    bar->addWidget(m_cancelButton);
    bar->addStretch(1);
    bar->addWidget(m_removeButton);
    auto* actions = new QHBoxLayout;
    actions->addWidget(m_downloadButton);
    actions->addWidget(m_updateButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(tabletLayout() ? 20 : 10, 10, tabletLayout() ? 20 : 10, 12);
    layout->addLayout(bar);
    layout->addLayout(assetHeader(m_thumbnailView, facts));
    layout->addWidget(m_fields, 1);
    layout->addLayout(actions);

    // These controls stay off until `setDescription` sets them from the asset's status.
    m_shareSwitch->setEnabled(false);
    m_removeButton->setEnabled(false);
    m_downloadButton->setEnabled(false);
    m_updateButton->setEnabled(false);
    setThumbnail(QImage());

    // Any field edit or share toggle enables Update.
    m_fields->onChanged = [this] { m_updateButton->setEnabled(true); };
    connect(m_shareSwitch, &QCheckBox::toggled, this, [this] { m_updateButton->setEnabled(true); });
    connect(m_updateButton, &QPushButton::clicked, this, [this] { update(); });
    connect(m_removeButton, &QPushButton::clicked, this, [this] { remove(); });
    connect(m_downloadButton, &QPushButton::clicked, this, [this] { download(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
}

void GalleryEditItemViewController::setThumbnail(const QImage& thumbnail)
{
    // Items still being processed show the failed-thumbnail placeholder instead of the missing
    // one.
    showAssetPicture(m_thumbnailView, thumbnail, m_processing ? "GalleryFailedThumbnail" : "GalleryMissingThumbnail");
}

void GalleryEditItemViewController::setDescription(const QString& description, const QString& keywords, const QString& category,
                                                   const QString& publishedDate, const QString& artistName, int status)
{
    m_description = description;
    m_tags = keywords;
    m_category = category;
    m_fields->categoryButton()->setText(lastCategoryPart(category));
    m_fields->tagsField()->setText(keywords);
    m_fields->descriptionField()->setDescriptionText(description);
    m_artistLabel->setText(artistName);
    m_dateLabel->setText(dateWithoutTime(publishedDate));
    // Signals are blocked so that setting the switch in code does not enable Update.
    m_shareSwitch->blockSignals(true);
    m_shareSwitch->setChecked(m_share);
    m_shareSwitch->blockSignals(false);
    // Status 0 enables Share, Download and Delete; status 1 disables all three; any other status
    // leaves only Delete enabled.
    m_shareSwitch->setEnabled(status == 0);
    m_removeButton->setEnabled(status != 1);
    m_downloadButton->setEnabled(status == 0);
    // Freshly loaded details hold no edits yet, so Update starts disabled.
    m_updateButton->setEnabled(false);
}

void GalleryEditItemViewController::setShare(bool share)
{
    m_share = share;
    m_shareSwitch->blockSignals(true);
    m_shareSwitch->setChecked(share);
    m_shareSwitch->blockSignals(false);
}

void GalleryEditItemViewController::update()
{
    const QString name = trimmedField(m_fields->nameField()->text());
    const QString tags = trimmedField(m_fields->tagsField()->text());
    const QString description = trimmedDescription(m_fields->descriptionField()->toPlainText());
    // Name, tags and description are all required after trimming; an empty one shows an alert and
    // sends nothing.
    if (name.isEmpty() || tags.isEmpty() || description.isEmpty()) {
        if (platform::Alerts* alerts = platform::Alerts::shared()) {
            alerts->show(platform::Alert{"Missing Data", "You must provide a Name, Tag, and Description.", {"OK"}});
        }
        return;
    }
    // Only fields that differ from the loaded details go in, so an untouched form sends an empty
    // object and only a share change remains.
    QJsonObject changed;
    if (name != m_name) {
        changed["title"] = name;
    }
    if (description != m_description) {
        changed["description"] = description;
    }
    if (tags != m_tags) {
        changed["tags"] = tagsForSending(tags);
    }
    const int chosen = m_fields->selectedCategory();
    // A negative selection means no category was chosen, and then none is sent.
    if (chosen >= 0) {
        const QString categoryName = QString::fromStdString(galleryCategoryTable()[std::size_t(chosen)].name);
        if (categoryName != lastCategoryPart(m_category)) {
            changed["category"] = categoryName;
        }
    }
    if (m_delegate) {
        m_delegate->galleryEditItemViewControllerUpdate(*this, m_assetID, changed, m_shareSwitch->isChecked());
    }
}

void GalleryEditItemViewController::remove()
{
    // Deleting asks for confirmation first; the delegate hears nothing if the user declines.
    confirmStep(this, "Are you sure you want to Delete this item?", "Delete", [this] {
        if (m_delegate) {
            m_delegate->galleryEditItemViewControllerRemove(*this, m_assetID);
        }
    });
}

void GalleryEditItemViewController::download()
{
    if (m_delegate) {
        m_delegate->galleryEditItemViewControllerDownload(*this, m_assetID);
    }
}

void GalleryEditItemViewController::cancel()
{
    // A request still in flight is cancelled before the screen closes.
    if (m_marketplace && m_marketplace->processingRequest()) {
        m_marketplace->cancelRequest();
    }
    if (m_delegate) {
        m_delegate->galleryEditItemViewControllerDidCancel(*this);
    }
}

void GalleryEditItemViewController::paintEvent(QPaintEvent*) { paintScreenBackground(this, "CaptureInfoBG.png"); }

} // namespace tamblin::gallery
