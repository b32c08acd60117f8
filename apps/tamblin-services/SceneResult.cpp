/*
 * Builds what a processed scene yields: a gzip tar of the mesh files, and a UTF-16 XML package
 * listing the shots and pointing at that archive by its object key. cubeMeshFiles generates a cube
 * mesh, its material and a checkered texture atlas, which makeSceneResult packs like any other
 * MeshFiles.
 */
#include "SceneResult.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QString>

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

namespace tamblin::services {

namespace {

// A cube of side 1, each face mapped to its own cell of a 3x2 texture atlas.
std::string cubeObj()
{
    std::string obj = "# stand-in mesh made by the local photo-scene service\nmtllib tex.mtl\n";
    const char* vertices[] = {"-0.5 -0.5 -0.5", "0.5 -0.5 -0.5", "0.5 0.5 -0.5", "-0.5 0.5 -0.5",
                              "-0.5 -0.5 0.5",  "0.5 -0.5 0.5",  "0.5 0.5 0.5",  "-0.5 0.5 0.5"};
    for (const char* vertex : vertices) {
        obj += std::string("v ") + vertex + "\n";
    }
    // Texture coordinates go cell by cell, four corners each: cell 4 lies in column 1, row 1, so
    // its corners span u 1/3 to 2/3 and v 0.5 to 1.
    for (int cell = 0; cell < 6; ++cell) {
        const int column = cell % 3;
        const int row = cell / 3;
        const double u0 = column / 3.0;
        const double v0 = row / 2.0;
        const double u1 = u0 + 1.0 / 3.0;
        const double v1 = v0 + 0.5;
        obj += "vt " + std::to_string(u0) + " " + std::to_string(v0) + "\n";
        obj += "vt " + std::to_string(u1) + " " + std::to_string(v0) + "\n";
        obj += "vt " + std::to_string(u1) + " " + std::to_string(v1) + "\n";
        obj += "vt " + std::to_string(u0) + " " + std::to_string(v1) + "\n";
    }
    // Each row lists a face's four vertices by their 1-based OBJ numbers.
    const int faces[6][4] = {{1, 2, 3, 4}, {6, 5, 8, 7}, {5, 1, 4, 8}, {2, 6, 7, 3}, {4, 3, 7, 8}, {5, 6, 2, 1}};
    obj += "g cube\nusemtl material_0\n";
    for (int face = 0; face < 6; ++face) {
        // Each quad becomes two triangles sharing its first and third corners, so six faces give
        // the 12 faces cubeMeshFiles reports; face 2 uses texture coordinates 9 to 12.
        const int t = face * 4 + 1;
        const int* v = faces[face];
        obj += "f " + std::to_string(v[0]) + "/" + std::to_string(t) + " " + std::to_string(v[1]) + "/" + std::to_string(t + 1)
            + " " + std::to_string(v[2]) + "/" + std::to_string(t + 2) + "\n";
        obj += "f " + std::to_string(v[0]) + "/" + std::to_string(t) + " " + std::to_string(v[2]) + "/" + std::to_string(t + 2)
            + " " + std::to_string(v[3]) + "/" + std::to_string(t + 3) + "\n";
    }
    return obj;
}

std::string cubeMtl() { return "newmtl material_0\nKa 1 1 1\nKd 1 1 1\nmap_Kd tex_0.jpg\n"; }

std::string atlasJpeg()
{
    // 768 by 512 pixels gives six 256-pixel cells in three columns and two rows, matching the
    // coordinates in cubeObj.
    QImage atlas(768, 512, QImage::Format_RGB32);
    QPainter painter(&atlas);
    const QColor colours[] = {QColor(200, 60, 50),  QColor(60, 160, 80),  QColor(50, 90, 200),
                              QColor(220, 180, 40), QColor(150, 70, 170), QColor(40, 170, 180)};
    for (int cell = 0; cell < 6; ++cell) {
        const QRect area((cell % 3) * 256, (cell / 3) * 256, 256, 256);
        painter.fillRect(area, colours[cell]);
        // Each cell gets a 4 by 4 checkerboard of 64-pixel squares: the even values of square put
        // darker squares at x 0 and 128 in rows 0 and 2, and at x 64 and 192 in rows 1 and 3.
        for (int square = 0; square < 16; square += 2) {
            painter.fillRect(area.x() + (square % 4) * 64 + (square / 4 % 2) * 64, area.y() + (square / 4) * 64, 64, 64,
                             colours[cell].darker(160));
        }
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    atlas.save(&buffer, "JPEG", 85);
    return bytes.toStdString();
}

std::string tarGz(const std::vector<std::pair<std::string, std::string>>& files)
{
    // Room for the contents stored uncompressed with their headers: the
    // archive never outgrows that.
    std::size_t room = 64 << 10;
    for (const auto& file : files) {
        room += file.second.size() + file.second.size() / 64 + 4096; // gzip grows incompressible data a little
    }
    // archive_write_open_memory writes into this fixed block and fails rather than grows. One
    // 1,000,000-byte file gives 65,536 + 1,000,000 + 15,625 + 4,096 = 1,085,257 bytes of room.
    std::string out(room, '\0');
    size_t used = 0;
    archive* writer = archive_write_new();
    archive_write_add_filter_gzip(writer);
    archive_write_set_format_pax_restricted(writer);
    bool written = archive_write_open_memory(writer, out.data(), out.size(), &used) == ARCHIVE_OK;
    for (const auto& [name, content] : files) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(content.size()));
        // Once one step fails, the && chain skips writing later entries, though each entry is
        // still freed.
        written = written && archive_write_header(writer, entry) == ARCHIVE_OK
            && archive_write_data(writer, content.data(), content.size()) == static_cast<la_ssize_t>(content.size());
        archive_entry_free(entry);
    }
    // Closing flushes the gzip stream, so its result counts too; it runs even after an earlier
    // failure.
    written = archive_write_close(writer) == ARCHIVE_OK && written;
    archive_write_free(writer);
    if (!written) {
        return {}; // a cut archive would be worse than none
    }
    // The buffer is cut down to the bytes written.
    out.resize(used);
    return out;
}

std::string xmlEscape(const std::string& text)
{
    std::string escaped;
    // Every value lands in a double-quoted attribute, so &, ", < and > are replaced and other
    // characters, apostrophes included, pass through.
    for (const char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

} // namespace

std::string toUtf16LittleEndian(const std::string& text)
{
    // Text is read as UTF-8 and each UTF-16 unit is written low byte first: "A" gives 0x41 0x00,
    // and a character outside the Basic Multilingual Plane gives two units, four bytes.
    const std::u16string wide = QString::fromStdString(text).toStdU16String();
    std::string bytes;
    bytes.reserve(wide.size() * 2);
    for (const char16_t unit : wide) {
        bytes += static_cast<char>(unit & 0xff);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

MeshFiles cubeMeshFiles()
{
    return MeshFiles{cubeObj(), cubeMtl(), atlasJpeg(), 12,
                     "stand-in textured cube made by the local service, not a reconstruction"};
}

SceneResult makeSceneResult(const std::string& sceneId, const std::vector<ResultShot>& shots, const MeshFiles& mesh)
{
    SceneResult result;
    // For scene "s1" this gives "RESULTS/s1/XREF/s1".
    result.meshUrl = "RESULTS/" + sceneId + "/XREF/" + sceneId;
    result.faceCount = mesh.faceCount;
    // If the archive could not be made, meshArchive is empty and the package is still built.
    result.meshArchive = tarGz({{"tex.obj", mesh.obj}, {"tex.mtl", mesh.mtl}, {"tex_0.jpg", mesh.jpeg}});

    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<TKML id=\"" + xmlEscape(sceneId) + "\" version=\"2.0\">\n";
    xml += "  <METADATA name=\"mesh\" value=\"" + xmlEscape(mesh.note) + "\"/>\n";
    for (const ResultShot& shot : shots) {
        xml += "  <SHOT><IPLN hash=\"" + xmlEscape(shot.name) + "\"/>";
        // A shot without a camera centre carries only its IPLN name.
        if (!shot.cameraCentre.empty()) {
            xml += "<CAMERA centre=\"" + xmlEscape(shot.cameraCentre) + "\"/>";
        }
        xml += "</SHOT>\n";
    }
    xml += "  <XREF t=\"mesh\" url=\"" + xmlEscape(result.meshUrl) + "\"/>\n</TKML>\n";
    result.package = toUtf16LittleEndian(xml);
    return result;
}

} // namespace tamblin::services
