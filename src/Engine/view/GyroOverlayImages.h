#pragma once

#include <QImage>
#include <QString>

namespace tamblin::engine {

// The 256x64 picture shown when gyro mode is switched: the named file from
// the resource folder when it is there, else one drawn here with the same
// message, so the viewer never depends on the file to work.
QImage gyroOverlayImage(const QString& resourceFile, bool gyroOn);

inline constexpr const char* kGyroOnImage = "viewer_overlay_gyro_on.png";
inline constexpr const char* kGyroOffImage = "viewer_overlay_gyro_off.png";

} // namespace tamblin::engine
