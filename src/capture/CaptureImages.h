#pragma once

#include <QImage>
#include <QString>

namespace tamblin::capture {

// The pictures the capture screens load by name ("FocusPoint_x2",
// "iPadDelete", "Portrait_Retake", "redbutton.png" ...), drawn here rather
// than shipped as artwork. The ".png" suffix is optional. An unknown name
// gives a null image. Drawn once per name and kept.
QImage captureImage(const QString& name);

} // namespace tamblin::capture
