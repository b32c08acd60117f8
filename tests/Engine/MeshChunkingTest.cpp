/*
 * Builds meshes from OBJ text with BuildFromText and checks how the faces are cut into chunks with
 * 16-bit indices. Each test writes OBJ and MTL text into a temporary folder through the fixtures
 * and builds a Mesh. It then compares the chunks with the faces it wrote, using fixturePosition to
 * know where every OBJ vertex lies. The cases cover the split point near the vertex limit, the
 * numbering of shared vertices, the order and material of chunks, and failures that must leave the
 * mesh empty.
 */
#include "Engine/MeshChunking.h"

#include "ObjFixtures.h"

#include <gtest/gtest.h>

namespace tamblin::engine {
namespace {

using tamblin::test::TempDir;
using test::fixturePosition;
using test::objWithFaces;
using test::singleMaterialMtl;
using test::trianglesOf;
using test::writeObj;

// Expands a 1-based OBJ face into the nine coordinates its corners get from objWithFaces, in the
// same layout trianglesOf returns, so drawn and expected triangles compare directly.
std::array<float, 9> triangleOf(const std::array<int, 3>& face)
{
    std::array<float, 9> t{};
    for (size_t corner = 0; corner < 3; ++corner) {
        // OBJ indices start at 1 and fixture positions at 0, so face index 4 reads
        // fixturePosition(3).
        const auto p = fixturePosition(size_t(face[corner] - 1));
        std::copy(p.begin(), p.end(), t.begin() + std::ptrdiff_t(corner * 3));
    }
    return t;
}

// Every chunk keeps the limits, and the chunks together draw exactly the
// file's triangles in the file's order.
void expectDrawsFaces(const Mesh& mesh, const std::vector<std::array<int, 3>>& faces)
{
    for (const MeshChunk& chunk : mesh.chunks) {
        // 65,535 is the largest vertex count whose every index, 0 to 65,534, fits the uint16_t
        // indices checked below.
        EXPECT_LE(chunk.vertexCount(), 65535u);
        // Each chunk vertex must have exactly one texture coordinate pair.
        EXPECT_EQ(chunk.texCount(), chunk.vertexCount());
        for (uint16_t index : chunk.indices)
            ASSERT_LT(index, chunk.vertexCount());
    }
    // Comparing positions in order checks that no face was lost or repeated at a chunk boundary
    // and that the chunks keep file order.
    const auto drawn = trianglesOf(mesh);
    ASSERT_EQ(drawn.size(), faces.size());
    for (size_t i = 0; i < faces.size(); ++i)
        ASSERT_EQ(drawn[i], triangleOf(faces[i])) << "face " << i;
}

TEST(MeshChunking, SeventyThousandVerticesSplitAtTheFirstFaceBoundaryPastTheLimit)
{
    // Strip: after n faces the chunk holds n + 2 vertices, so 65,531 faces give 65,533. The
    // expected counts fit a chunk that takes a face only while three more vertices still fit,
    // since 65,533 + 3 exceeds 65,535 while 65,532 + 3 does not. Separate: 21,845 × 3 = 65,535.
    const struct {
        const char* name;
        bool strip; // each face after the first brings one new vertex
        uint32_t firstChunkVertices;
        uint32_t firstChunkFaces;
    } cases[] = {
        // Vertex counts 3, 4, 5, ...: the chunk closes once it holds 65,533.
        {"strip", true, 65533, 65531},
        // Three new vertices per face: it reaches 65,535 before it closes.
        {"separate triangles", false, 65535, 21845},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Strip: 70,000 vertices give 69,998 faces. Separate: 70,002 vertices give 23,334 faces of
        // three fresh vertices each. Both are well past one chunk.
        const size_t vertexCount = c.strip ? 70000 : 70002;
        std::vector<std::array<int, 3>> faces;
        if (c.strip) {
            for (int i = 1; i + 2 <= int(vertexCount); ++i)
                faces.push_back({i, i + 1, i + 2});
        } else {
            for (int i = 1; i + 2 <= int(vertexCount); i += 3)
                faces.push_back({i, i + 1, i + 2});
        }
        TempDir dir;
        Mesh mesh;
        ASSERT_TRUE(BuildFromText(mesh, writeObj(dir, objWithFaces(vertexCount, faces), singleMaterialMtl())));
        EXPECT_TRUE(mesh.builtFromText);
        // The remainder fits one chunk: strip 69,998 − 65,531 = 4,467 faces, separate 23,334 −
        // 21,845 = 1,489 faces.
        ASSERT_EQ(mesh.chunks.size(), 2u);
        EXPECT_EQ(mesh.chunks[0].vertexCount(), c.firstChunkVertices);
        EXPECT_EQ(mesh.chunks[0].indexCount(), c.firstChunkFaces * 3);
        expectDrawsFaces(mesh, faces);
        // Texture coordinate k belongs to vertex k: the second chunk starts
        // with the first face it took.
        const size_t firstObjVertex = size_t(faces[c.firstChunkFaces][0] - 1);
        EXPECT_FLOAT_EQ(mesh.chunks[1].texcoords[0], float(firstObjVertex % 100) / 100.0f);
        EXPECT_TRUE(mesh.parse.positions.empty()); // parse arrays released
    }
}

TEST(MeshChunking, SharedVerticesAreNumberedInOrderOfFirstUse)
{
    TempDir dir;
    Mesh mesh;
    // OBJ vertices 3, 1, 2 and 4 get chunk numbers 0, 1, 2 and 3 as they are first met; the second
    // face reuses 2 and 1.
    const std::vector<std::array<int, 3>> faces = {{3, 1, 2}, {2, 1, 4}};
    ASSERT_TRUE(BuildFromText(mesh, writeObj(dir, objWithFaces(5, faces), singleMaterialMtl())));
    ASSERT_EQ(mesh.chunks.size(), 1u);
    const MeshChunk& chunk = mesh.chunks[0];
    EXPECT_EQ(chunk.indices, (decltype(chunk.indices){0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(chunk.vertexCount(), 4u); // vertex 5 is never used
    // The pairs follow chunk order: k = 2, 0, 1, 3 give u = 0.02, 0, 0.01, 0.03, each with v = 0.5
    // from objWithFaces.
    EXPECT_EQ(chunk.texcoords, (decltype(chunk.texcoords){0.02f, 0.5f, 0, 0.5f, 0.01f, 0.5f, 0.03f, 0.5f}));
    expectDrawsFaces(mesh, faces);
}

TEST(MeshChunking, GroupsMakeChunksInGroupListOrderWithTheirMaterial)
{
    TempDir dir;
    Mesh mesh;
    const std::string mtl = "newmtl A\nnewmtl B\n";
    // Group A is written first yet expected second, matching the parser's group list, which puts
    // each new group at the front.
    const std::string obj = "mtllib tex.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\n"
                            "usemtl A\nf 1 2 3\nusemtl B\nf 3 2 1\nusemtl Unused\n";
    ASSERT_TRUE(BuildFromText(mesh, writeObj(dir, obj, mtl)));
    ASSERT_EQ(mesh.chunks.size(), 2u); // a group without faces makes no chunk
    EXPECT_EQ(mesh.materialOf(mesh.chunks[0]).name, "B");
    EXPECT_EQ(mesh.materialOf(mesh.chunks[1]).name, "A");
    // The first chunk holds face 3 2 1, so its positions are vertices 3, 2 and 1 in that order.
    EXPECT_EQ(mesh.chunks[0].positions, (decltype(mesh.chunks[0].positions){0, 1, 0, 1, 0, 0, 0, 0, 0}));

    // The box spans every chunk: corners (0,0,0), (1,0,0) and (0,1,0) give min (0,0,0) and max
    // (1,1,0).
    const BoundingBox box = mesh.boundingBox();
    EXPECT_FALSE(box.empty);
    EXPECT_EQ(box.min, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(box.max, (std::array<float, 3>{1, 1, 0}));
}

TEST(MeshChunking, RefusesInvalidMeshes)
{
    // Three positions and a library line; each case adds its own texture coordinates and face. In
    // the last case the empty MTL is not written and the OBJ names no library, so material index 0
    // has no material to point to.
    const std::string threeVertices = "mtllib tex.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n";
    const struct {
        const char* name;
        std::string obj;
        std::string mtl;
        const char* failure;
    } cases[] = {
        {"index zero", threeVertices + "vt 0 0\nvt 0 0\nvt 0 0\nusemtl m0\nf 0 1 2\n", singleMaterialMtl(), kFaceIndexOutOfRange},
        {"index past the last vertex", threeVertices + "vt 0 0\nvt 0 0\nvt 0 0\nusemtl m0\nf 1 2 4\n", singleMaterialMtl(),
         kFaceIndexOutOfRange},
        {"relative index", threeVertices + "vt 0 0\nvt 0 0\nvt 0 0\nusemtl m0\nf -1 -2 -3\n", singleMaterialMtl(),
         kFaceIndexOutOfRange},
        {"index beyond 32 bits", threeVertices + "vt 0 0\nvt 0 0\nvt 0 0\nusemtl m0\nf 1 2 99999999999\n", singleMaterialMtl(),
         kFaceIndexOutOfRange},
        {"vertex without texture coordinate", threeVertices + "vt 0 0\nvt 0 0\nusemtl m0\nf 1 2 3\n", singleMaterialMtl(),
         kMissingTexcoord},
        {"no material at all", "v 0 0 0\nvt 0 0\nusemtl m0\nf 1 1 1\n", "", kMaterialIndexOutOfRange},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Mesh mesh;
        EXPECT_FALSE(BuildFromText(mesh, writeObj(dir, c.obj, c.mtl)));
        ASSERT_FALSE(mesh.failures.empty());
        // Only the last failure is compared, so earlier messages in the list do not affect the
        // case.
        EXPECT_EQ(mesh.failures.back(), c.failure);
        EXPECT_TRUE(mesh.chunks.empty());
        EXPECT_TRUE(mesh.materials.empty());
        EXPECT_FALSE(mesh.builtFromText);
    }
}

} // namespace
} // namespace tamblin::engine
