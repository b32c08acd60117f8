#pragma once

#include <QPixmap>
#include <QString>

namespace tamblin::browser {

// An image of the application by its file name (".png" may be left off),
// from the resources drawn at build time. Null when there is none.
QPixmap browserImage(const QString& name);

} // namespace tamblin::browser
