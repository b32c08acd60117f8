/*
 * Writes a textured mesh as a Wavefront OBJ, its material file and a JPEG texture. Positions come
 * first, then texture coordinates, then faces, and each face corner uses one index for both. The
 * first file that fails stops the write and puts its name in error.
 */
#include "ObjFiles.h"

#include <cstdio>
#include <fstream>

namespace tamblin::reconstruct {

bool writeObjFiles(const std::string& folder, const TexturedMesh& mesh, std::string* error)
{
    auto fail = [error](const std::string& message) {
        if (error != nullptr) {
            *error = message;
        }
        return false;
    };
    // The stream is checked only after close, so one test covers a failed open and any failed
    // write.
    std::ofstream obj(folder + "/tex.obj");
    obj << "mtllib tex.mtl\n";
    char line[96];
    for (const Eigen::Vector3f& v : mesh.vertices) {
        std::snprintf(line, sizeof line, "v %.6g %.6g %.6g\n", v.x(), v.y(), v.z());
        obj << line;
    }
    for (const Eigen::Vector2f& t : mesh.uvs) {
        std::snprintf(line, sizeof line, "vt %.6f %.6f\n", t.x(), t.y());
        obj << line;
    }
    obj << "g material_0\nusemtl material_0\n";
    for (const auto& face : mesh.faces) {
        // OBJ indices start at 1, so mesh index 0 is written as "1/1".
        std::snprintf(line, sizeof line, "f %u/%u %u/%u %u/%u\n", face[0] + 1, face[0] + 1, face[1] + 1, face[1] + 1, face[2] + 1,
                      face[2] + 1);
        obj << line;
    }
    obj.close();
    if (!obj) {
        return fail("cannot write " + folder + "/tex.obj");
    }
    std::ofstream mtl(folder + "/tex.mtl");
    mtl << "newmtl material_0\nKa 1 1 1\nKd 1 1 1\nKs 0 0 0\nmap_Kd tex_0.jpg\n";
    mtl.close();
    if (!mtl) {
        return fail("cannot write " + folder + "/tex.mtl");
    }
    if (!mesh.texture.save(QString::fromStdString(folder + "/tex_0.jpg"), "JPEG", 90)) {
        return fail("cannot write " + folder + "/tex_0.jpg");
    }
    return true;
}

} // namespace tamblin::reconstruct
