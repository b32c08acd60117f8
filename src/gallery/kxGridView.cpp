#include "gallery/kxGridView.h"

#include <QFrame>

namespace tamblin::gallery {

MyGridCell::MyGridCell(const QString& reuseIdentifier, QWidget* parent)
    : kxGridViewCell(reuseIdentifier, parent), m_label(new QLabel(this))
{
    auto* frame = new QFrame();
    frame->setObjectName("selection");
    frame->setStyleSheet("#selection { border: 4px solid rgb(0, 0, 255); border-radius: 4px; background: transparent; }");
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    setSelectedView(frame);
}

} // namespace tamblin::gallery
