#include "gallery/kxGridView.h"

#include <QFrame>

namespace tamblin::gallery {

MyGridCell::MyGridCell(const QString& reuseIdentifier, QWidget* parent)
    : kxGridViewCell(reuseIdentifier, parent), m_label(new QLabel(this))
{
    auto* frame = new QFrame();
    frame->setObjectName("selection");
    // The program's one selection blue (checked buttons, selected rows).
    frame->setStyleSheet("#selection { border: 4px solid #2362c0; border-radius: 4px; background: transparent; }");
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);
    setSelectedView(frame);
}

} // namespace tamblin::gallery
