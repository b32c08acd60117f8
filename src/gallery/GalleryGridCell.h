#pragma once

#include "gallery/kxGridView.h"

#include <QImage>
#include <QLabel>

namespace tamblin::gallery {

// A community item in the grid ("GalleryGridCell_iPad" / "_iPhone", reuse
// identifier "GalleryGridCell"): its thumbnail (tag 100) or a spinning
// indicator while it loads (tag 102), its name (tag 101) and a border
// telling shared, own shared and unshared items apart (tag 103).
class GalleryGridCell final : public MyGridCell {
public:
    // None: the further cell that asks for the next page, not an item.
    enum class Border { None, NotShared, Shared, UserShared };

    explicit GalleryGridCell(QSize size, QWidget* parent = nullptr);

    void show(const QString& name, const QImage& thumbnail, bool downloading, bool processing, Border border);
    QLabel* nameLabel() const { return label(); }
    QLabel* thumbnailView() const { return m_thumbnail; }
    QLabel* activityIndicator() const { return m_activity; }
    QLabel* borderView() const { return m_border; }

private:
    QLabel* m_thumbnail;
    QLabel* m_activity;
    QLabel* m_border;
};

} // namespace tamblin::gallery
