/*
 * The form a member fills in before publishing a capture: the picture, author and today's date
 * above the scene fields, then a Cancel bar and a Submit button. The constructor ties Submit's
 * enabled state to the name field and connects both buttons. upload trims and checks the fields,
 * stores name, tags, description and category, then tells the delegate, which reads them back
 * through the getters. cancel stores nothing and only tells the delegate.
 */
#include "gallery/CaptureInfoViewController.h"

#include "gallery/AssetScreenParts.h"
#include "gallery/GalleryLook.h"
#include "gallery/GalleryTextRules.h"
#include "platform/Alerts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tamblin::gallery {

namespace {

// The category index preselected when the form opens.
constexpr int kCategoryAtCreation = 5;

void missingData(const QString& message)
{
    if (platform::Alerts* alerts = platform::Alerts::shared()) {
        alerts->show(platform::Alert{"Missing Data", message.toStdString(), {"OK"}});
    }
}

// Empty or still the placeholder: the service gets the product's name.
QString orDefault(const QString& text) { return text.isEmpty() || text == "Optional" ? QString("Korvex") : text; }

} // namespace

CaptureInfoViewController::CaptureInfoViewController(const QString& projectName, const QString& author, const QImage& thumbnail,
                                                     QWidget* parent)
    : QWidget(parent)
    , m_projectName(projectName)
    , m_author(author)
    , m_date(QDateTime::currentDateTime())
    , m_scrollView(new QScrollArea(this))
    , m_fields(new SceneFieldsForm)
    , m_submitButton(blueButton("Submit", this))
    , m_cancelButton(smallButton("Cancel", this))
{
    setObjectName(layoutName("CaptureInfoView"));
    // Created without a parent; the layout it joins is installed on content, which makes it a
    // child there.
    QLabel* picture = assetPicture(nullptr, 150, 90);
    showAssetPicture(picture, thumbnail, "GalleryMissingThumbnail");
    auto* by = new QLabel;
    by->setTextFormat(Qt::PlainText);
    // The day as the gallery's screens show every date.
    by->setText(author + "\n" + m_date.date().toString(Qt::ISODate));
    auto* column = new QVBoxLayout;
    column->addWidget(by);
    auto* content = new QWidget;
    // Together with the style sheet on the scroll area, this keeps everything transparent so the
    // painted background shows through.
    content->setAttribute(Qt::WA_TranslucentBackground);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->addLayout(assetHeader(picture, column));
    contentLayout->addWidget(m_fields, 1);
    m_scrollView->setWidget(content);
    m_scrollView->setWidgetResizable(true);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    m_scrollView->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");

    auto* bar = new QHBoxLayout;
    auto* title = new QLabel("Share your capture", this);
    title->setStyleSheet("font-size: 16px; font-weight: bold; color: #1f2a38;");
    bar->addWidget(m_cancelButton);
    bar->addWidget(title, 1, Qt::AlignCenter);
    // Spacing as wide as the Cancel button balances the bar, so the title sits centred across the
    // screen and not in the space left of the button.
    bar->addSpacing(m_cancelButton->sizeHint().width());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 12);
    layout->addLayout(bar);
    layout->addWidget(m_scrollView, 1);
    layout->addWidget(m_submitButton);

    m_fields->setSelectedCategory(kCategoryAtCreation);
    // "Optional" is a hint in the empty field, never text of the description.
    m_fields->descriptionField()->setPlaceholderText("Optional");
    // Nothing to submit without a name; the alert in upload() stays for
    // the keyboard's return.
    m_submitButton->setEnabled(false);
    // The check trims first, so a name of only blanks such as "  " keeps Submit disabled.
    connect(m_fields->nameField(), &QLineEdit::textChanged, this,
            [this](const QString& name) { m_submitButton->setEnabled(!trimmedField(name).isEmpty()); });
    connect(m_submitButton, &QPushButton::clicked, this, [this] { upload(); });
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
}

void CaptureInfoViewController::upload()
{
    // The name gets no default, so an empty name stops at the alert below, while empty tags or
    // description fall back to the default text.
    const QString name = trimmedField(m_fields->nameField()->text());
    const QString tags = orDefault(trimmedField(m_fields->tagsField()->text()));
    const QString description = orDefault(trimmedDescription(m_fields->descriptionField()->toPlainText()));
    if (name.isEmpty()) {
        missingData("You must provide a Name for the  Capture");
        return;
    }
    // A negative index means no category is chosen.
    const int chosen = m_fields->selectedCategory();
    if (chosen < 0) {
        missingData("You must specify a category.");
        return;
    }
    m_name = name;
    // Tags are stored in the form tagsForSending gives, not as typed.
    m_tags = tagsForSending(tags);
    m_description = description;
    // The form's index is read as a row of galleryCategoryTable.
    m_category = galleryCategoryTable()[std::size_t(chosen)];
    // Without a delegate the values are still stored, but nobody is told.
    if (m_delegate) {
        m_delegate->captureInfoViewControllerDidUpload(*this);
    }
}

void CaptureInfoViewController::cancel()
{
    if (m_delegate) {
        m_delegate->captureInfoViewControllerDidCancel(*this);
    }
}

// Every repaint draws the named background image across the whole form.
void CaptureInfoViewController::paintEvent(QPaintEvent*) { paintScreenBackground(this, "CaptureInfoBG.png"); }

} // namespace tamblin::gallery
