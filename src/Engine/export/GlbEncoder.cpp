/*
 * Builds a glTF model in memory and writes it as binary GLB into a string. GlbBuilder keeps one
 * buffer that images, positions, texture coordinates and indices are appended to, each as its own
 * view with accessors over it. EncodeGlb adds images before materials, because a material's
 * texture index is its image index. It adds materials before chunks, because a chunk links only a
 * material index that already exists. One mesh, one node and one scene then hold everything, and
 * failures come back through `error`.
 */
#include "Engine/export/GlbEncoder.h"

#include "Engine/export/ExportNames.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <sstream>

namespace tamblin::engine {
namespace {

// An empty object under this key marks a material as unlit, so readers that support it show the
// colour or texture without lighting.
constexpr const char* kUnlit = "KHR_materials_unlit";

class GlbBuilder {
public:
    // The single buffer made here is buffer 0, the one every view points at.
    GlbBuilder() { m_model.buffers.emplace_back(); }

    tinygltf::Model& model() { return m_model; }

    // Appends bytes to the one buffer as a view of their own; views start on
    // 4-byte boundaries so that float accessors stay aligned.
    int addView(const void* data, size_t size, int target)
    {
        std::vector<unsigned char>& buffer = m_model.buffers[0].data;
        // Pads with zeros to a multiple of four; for example, a buffer of 10 bytes grows to 12
        // before the new view begins.
        buffer.resize((buffer.size() + 3) & ~size_t(3), 0);
        tinygltf::BufferView view;
        view.buffer = 0;
        view.byteOffset = buffer.size();
        view.byteLength = size;
        view.target = target;
        const auto* bytes = static_cast<const unsigned char*>(data);
        buffer.insert(buffer.end(), bytes, bytes + size);
        m_model.bufferViews.push_back(view);
        // The view's index, which accessors and images refer to.
        return int(m_model.bufferViews.size() - 1);
    }

    int addAccessor(int view, int componentType, int type, size_t count, std::vector<double> min = {},
                    std::vector<double> max = {})
    {
        tinygltf::Accessor accessor;
        accessor.bufferView = view;
        accessor.componentType = componentType;
        accessor.type = type;
        accessor.count = count;
        accessor.minValues = std::move(min);
        accessor.maxValues = std::move(max);
        m_model.accessors.push_back(std::move(accessor));
        return int(m_model.accessors.size() - 1);
    }

    // One linear sampler serves every texture, and texture i is made from image i. The view has no
    // vertex or index target because it holds JPEG bytes.
    void addImages(const SceneTextures& textures)
    {
        tinygltf::Sampler sampler;
        sampler.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
        sampler.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
        m_model.samplers.push_back(sampler);
        for (size_t i = 0; i < textures.images.size(); ++i) {
            const std::string& jpeg = textures.images[i].jpeg;
            tinygltf::Image image;
            image.name = "tex_" + std::to_string(i);
            image.mimeType = "image/jpeg";
            image.bufferView = addView(jpeg.data(), jpeg.size(), 0);
            m_model.images.push_back(std::move(image));
            tinygltf::Texture texture;
            texture.source = int(i);
            texture.sampler = 0;
            m_model.textures.push_back(texture);
        }
    }

    void addMaterials(const Mesh& mesh, const SceneTextures& textures)
    {
        // imageOfMaterial needs an entry for each material; its value, when 0 or more, is used
        // directly as a texture index, which works because addImages numbered textures like
        // images.
        const std::vector<std::string> names = ExportMaterialNames(mesh);
        for (size_t m = 0; m < mesh.materials.size(); ++m) {
            const Material& source = mesh.materials[m];
            tinygltf::Material material;
            material.name = names[m];
            const int image = textures.imageOfMaterial[m];
            // The viewer shows a texture as it is; the diffuse colour only
            // stands in for a missing one.
            if (image >= 0) {
                material.pbrMetallicRoughness.baseColorTexture.index = image;
                material.pbrMetallicRoughness.baseColorFactor = {1, 1, 1, 1};
            } else {
                material.pbrMetallicRoughness.baseColorFactor.assign(source.diffuse.begin(), source.diffuse.end());
            }
            // For readers without the unlit extension, these make the surface non-metallic and
            // fully rough.
            material.pbrMetallicRoughness.metallicFactor = 0;
            material.pbrMetallicRoughness.roughnessFactor = 1;
            material.doubleSided = true;
            material.extensions[kUnlit] = tinygltf::Value(tinygltf::Value::Object());
            m_model.materials.push_back(std::move(material));
        }
        // The extension is declared only when at least one material uses it.
        if (!m_model.materials.empty())
            m_model.extensionsUsed.push_back(kUnlit);
    }

