/*
 * Shows the item's like count above a list of the members who like it, one row each, and reports a
 * tapped member to the delegate. Rows are added in the order of likedBy, so a row number indexes
 * straight into m_likedBy. The click handler turns the clicked item into its row, and selectRow
 * does the lookup.
 */
#include "gallery/GalleryItemLikesViewController.h"

#include "gallery/GalleryLook.h"
#include "gallery/GalleryTextRules.h"

#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace tamblin::gallery {

namespace {
// A row that leads on to more: the member's name, and the disclosure mark
// at the row's right edge.
class DisclosureRow final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The default row is painted first so the mark lands on top of any selection highlight;
        // save and restore keep the grey pen from carrying over to later rows.
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        painter->setPen(QColor(150, 158, 170));
        // Drawn 14 pixels in from the row's right edge and centred vertically.
        painter->drawText(option.rect.adjusted(0, 0, -14, 0), Qt::AlignRight | Qt::AlignVCenter, QString::fromUtf8("\u203a"));
        painter->restore();
    }
};
} // namespace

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
                                    "QListWidget::item { height: 40px; padding-left: 12px; border-bottom: 1px solid #dde1e7; }");
    m_likesTableView->setItemDelegate(new DisclosureRow(m_likesTableView));
    for (const QString& user : likedBy) {
        auto* row = new QListWidgetItem(user, m_likesTableView);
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
    // Ignores rows out of range, including -1 for an item not in the list, and does nothing when
    // no delegate is set.
    if (row < 0 || row >= m_likedBy.size() || !m_delegate) {
        return;
    }
    m_delegate->galleryItemLikesViewControllerDidSelectUser(*this, m_likedBy[row]);
}

// Tall phones get the CaptureInfoBG_v3.png backdrop; other devices get plain grey.
void GalleryItemLikesViewController::paintEvent(QPaintEvent*) { paintScreenBackground(this, "CaptureInfoBG_v3.png"); }

} // namespace tamblin::gallery
