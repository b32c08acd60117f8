/*
 * Writes a mesh as OBJ and MTL text and zips them with the texture JPEGs, all in memory. Both
 * texts take material names from ExportMaterialNames, so each usemtl matches a newmtl. textureName
 * gives a material's map_Kd line and the archive entry the same file name. libarchive streams each
 * entry into the caller's string through appendToString.
 */
#include "Engine/export/ObjZipEncoder.h"

#include "Engine/export/ExportNames.h"

#include <archive.h>
#include <archive_entry.h>

#include <charconv>
#include <ctime>
#include <memory>

namespace tamblin::engine {
namespace {

// The shortest text that reads back to the same float.
void appendFloat(std::string& text, float value)
{
    // With no precision given, to_chars writes the shortest text that parses back to the same
    // float, so 0.1f becomes "0.1".
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof(digits), value);
    text.push_back(' ');
    text.append(digits, result.ptr);
}

void appendFloats(std::string& text, const char* keyword, const float* values, size_t count)
{
    text += keyword;
    for (size_t i = 0; i < count; ++i)
        appendFloat(text, values[i]);
    text.push_back('\n');
}

std::string textureName(int image) { return "tex_" + std::to_string(image) + ".jpg"; }

// libarchive's write callback: the client data is the string opened in EncodeObjZip, and answering
// the full size tells libarchive every byte was taken.
la_ssize_t appendToString(struct archive*, void* target, const void* data, size_t size)
{
    static_cast<std::string*>(target)->append(static_cast<const char*>(data), size);
    return la_ssize_t(size);
}

// A zip entry needs its size set before the header is written. Answers false when the header fails
// or the data write comes up short.
bool addEntry(struct archive* zip, const std::string& name, const std::string& content)
{
    const std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
    archive_entry_set_pathname(entry.get(), name.c_str());
    archive_entry_set_filetype(entry.get(), AE_IFREG);
    archive_entry_set_perm(entry.get(), 0644);
    archive_entry_set_size(entry.get(), la_int64_t(content.size()));
    archive_entry_set_mtime(entry.get(), std::time(nullptr), 0);
    return archive_write_header(zip, entry.get()) == ARCHIVE_OK
        && archive_write_data(zip, content.data(), content.size()) == la_ssize_t(content.size());
}

} // namespace

std::string ObjText(const Mesh& mesh, const ExportProgress& progress)
{
    const std::vector<std::string> names = ExportMaterialNames(mesh);
    std::string text = "# tamblin scene: " + std::to_string(mesh.triangleCount()) + " triangles\nmtllib tex.mtl\n";
    // OBJ numbers vertices from 1 across the whole file, so each chunk's indices are offset by the
    // vertices before it: after a first chunk of 4 vertices, index 0 of the second chunk is
    // written as 5.
    size_t firstVertex = 1;
    for (size_t c = 0; c < mesh.chunks.size(); ++c) {
        const MeshChunk& chunk = mesh.chunks[c];
        for (size_t v = 0; v < chunk.vertexCount(); ++v)
            appendFloats(text, "v", &chunk.positions[v * 3], 3);
        // Our reader pairs texture coordinate k with vertex k, so every
        // vertex gets one, even from a chunk that has none.
        static const float kNoTexcoord[2] = {0, 0};
        for (size_t v = 0; v < chunk.vertexCount(); ++v)
            appendFloats(text, "vt", chunk.texCount() == chunk.vertexCount() ? &chunk.texcoords[v * 2] : kNoTexcoord, 2);
        if (chunk.materialIndex < names.size())
            text += "usemtl " + names[chunk.materialIndex] + "\n";
        // A trailing one or two indices make no triangle and are dropped.
        for (size_t i = 0; i + 2 < chunk.indices.size(); i += 3) {
            text += 'f';
            for (size_t corner = 0; corner < 3; ++corner) {
                const std::string number = std::to_string(firstVertex + chunk.indices[i + corner]);
                // One number serves both lists, because positions and texture coordinates were
                // written in the same order.
                text += ' ' + number + '/' + number;
            }
            text += '\n';
        }
        firstVertex += chunk.vertexCount();
        reportProgress(progress, "encoding", c + 1, mesh.chunks.size());
    }
    return text;
}

std::string MtlText(const Mesh& mesh, const SceneTextures& textures)
{
    const std::vector<std::string> names = ExportMaterialNames(mesh);
    std::string text;
    for (size_t m = 0; m < mesh.materials.size(); ++m) {
        const Material& material = mesh.materials[m];
        text += "newmtl " + names[m] + "\n";
        appendFloats(text, "Ka", material.ambient.data(), 3);
        appendFloats(text, "Kd", material.diffuse.data(), 3);
        appendFloats(text, "Ks", material.specular.data(), 3);
        appendFloats(text, "Ns", &material.shininess, 1);
        if (textures.imageOfMaterial[m] >= 0)
            text += "map_Kd " + textureName(textures.imageOfMaterial[m]) + "\n";
    }
    return text;
}

bool EncodeObjZip(const Mesh& mesh, const SceneTextures& textures, std::string& bytes, const ExportProgress& progress,
                  std::string* error)
{
    // The archive writes straight into bytes, so bytes starts empty and is emptied again on
    // failure, leaving no partial archive.
    bytes.clear();
    const std::unique_ptr<struct archive, decltype(&archive_write_free)> zip(archive_write_new(), archive_write_free);
    bool done = zip && archive_write_set_format_zip(zip.get()) == ARCHIVE_OK
        && archive_write_open(zip.get(), &bytes, nullptr, appendToString, nullptr) == ARCHIVE_OK
        && addEntry(zip.get(), "tex.obj", ObjText(mesh, progress)) && addEntry(zip.get(), "tex.mtl", MtlText(mesh, textures));
    for (size_t i = 0; done && i < textures.images.size(); ++i)
        done = addEntry(zip.get(), textureName(int(i)), textures.images[i].jpeg);
    // Closing writes the zip's final directory; bytes holds a complete archive only once this
    // succeeds.
    done = done && archive_write_close(zip.get()) == ARCHIVE_OK;
    if (!done) {
        // A null zip means archive_write_new failed. When libarchive gives no message, the reason
        // falls back to "out of memory".
        const char* reason = zip ? archive_error_string(zip.get()) : nullptr;
        if (error)
            *error = std::string("cannot make the zip archive: ") + (reason ? reason : "out of memory");
        bytes.clear();
    }
    return done;
}

} // namespace tamblin::engine