    void addChunk(const MeshChunk& chunk, tinygltf::Mesh& mesh)
    {
        std::vector<float> positions(chunk.positions.size());
        // Each bound starts at the far opposite extreme, so the first vertex replaces it; glTF
        // requires min and max on a POSITION accessor.
        std::vector<double> min(3, std::numeric_limits<double>::max());
        std::vector<double> max(3, std::numeric_limits<double>::lowest());
        for (size_t v = 0; v + 2 < chunk.positions.size(); v += 3) {
            // Maps (x, y, z) to (x, z, -y), so the source's z axis becomes glTF's up axis y; for
            // example, (1, 2, 3) becomes (1, 3, -2).
            const std::array<float, 3> yUp{chunk.positions[v], chunk.positions[v + 2], -chunk.positions[v + 1]};
            for (size_t axis = 0; axis < 3; ++axis) {
                positions[v + axis] = yUp[axis];
                min[axis] = std::min(min[axis], double(yUp[axis]));
                max[axis] = std::max(max[axis], double(yUp[axis]));
            }
        }
        tinygltf::Primitive primitive;
        primitive.mode = TINYGLTF_MODE_TRIANGLES;
        const int positionView = addView(positions.data(), positions.size() * sizeof(float), TINYGLTF_TARGET_ARRAY_BUFFER);
        primitive.attributes["POSITION"] = addAccessor(positionView, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3,
                                                       chunk.vertexCount(), std::move(min), std::move(max));
        // Texture coordinates are written only when there is one per vertex; otherwise the
        // primitive has no TEXCOORD_0.
        if (chunk.texCount() == chunk.vertexCount()) {
            const int view
                = addView(chunk.texcoords.data(), chunk.texcoords.size() * sizeof(float), TINYGLTF_TARGET_ARRAY_BUFFER);
            primitive.attributes["TEXCOORD_0"]
                = addAccessor(view, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, chunk.texCount());
        }
        // Indices are 16-bit unsigned, so a chunk's triangles can reach vertices 0 to 65535 only.
        const int indexView
            = addView(chunk.indices.data(), chunk.indices.size() * sizeof(uint16_t), TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
        primitive.indices
            = addAccessor(indexView, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_SCALAR, chunk.indexCount());
        // An out-of-range material index leaves the primitive without a material, and readers then
        // use their default one.
        if (chunk.materialIndex < m_model.materials.size())
            primitive.material = int(chunk.materialIndex);
        mesh.primitives.push_back(std::move(primitive));
    }

private:
    tinygltf::Model m_model;
};

} // namespace

bool EncodeGlb(const Mesh& mesh, const SceneTextures& textures, const std::string& sceneName, std::string& bytes,
               const ExportProgress& progress, std::string* error)
{
    // Cleared first so that every failure leaves `bytes` empty.
    bytes.clear();
    GlbBuilder builder;
    tinygltf::Model& model = builder.model();
    model.asset.version = "2.0";
    model.asset.generator = "tamblin";
    builder.addImages(textures);
    builder.addMaterials(mesh, textures);

    tinygltf::Mesh gltfMesh;
    gltfMesh.name = sceneName;
    for (size_t c = 0; c < mesh.chunks.size(); ++c) {
        // An accessor cannot be empty; a chunk without triangles draws nothing anyway.
        if (!mesh.chunks[c].indices.empty() && mesh.chunks[c].vertexCount() > 0)
            builder.addChunk(mesh.chunks[c], gltfMesh);
        // Progress counts every chunk, including the ones skipped as empty.
        reportProgress(progress, "encoding", c + 1, mesh.chunks.size());
    }
    if (gltfMesh.primitives.empty()) {
        if (error)
            *error = "the mesh has no triangles";
        return false;
    }
    model.meshes.push_back(std::move(gltfMesh));
    tinygltf::Node node;
    // Node 0 shows mesh 0, and scene 0, the default, holds node 0.
    node.mesh = 0;
    node.name = sceneName;
    model.nodes.push_back(std::move(node));
    tinygltf::Scene scene;
    scene.nodes.push_back(0);
    model.scenes.push_back(std::move(scene));
    model.defaultScene = 0;

    std::ostringstream out;
    // An exception from the writer becomes a false answer carrying its message.
    try {
        tinygltf::TinyGLTF writer;
        // No pretty printing, and binary output: the stream receives a GLB file rather than JSON
        // text.
        if (!writer.WriteGltfSceneToStream(&model, out, false, true)) {
            if (error)
                *error = "the glTF writer refused the model";
            return false;
        }
    } catch (const std::exception& failure) {
        if (error)
            *error = std::string("the glTF writer failed: ") + failure.what();
        return false;
    }
    bytes = std::move(out).str();
    return true;
}

} // namespace tamblin::engine
