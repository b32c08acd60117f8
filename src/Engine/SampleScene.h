#pragma once

#include <string>

namespace tamblin::engine {

// Copies a sample scene's files from the resource folder, where they are
// stored as "<name>_tex.msh", "<name>_tex.mtl", "<name>_tex_0.jpg", ..., into
// a project folder under the names a project has ("tex.msh", ...). False when
// the sample has no mesh or a copy fails.
bool StageSampleScene(const std::string& resourceFolder, const std::string& name, const std::string& folder);

} // namespace tamblin::engine
