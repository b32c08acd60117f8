/*
 * Shows a public gallery item and turns each button into a delegate call. The constructor builds
 * the page with the action buttons disabled and the thumbnail in its loading state. The owner then
 * fills the page through setThumbnail, setLikes, setDescription and setNumberOfPictures; the last
 * of these enables the buttons. Showing likes pushes a likes screen onto the navigation screen
 * created here, with this screen as its delegate, so a member picked there comes back as an artist
 * search.
 */
#include "gallery/GalleryItemViewController.h"

#include "gallery/AssetScreenParts.h"
#include "gallery/GalleryLook.h"
#include "gallery/GalleryTextRules.h"
#include "gallery/MyNavigationViewController.h"
#include "platform/AnalyticsEvent.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tamblin::gallery {

namespace {

// A small grey caption, used both for the form's row labels and for the section headings.
QLabel* caption(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet("color: #56657a; font-size: 12px;");
    return label;
}

} // namespace

GalleryItemViewController::GalleryItemViewController(const QString& assetID, const QString& name, const QString& artistName,
                                                     QWidget* parent)
    : QWidget(parent)
    , m_assetID(assetID)
    , m_name(name)
    , m_artistName(artistName)
    , m_nameLabel(new QLabel(this))
    , m_thumbnailView(assetPicture(this, 220, 120))
    , m_dateLabel(new QLabel(this))
    , m_picturesLabel(new QLabel(this))
    , m_artistSearchButton(smallButton(artistName, this))
    , m_categorySearchButton(smallButton(QString(), this))
    , m_likeButton(blueButton("Like", this))
    , m_likesButton(smallButton(likesText(0), this))
    , m_flagButton(smallButton("Flag", this))
    , m_downloadButton(blueButton("Download", this))
    , m_tagsField(new QLineEdit(this))
    , m_descriptionField(new QPlainTextEdit(this))
{
    setObjectName(layoutName("GalleryItemView"));
    const bool tablet = tabletLayout();
    m_thumbnailView->setAlignment(Qt::AlignCenter);
    m_thumbnailView->setStyleSheet("background: #30343a; color: #d8dde6; border: 1px solid #1f2329;");
    m_nameLabel->setText(name);
    m_nameLabel->setWordWrap(true);
    m_nameLabel->setTextFormat(Qt::PlainText);
    m_nameLabel->setStyleSheet(QString("font-size: %1px; font-weight: bold; color: #1f2a38;").arg(tablet ? 20 : 16));
    for (QLabel* label : {m_dateLabel, m_picturesLabel}) {
        label->setTextFormat(Qt::PlainText);
        label->setStyleSheet("color: #1f2a38;");
    }
    m_tagsField->setReadOnly(true);
    m_descriptionField->setReadOnly(true);
    m_descriptionField->setStyleSheet("QPlainTextEdit { border: 1px solid #9aa6b6; border-radius: 5px; background: white; }");
    m_tagsField->setStyleSheet("QLineEdit { border: 1px solid #9aa6b6; border-radius: 5px; background: white; }");

    auto* facts = new QFormLayout;
    facts->setLabelAlignment(Qt::AlignRight);
    facts->addRow(caption("by", this), m_artistSearchButton);
    facts->addRow(caption("Published", this), m_dateLabel);
    facts->addRow(caption("Category", this), m_categorySearchButton);
    facts->addRow(caption("Pictures", this), m_picturesLabel);
    auto* side_column = new QVBoxLayout;
    side_column->addWidget(m_nameLabel);
    side_column->addLayout(facts);
    side_column->addStretch(1);
    auto* likes = new QHBoxLayout;
    likes->addWidget(m_likeButton);
    likes->addWidget(m_likesButton, 1);
    likes->addWidget(m_flagButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(tablet ? 20 : 10, 12, tablet ? 20 : 10, 12);
    layout->addLayout(assetHeader(m_thumbnailView, side_column));
    layout->addLayout(likes);
    layout->addWidget(caption("Tags", this));
    layout->addWidget(m_tagsField);
    layout->addWidget(caption("Description", this));
    layout->addWidget(m_descriptionField, 1);
    layout->addWidget(m_downloadButton);

    // These actions stay off until setNumberOfPictures reports that the details are in; the
    // category button is not in this list.
    for (QPushButton* button : {m_likeButton, m_likesButton, m_flagButton, m_downloadButton, m_artistSearchButton}) {
        button->setEnabled(false);
    }
    // Starts in the loading state, which also makes showsThumbnail return false.
    setThumbnail(QImage());

    connect(m_likeButton, &QPushButton::clicked, this, [this] { like(); });
    connect(m_likesButton, &QPushButton::clicked, this, [this] { showLikes(); });
    connect(m_flagButton, &QPushButton::clicked, this, [this] { flag(); });
    connect(m_downloadButton, &QPushButton::clicked, this, [this] { download(); });
    connect(m_artistSearchButton, &QPushButton::clicked, this, [this] { searchArtist(); });
    connect(m_categorySearchButton, &QPushButton::clicked, this, [this] { searchCategory(); });

    // Built last, once the page exists; its left button is labelled Done and runs cancel.
    m_navigation = new MyNavigationViewController(this, name);
    m_navigation->setObjectName("MyNavigationViewController");
    m_navigation->leftButton()->setText("Done");
    m_navigation->leftButton()->show();
    connect(m_navigation->leftButton(), &QPushButton::clicked, this, [this] { cancel(); });
}

void GalleryItemViewController::setThumbnail(const QImage& thumbnail)
{
    // A null image means the picture has not arrived yet, so the label falls back to text.
    m_hasThumbnail = !thumbnail.isNull();
    if (m_hasThumbnail) {
        showAssetPicture(m_thumbnailView, thumbnail, QString());
    } else {
        // The spinning indicator while the thumbnail is on its way.
        m_thumbnailView->setPixmap({});
        m_thumbnailView->setText(QString::fromUtf8("\u25cc  Loading…"));
    }
}

// Stores the count and names for showLikes, but does not change whether the likes button is
// enabled. setNumberOfPictures decides that, so call setLikes first. For example, setLikes(3, …)
// followed by setNumberOfPictures(5) enables the button, while the reverse order leaves it
// disabled from the count of 0.
void GalleryItemViewController::setLikes(int likeCount, const QStringList& likedBy)
{
    m_likeCount = likeCount;
    m_likedBy = likedBy;
    m_likesButton->setText(likesText(likeCount));
}

void GalleryItemViewController::setDescription(const QString& description, const QString& keywords, const QString& category,
                                               const QString& publishedDate, const QString& artistName)
{
    // The button shows lastCategoryPart of the category, and searchCategory sends that button text
    // rather than the category passed here.
    m_categorySearchButton->setText(lastCategoryPart(category));
    m_tagsField->setText(keywords);
    // setText leaves the cursor at the end; moving it back to 0 shows the start of a long tag
    // line.
    m_tagsField->setCursorPosition(0);
    m_descriptionField->setPlainText(description);
    m_artistName = artistName;
    m_artistSearchButton->setText(artistName);
    m_publishedDate = publishedDate;
    m_dateLabel->setText(dateWithoutTime(publishedDate));
    // Rewritten from the stored count, so the text from an earlier setLikes is kept.
    m_likesButton->setText(likesText(m_likeCount));
}

void GalleryItemViewController::setNumberOfPictures(int count)
{
    m_picturesLabel->setText(QString::number(count));
    for (QPushButton* button : {m_likeButton, m_flagButton, m_downloadButton, m_artistSearchButton}) {
        button->setEnabled(true);
    }
    // With no likes there is nothing to list, so the likes button stays off.
    m_likesButton->setEnabled(m_likeCount > 0);
}

void GalleryItemViewController::like()
{
    if (m_delegate) {
        // The count is not changed here; a new total appears only when the owner calls setLikes.
        m_delegate->galleryItemViewControllerLikeAsset(*this, m_assetID);
    }
}

void GalleryItemViewController::showLikes()
{
    // The likes screen gets its own copy of the current count and names, so a later setLikes does
    // not reach a screen that has already been pushed.
    auto* likes = new GalleryItemLikesViewController(m_name, m_likeCount, m_likedBy);
    likes->setDelegate(this);
    m_navigation->pushViewController(likes, m_name, "Back");
}

void GalleryItemViewController::flag()
{
    // The delegate is told only after the member confirms, and is checked at that moment.
    confirmStep(this, "Are you sure you want to Flag this content?", "Flag Content", [this] {
        if (m_delegate) {
            m_delegate->galleryItemViewControllerFlagAsset(*this, m_assetID);
        }
    });
}

void GalleryItemViewController::download()
{
    // Logged before the delegate check, so the event is recorded even when no delegate is set.
    platform::logAnalyticsEvent("Download from community");
    if (m_delegate) {
        m_delegate->galleryItemViewControllerDownload(*this, m_assetID);
    }
}

void GalleryItemViewController::searchArtist()
{
    if (m_delegate) {
        // Uses the artist name last set by setDescription, or the one given to the constructor.
        m_delegate->galleryItemViewControllerSearchForArtist(*this, m_artistName);
    }
}

void GalleryItemViewController::searchCategory()
{
    if (m_delegate) {
        m_delegate->galleryItemViewControllerSearchForCategory(*this, m_categorySearchButton->text());
    }
}

void GalleryItemViewController::cancel()
{
    if (m_delegate) {
        m_delegate->galleryItemViewControllerDidCancel(*this);
    }
}

void GalleryItemViewController::galleryItemLikesViewControllerDidSelectUser(GalleryItemLikesViewController&, const QString& user)
{
    if (m_delegate) {
        // A member picked in the likes list is searched for as an artist.
        m_delegate->galleryItemViewControllerSearchForArtist(*this, user);
    }
}

// Tall phones get the CaptureInfoBG.png backdrop; other devices get plain grey.
void GalleryItemViewController::paintEvent(QPaintEvent*) { paintScreenBackground(this, "CaptureInfoBG.png"); }

} // namespace tamblin::gallery
