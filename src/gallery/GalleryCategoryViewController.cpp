/*
 * Lists category labels in a plain list widget and turns a click into a delegate call carrying the
 * row's record and its index in the whole table. When the all-categories row is hidden, rows are
 * shifted by one against the table.
 */
#include "gallery/GalleryCategoryViewController.h"

#include <QVBoxLayout>

namespace tamblin::gallery {

GalleryCategoryViewController::GalleryCategoryViewController(bool showAllCategoriesItem,
                                                             const std::vector<GalleryCategory>& table, QWidget* parent)
    : QWidget(parent), m_showAllCategoriesItem(showAllCategoriesItem), m_table(table), m_tableView(new QListWidget(this))
{
    setObjectName("GalleryCategoryView");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tableView);
    m_tableView->setStyleSheet("QListWidget { background: white; font-size: 16px; }"
                               "QListWidget::item { height: 40px; border-bottom: 1px solid #dde1e7; }");
    for (std::size_t i = showAllCategoriesItem ? 0 : 1; i < m_table.size(); ++i) {
        auto* item = new QListWidgetItem(QString::fromStdString(m_table[i].label), m_tableView);
        item->setTextAlignment(Qt::AlignCenter);
        item->setData(Qt::UserRole, QString("CategoryCell"));
    }
    connect(m_tableView, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { selectRow(m_tableView->row(item)); });
}

void GalleryCategoryViewController::selectRow(int row)
{
    // Rows start at table index 1 when the first record is hidden, so row 0 becomes index 1. A
    // negative row, a row past the table or a missing delegate does nothing.
    const int index = row + (m_showAllCategoriesItem ? 0 : 1);
    if (row < 0 || index >= int(m_table.size()) || !m_delegate) {
        return;
    }
    m_delegate->galleryCategoryViewControllerDidSelectCategory(*this, m_table[std::size_t(index)], index);
}

} // namespace tamblin::gallery
