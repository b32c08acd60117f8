/*
 * Writes oriented points as a binary PLY for a mesher, reads a PLY mesh back, and reshapes the
 * mesh in place by trimming and simplifying it. readMeshPly first turns the header into Element
 * and Property records, then ValueReader reads each value in header order, either as text words or
 * as raw bytes that readBinary decodes by the sizes typeSize gives. trimToSupport and decimate
 * both change a TriangleMesh in place and keep its face indices valid. Every failing step reports
 * through fail, which always returns false.
 */
#include "TriangleMesh.h"

#include <meshoptimizer.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace tamblin::reconstruct {

namespace {

// Fills error only when the caller passed one, and returns false so that "return fail(...)" both
// reports and ends the function.
bool fail(std::string* error, const std::string& message)
{
    if (error != nullptr) {
        *error = message;
    }
    return false;
}

// A return of 0 means the name is not a PLY scalar type, and every caller treats that as an error.
// For example, "ushort" gives 2, "float64" gives 8, and "list" gives 0.
int typeSize(const std::string& type)
{
    static const std::map<std::string, int> sizes{
        {"char", 1}, {"uchar", 1}, {"int8", 1},  {"uint8", 1},  {"short", 2}, {"ushort", 2},  {"int16", 2},  {"uint16", 2},
        {"int", 4},  {"uint", 4},  {"int32", 4}, {"uint32", 4}, {"float", 4}, {"float32", 4}, {"double", 8}, {"float64", 8}};
    const auto found = sizes.find(type);
    return found == sizes.end() ? 0 : found->second;
}

// The size picks how many bytes are copied and the name picks the signedness, so the bytes FF FF
// give -1 as "short" and 65535 as "ushort". memcpy avoids reading through a misaligned pointer.
double readBinary(const char* data, const std::string& type)
{
    switch (typeSize(type)) {
    case 1:
        return type == "char" || type == "int8" ? static_cast<double>(*reinterpret_cast<const std::int8_t*>(data))
                                                : static_cast<double>(*reinterpret_cast<const std::uint8_t*>(data));
    case 2: {
        std::uint16_t raw;
        std::memcpy(&raw, data, 2);
        return type == "short" || type == "int16" ? static_cast<double>(static_cast<std::int16_t>(raw)) : raw;
    }
    case 4: {
        if (type == "float" || type == "float32") {
            float value;
            std::memcpy(&value, data, 4);
            return value;
        }
        std::uint32_t raw;
        std::memcpy(&raw, data, 4);
        return type == "int" || type == "int32" ? static_cast<double>(static_cast<std::int32_t>(raw)) : raw;
    }
    // Only "double" and "float64" have size 8. Callers stop on size 0 before they get here.
    default: {
        double value;
        std::memcpy(&value, data, 8);
        return value;
    }
    }
}

// Describes one column of an element. For a list, the column is a length prefix of countType
// followed by that many values of type.
struct Property {
    std::string name;
    std::string type; // the item type for lists
    std::string countType; // empty unless a list
};

// One "element" header line, with its item count and its properties in file order. The data is
// read in exactly that order.
struct Element {
    std::string name;
    std::size_t count = 0;
    std::vector<Property> properties;
};

// Reads one value of the given type from a binary stream or from ASCII words.
class ValueReader {
public:
    // In ASCII mode the type is ignored and any number word is read as a double. In binary mode
    // exactly typeSize(type) bytes are consumed.
    ValueReader(std::istream& in, bool ascii) : m_in(in), m_ascii(ascii) { }
    bool read(const std::string& type, double& value)
    {
        if (m_ascii) {
            return static_cast<bool>(m_in >> value);
        }
        const int size = typeSize(type);
        char bytes[8];
        // An unknown type and a short read both give false, and the caller reports both as "ends
        // early".
        if (size == 0 || !m_in.read(bytes, size)) {
            return false;
        }
        value = readBinary(bytes, type);
        return true;
    }

private:
    std::istream& m_in;
    bool m_ascii;
};

} // namespace

