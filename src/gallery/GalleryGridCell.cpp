/*
 * Builds a grid tile from three stacked labels plus the base cell's name label. The constructor
 * fixes the geometry and stacking order once for the given size. show then swaps the picture, name
 * and frame each time the cell is reused for another item.
 */
#include "gallery/GalleryGridCell.h"

#include "gallery/GalleryLook.h"

namespace tamblin::gallery {

GalleryGridCell::GalleryGridCell(QSize size, QWidget* parent)
    : MyGridCell("GalleryGridCell", parent)
    , m_thumbnail(new QLabel(this))
    , m_activity(new QLabel(this))
    , m_border(new QLabel(this))
{
    QLabel* name = label();
    setObjectName(layoutName("GalleryGridCell"));
    resize(size);
    m_thumbnail->setObjectName("100");
    name->setObjectName("101");
    m_activity->setObjectName("102");
    m_border->setObjectName("103");
    m_thumbnail->setGeometry(rect());
    m_border->setGeometry(rect());
    m_activity->setGeometry(rect());
    m_activity->setAlignment(Qt::AlignCenter);
    m_activity->setText(QString::fromUtf8("\u25cc"));
    m_activity->setStyleSheet("color: #d8dde6; font-size: 22px; background: #30343a;");
    // Tall cells get a larger name strip. A 120-high cell gets a 22-pixel strip at y 98 with
    // 12-pixel text; an 80-high cell gets a 16-pixel strip at y 64 with 9-pixel text.
    const int nameHeight = size.height() > 100 ? 22 : 16;
    name->setGeometry(0, size.height() - nameHeight, size.width(), nameHeight);
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignCenter);
    name->setStyleSheet(
        QString("color: white; background: rgba(0, 0, 0, 150); font-size: %1px;").arg(size.height() > 100 ? 12 : 9));
    // Every part lets mouse events pass through, so a tap lands on the cell itself.
    for (QLabel* part : {m_thumbnail, name, m_activity, m_border}) {
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Raising the name and then the border puts the border on top, with the name above the
    // thumbnail and activity labels.
    name->raise();
    m_border->raise();
}

void GalleryGridCell::show(const QString& name, const QImage& thumbnail, bool downloading, bool processing, Border border)
{
    const QSize side = size();
    // Names too long for the cell width less 4 pixels are cut with a trailing ellipsis.
    label()->setText(label()->fontMetrics().elidedText(name, Qt::ElideRight, side.width() - 4));
    if (!thumbnail.isNull()) {
        m_thumbnail->setPixmap(
            QPixmap::fromImage(thumbnail).scaled(side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    } else {
        m_thumbnail->setPixmap(galleryImage(processing ? "GalleryFailedThumbnail" : "GalleryMissingThumbnail", side));
    }
    m_thumbnail->setVisible(!downloading);
    m_activity->setVisible(downloading);
    // None clears the frame and stops, keeping the picture just set.
    if (border == Border::None) {
        m_border->setPixmap(QPixmap());
        return;
    }
    const bool tablet = tabletLayout();
    const QString borderName = border == Border::UserShared ? "borderUserShared"
        : border == Border::Shared                          ? "borderShared"
                                                            : "borderNotShared";
    m_border->setPixmap(galleryImage(borderName + (tablet ? "_iPad" : "_iPhone"), side));
}

} // namespace tamblin::gallery
