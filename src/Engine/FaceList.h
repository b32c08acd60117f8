#pragma once

#include "Engine/BlockList.h"

#include <array>
#include <cstdint>

namespace tamblin::engine {

using Face = std::array<int32_t, 3>;

// The faces of one group, in blocks of 4,096 (48 KB) that chunk building
// releases one by one.
using FaceList = BlockList<Face, 12>;

} // namespace tamblin::engine