// Each record is six floats and three uchars, 27 bytes, matching the header's property order. No
// padding is written between records.
bool writePointsPly(const std::string& path, const std::vector<OrientedPoint>& points, std::string* error)
{
    std::ofstream out(path, std::ios::binary);
    out << "ply\nformat binary_little_endian 1.0\nelement vertex " << points.size()
        << "\nproperty float x\nproperty float y\nproperty float z\nproperty float nx\nproperty float ny\nproperty float nz\n"
           "property uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n";
    // The mesher insists on colours; the texture comes from the photos, so grey will do.
    const unsigned char grey[3] = {128, 128, 128};
    for (const OrientedPoint& point : points) {
        const float values[6] = {static_cast<float>(point.position.x()), static_cast<float>(point.position.y()),
                                 static_cast<float>(point.position.z()), static_cast<float>(point.normal.x()),
                                 static_cast<float>(point.normal.y()),   static_cast<float>(point.normal.z())};
        out.write(reinterpret_cast<const char*>(values), sizeof values);
        out.write(reinterpret_cast<const char*>(grey), sizeof grey);
    }
    // close flushes the buffered records first, so a failed write or a file that never opened
    // shows in the stream state tested next.
    out.close();
    return out ? true : fail(error, "cannot write " + path);
}

// Appends to mesh without clearing it.
bool readMeshPly(const std::string& path, TriangleMesh& mesh, std::string* error)
{
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // An rfind at position 0 is a prefix test: "ply" must begin the first line.
    if (!std::getline(in, line) || line.rfind("ply", 0) != 0) {
        return fail(error, path + " is not a PLY file");
    }
    bool ascii = false;
    std::vector<Element> elements;
    while (std::getline(in, line)) {
        // Drops the carriage return of CRLF headers so that keywords and type names compare
        // exactly.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::istringstream words(line);
        std::string keyword;
        words >> keyword;
        // With no format line, ascii stays false and the body is read as binary.
        if (keyword == "format") {
            std::string format;
            words >> format;
            if (format != "ascii" && format != "binary_little_endian") {
                return fail(error, path + ": unsupported PLY format " + format);
            }
            ascii = format == "ascii";
        } else if (keyword == "element") {
            Element element;
            words >> element.name >> element.count;
            elements.push_back(element);
        } else if (keyword == "property" && !elements.empty()) {
            Property property;
            std::string type;
            words >> type;
            if (type == "list") {
                words >> property.countType >> property.type >> property.name;
            } else {
                property.type = type;
                words >> property.name;
            }
            // Both the item type and a list's length type must have known sizes, because binary
            // reading needs every width to stay aligned.
            if (typeSize(property.type) == 0 || (!property.countType.empty() && typeSize(property.countType) == 0)) {
                return fail(error, path + ": unknown PLY type in \"" + line + "\"");
            }
            elements.back().properties.push_back(property);
        } else if (keyword == "end_header") {
            break;
        }
    }
    ValueReader reader(in, ascii);
    for (const Element& element : elements) {
        // Every property of every item is read, even unused ones, because skipping one would shift
        // all the values after it.
        for (std::size_t item = 0; item < element.count; ++item) {
            Eigen::Vector3f position = Eigen::Vector3f::Zero();
            std::vector<std::uint32_t> corners;
            for (const Property& property : element.properties) {
                double value = 0;
                if (property.countType.empty()) {
                    if (!reader.read(property.type, value)) {
                        return fail(error, path + " ends early");
                    }
                    // Only scalar x, y and z land in the position. Normals, colours and any other
                    // scalars are read and dropped.
                    const int axis = property.name == "x" ? 0 : property.name == "y" ? 1 : property.name == "z" ? 2 : -1;
                    if (axis >= 0) {
                        position[axis] = static_cast<float>(value);
                    }
                    continue;
                }
                // The list length is read as a double and truncated to a count.
                double count = 0;
                if (!reader.read(property.countType, count)) {
                    return fail(error, path + " ends early");
                }
                for (long k = 0; k < static_cast<long>(count); ++k) {
                    if (!reader.read(property.type, value)) {
                        return fail(error, path + " ends early");
                    }
                    // Only vertex_indices and vertex_index lists give corners. Other lists are
                    // consumed and ignored.
                    if (property.name == "vertex_indices" || property.name == "vertex_index") {
                        corners.push_back(static_cast<std::uint32_t>(value));
                    }
                }
            }
            // Items of any other element are read only to move past them.
            if (element.name == "vertex") {
                mesh.vertices.push_back(position);
            } else if (element.name == "face") {
                // Fans a polygon from its first corner, so a quad a,b,c,d gives (a,b,c) and
                // (a,c,d). Fewer than three corners give no triangle.
                for (std::size_t k = 2; k < corners.size(); ++k) {
                    mesh.faces.push_back({corners[0], corners[k - 1], corners[k]});
                }
            }
        }
    }
    // Checked after all elements are read, so the face element may come before the vertex element.
    // On failure, the appended data stays in mesh.
    for (const auto& face : mesh.faces) {
        for (const std::uint32_t corner : face) {
            if (corner >= mesh.vertices.size()) {
                return fail(error, path + ": a face refers to a missing vertex");
            }
        }
    }
    return true;
}

