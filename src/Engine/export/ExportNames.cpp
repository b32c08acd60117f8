/*
 * Gives each material one export name. A material keeps its own name when it is non-empty, has
 * only bytes from '!' to '~' and is not yet taken; otherwise it gets "material_<index>", with "_"
 * appended until unused.
 */
#include "Engine/export/ExportNames.h"

#include <algorithm>
#include <set>

namespace tamblin::engine {

std::vector<std::string> ExportMaterialNames(const Mesh& mesh)
{
    std::vector<std::string> names;
    std::set<std::string> taken;
    const auto usable = [](const std::string& name) {
        return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 127; });
    };
    for (size_t m = 0; m < mesh.materials.size(); ++m) {
        std::string name = mesh.materials[m].name;
        // For example, if the materials are named "material_1" and "", the second becomes
        // "material_1", finds it taken, and ends as "material_1_".
        if (!usable(name) || taken.count(name) != 0)
            name = "material_" + std::to_string(m);
        // A fallback name can still collide with a material really called so.
        while (taken.count(name) != 0)
            name += "_";
        taken.insert(name);
        names.push_back(std::move(name));
    }
    return names;
}

} // namespace tamblin::engine
