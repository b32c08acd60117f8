/*
 * Shows a screen modally. Without a host, the screen becomes its own window at the form-sheet size
 * and present returns null. With a host, a backdrop child of the host takes the screen as its
 * child, follows the host's size through an event filter and re-places the screen on each resize.
 * Dismissing through the backdrop deletes the backdrop and, as its child, the screen.
 */
#include "gallery/FormSheet.h"

#include "gallery/GalleryLook.h"

#include <QEvent>
#include <QPainter>

namespace tamblin::gallery {

FormSheet::FormSheet(QWidget* screen, QWidget* host) : QWidget(host), m_screen(screen)
{
    setObjectName("formSheet");
    screen->setParent(this);
    host->installEventFilter(this);
    setGeometry(host->rect());
    place();
}

FormSheet* FormSheet::present(QWidget* screen, QWidget* host)
{
    if (!host) {
        screen->resize(formSheetSize());
        screen->show();
        return nullptr;
    }
    auto* sheet = new FormSheet(screen, host);
    sheet->show();
    sheet->raise();
    screen->show();
    return sheet;
}

void FormSheet::dismiss(QWidget* screen)
{
    if (!screen) {
        return;
    }
    if (auto* sheet = dynamic_cast<FormSheet*>(screen->parentWidget())) {
        sheet->hide();
        sheet->deleteLater();
        return;
    }
    screen->hide();
    screen->deleteLater();
}

void FormSheet::place()
{
    if (!m_screen) {
        return;
    }
    if (!tabletLayout()) {
        m_screen->setGeometry(rect());
        return;
    }
    // On tablets the screen keeps the form-sheet size, clamped to the backdrop, and sits centred;
    // on phones it fills the backdrop.
    const QSize size = formSheetSize().boundedTo(this->size());
    m_screen->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
}

void FormSheet::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void FormSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, tabletLayout() ? 140 : 255));
}

bool FormSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tamblin::gallery