// A face survives only if all three corners lie within reach of the nearest support point,
// boundary included. Surviving vertices are renumbered in order of first use. For example, with
// faces (0,1,2) and (2,3,4) and vertex 4 out of reach, only (0,1,2) stays, and vertices 3 and 4
// disappear.
void trimToSupport(TriangleMesh& mesh, const PointIndex& support, double reach)
{
    std::vector<char> near(mesh.vertices.size());
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
        near[v] = support.nearestDistance(mesh.vertices[v].cast<double>()) <= reach;
    }
    std::vector<std::array<std::uint32_t, 3>> kept;
    for (const auto& face : mesh.faces) {
        if (near[face[0]] && near[face[1]] && near[face[2]]) {
            kept.push_back(face);
        }
    }
    mesh.faces = std::move(kept);
    // UINT32_MAX marks a vertex that has not been given a new number yet.
    std::vector<std::uint32_t> renumber(mesh.vertices.size(), UINT32_MAX);
    std::vector<Eigen::Vector3f> used;
    for (auto& face : mesh.faces) {
        for (std::uint32_t& corner : face) {
            if (renumber[corner] == UINT32_MAX) {
                renumber[corner] = static_cast<std::uint32_t>(used.size());
                used.push_back(mesh.vertices[corner]);
            }
            corner = renumber[corner];
        }
    }
    mesh.vertices = std::move(used);
}

// A mesh already within budget, including an empty one, is left untouched.
void decimate(TriangleMesh& mesh, std::size_t maxFaces)
{
    if (mesh.faces.size() <= maxFaces) {
        return;
    }
    std::vector<unsigned int> indices(mesh.faces.size() * 3);
    // Copies the faces as one flat index list, three per face, which is the form meshopt_simplify
    // takes. The target passed is maxFaces * 3 indices.
    std::memcpy(indices.data(), mesh.faces.data(), indices.size() * sizeof(unsigned int));
    std::vector<unsigned int> simplified(indices.size());
    // An error bound of 1 (the mesh's whole extent) lets the face count alone decide.
    const std::size_t count = meshopt_simplify(simplified.data(), indices.data(), indices.size(), mesh.vertices[0].data(),
                                               mesh.vertices.size(), sizeof(Eigen::Vector3f), maxFaces * 3, 1.0f, 0, nullptr);
    // The simplifier reports how many indices it wrote. That count is a multiple of three, so
    // count / 3 is the new number of faces.
    simplified.resize(count);
    mesh.faces.resize(count / 3);
    std::memcpy(mesh.faces.data(), simplified.data(), count * sizeof(unsigned int));
    // Vertices no longer used stay; the writer only emits used ones.
}

} // namespace tamblin::reconstruct
