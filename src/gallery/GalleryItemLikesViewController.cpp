#include "gallery/GalleryItemLikesViewController.h"

#include "gallery/GalleryLook.h"
#include "gallery/GalleryTextRules.h"

#include <QVBoxLayout>

namespace tamblin::gallery {

GalleryItemLikesViewController::GalleryItemLikesViewController(const QString& name, int likeCount, const QStringList& likedBy,
                                                               QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_likeCount(likeCount)
    , m_likedBy(likedBy)
    , m_likesLabel(new QLabel(this))
    , m_likesTableView(new QListWidget(this))
{
    setObjectName(layoutName("GalleryItemLikesView"));
    setWindowTitle(name);
    m_likesLabel->setText(likesText(likeCount));
    m_likesLabel->setStyleSheet("font-size: 15px; font-weight: bold; color: #2a3442;");
    m_likesTableView->setStyleSheet("QListWidget { background: white; font-size: 15px; }"
                                    "QListWidget::item { height: 40px; border-bottom: 1px solid #dde1e7; }");
    for (const QString& user : likedBy) {
        auto* row = new QListWidgetItem(user + QString::fromUtf8("  \u203a"), m_likesTableView);
        row->setData(Qt::UserRole, user);
        row->setToolTip("LikedByCellIdentifier");
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(m_likesLabel);
    layout->addWidget(m_likesTableView, 1);
    connect(m_likesTableView, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { selectRow(m_likesTableView->row(item)); });
}

void GalleryItemLikesViewController::selectRow(int row)
{
    if (row < 0 || row >= m_likedBy.size() || !m_delegate) {
        return;
    }
    m_delegate->galleryItemLikesViewControllerDidSelectUser(*this, m_likedBy[row]);
}

void GalleryItemLikesViewController::paintEvent(QPaintEvent*) { paintScreenBackground(this, "CaptureInfoBG_v3.png"); }

} // namespace tamblin::gallery
