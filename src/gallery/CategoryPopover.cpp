/*
 * Shows the category picker over a screen and passes the member's choice back. open closes any
 * picker already shown before making a new one. A selection labels the anchor button, closes the
 * picker, then calls onChosen with the index.
 */
#include "gallery/CategoryPopover.h"

#include "gallery/GalleryLook.h"

namespace tamblin::gallery {

CategoryPopover::~CategoryPopover() { close(); }

void CategoryPopover::open(QPushButton* anchor, QWidget* screen)
{
    // Closing first keeps at most one picker alive.
    close();
    m_anchor = anchor;
    m_picker = new GalleryCategoryViewController(false, galleryCategoryTable(), screen);
    m_picker->setDelegate(this);
    if (tabletLayout()) {
        const QPoint below = anchor->mapTo(screen, QPoint(0, anchor->height() + 4));
        // Example: on a screen 500 high with the button's bottom at 300, below.y is 304 and the
        // height is min(360, 500-304-8) = 188.
        const QSize size(260, std::min(360, screen->height() - below.y() - 8));
        // The x is pulled left when needed, so the popover stays 8 px from the screen's right
        // edge.
        m_picker->setGeometry(QRect(QPoint(std::min(below.x(), screen->width() - size.width() - 8), below.y()), size));
        m_picker->setStyleSheet("GalleryCategoryViewController { border: 1px solid #44536a; }");
    } else {
        m_picker->setGeometry(screen->rect());
    }
    m_picker->show();
    m_picker->raise();
}

void CategoryPopover::close()
{
    if (m_picker) {
        m_picker->hide();
        // Deleted later, not now, because close is also called from inside the picker's own
        // selection call; deleting it there would destroy the caller mid-call.
        m_picker->deleteLater();
    }
    m_picker = nullptr;
}

void CategoryPopover::galleryCategoryViewControllerDidSelectCategory(GalleryCategoryViewController&,
                                                                     const GalleryCategory& category, int index)
{
    if (m_anchor) {
        m_anchor->setText(QString::fromStdString(category.label));
    }
    // The picker closes before onChosen runs, so the callback sees isOpen as false and can open a
    // new one.
    close();
    if (m_onChosen) {
        m_onChosen(index);
    }
}

} // namespace tamblin::gallery
