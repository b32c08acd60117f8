#pragma once

#include "Engine/samplegen/Surfaces.h"

#include <QImage>

namespace tamblin::samplegen {

// A square picture of the textured mesh, turned by `yawDegrees` about the
// vertical and seen a little from above, lit from the upper left. Drawn in
// software so the build needs no GPU.
QImage renderIcon(const SurfaceMesh& mesh, const QImage& texture, float yawDegrees, int side);

} // namespace tamblin::samplegen
