#pragma once

#include "gallery/GalleryCategories.h"

#include <QListWidget>
#include <QWidget>

namespace tamblin::gallery {

class GalleryCategoryViewController;

class GalleryCategoryViewControllerDelegate {
public:
    virtual ~GalleryCategoryViewControllerDelegate() = default;
    // `index` is the record's place in the whole table.
    virtual void galleryCategoryViewControllerDidSelectCategory(GalleryCategoryViewController& picker,
                                                                const GalleryCategory& category, int index)
        = 0;
};

// The category list ("GalleryCategoryView"): every record, or all but the
// first ("All Categories") when that entry is not wanted.
class GalleryCategoryViewController final : public QWidget {
public:
    GalleryCategoryViewController(bool showAllCategoriesItem, const std::vector<GalleryCategory>& table,
                                  QWidget* parent = nullptr);

    void setDelegate(GalleryCategoryViewControllerDelegate* delegate) { m_delegate = delegate; }
    bool showAllCategoriesItem() const { return m_showAllCategoriesItem; }
    QListWidget* tableView() const { return m_tableView; }
    // What a tap on a row does.
    void selectRow(int row);

private:
    bool m_showAllCategoriesItem;
    std::vector<GalleryCategory> m_table;
    QListWidget* m_tableView;
    GalleryCategoryViewControllerDelegate* m_delegate = nullptr;
};

} // namespace tamblin::gallery
