#pragma once

#include "synth/SyntheticScene.h"

#include <vector>

namespace tamblin::synth {

// A small building on open ground, for reconstruction: an L of two blocks
// with a tower at one corner, a low annex at the back and a crate turned
// off the axes in front, on a ground that reaches 6 units from it. Nothing
// about it repeats under a turn or a mirror, so every view of an orbit is
// a different picture. A sun lights it: each face has its own brightness
// (a face's light is the same all over it, so the colour a photo records
// does not depend on where the photo is taken from). The building stands on
// the room scene's floor level around SyntheticScene::kObjectCentre.
std::vector<Surface> objectSceneSurfaces();

} // namespace tamblin::synth
