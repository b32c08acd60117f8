/*
 * Tests the binary mesh format: EncodeBinary and DecodeBinary in memory, and WriteBinary and
 * ReadBinary on disk. A one-triangle mesh gives a file whose byte offsets are worked out below.
 * The tests overwrite or cut bytes at those offsets to check that every corrupt, truncated or
 * lying file is refused, leaving an empty mesh and one failure message. They also check that the
 * writer refuses what the reader would refuse, and that a good file reads back the materials and
 * chunks that were written.
 */
#include "Engine/MeshBinary.h"
#include "Engine/MeshChunking.h"

#include "ObjFixtures.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tamblin::engine {
namespace {

using tamblin::test::readFile;
using tamblin::test::TempDir;
using tamblin::test::writeFile;

// One material "skin" with a texture, one chunk of one triangle.
Mesh smallMesh()
{
    Mesh mesh;
    Material material;
    material.name = "skin";
    material.texturePath = "/p/tex_0.jpg";
    material.diffuse = {0.1f, 0.2f, 0.3f, 0.4f};
    material.emission = {1, 2, 3, 4};
    material.shininess = 7;
    mesh.materials.push_back(material);
    MeshChunk chunk;
    // Three vertices of three floats each and three texture pairs, so the one triangle's indices
    // 0, 1 and 2 all stay in range.
    chunk.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    chunk.texcoords = {0, 0, 1, 0, 0, 1};
    chunk.indices = {0, 1, 2};
    mesh.chunks.push_back(chunk);
    return mesh;
}

// Byte offsets of smallMesh's file.
constexpr size_t kMaterialCount = 4;
// The four magic bytes sit at 0 and the material count at 4; each later constant is the one before
// plus the size of the field between them.
constexpr size_t kNameLength = 8;
constexpr size_t kName = kNameLength + 4;
constexpr size_t kPathLength = kName + 5; // "skin" and its zero
constexpr size_t kFloats = kPathLength + 4 + 13; // "/p/tex_0.jpg" and its zero
// Seventeen four-byte floats of the material lie between the path and the chunk count, which puts
// the chunk count at 34 + 68 = 102.
constexpr size_t kChunkCount = kFloats + 17 * 4;
constexpr size_t kIndexCount = kChunkCount + 4;
constexpr size_t kIndices = kIndexCount + 4;
// Indices take two bytes each, so three of them run from 110 to 116, where the vertex count
// begins.
constexpr size_t kVertexCount = kIndices + 3 * 2;
constexpr size_t kTexCount = kVertexCount + 4 + 9 * 4;
constexpr size_t kMaterialIndex = kTexCount + 4 + 6 * 4;
// Nine position floats follow the vertex count at 116 and six texture floats follow the count at
// 156, so the material index sits at 184 and the whole file is 188 bytes.
constexpr size_t kFileSize = kMaterialIndex + 4;

// Takes the mesh by value because encoding renumbers the material indices in the mesh it is given.
std::string encoded(Mesh mesh)
{
    std::string bytes;
    EXPECT_TRUE(EncodeBinary(mesh, bytes));
    return bytes;
}

// Overwrites four bytes at the offset in host byte order, without changing the string's length.
void putU32(std::string& bytes, size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

TEST(MeshBinary, LayoutIsLittleEndianWithTheMagicFirst)
{
    const std::string bytes = encoded(smallMesh());
    ASSERT_EQ(bytes.size(), kFileSize);
    // The name sits at offset 12 with its zero, and the indices 0, 1 and 2 are each stored low
    // byte first.
    EXPECT_EQ(bytes.substr(0, 4), "HSEM");
    EXPECT_EQ(bytes.substr(kName, 5), std::string("skin\0", 5));
    EXPECT_EQ(bytes.substr(kIndices, 6), std::string("\0\0\1\0\2\0", 6));
}

TEST(MeshBinary, RoundTripKeepsMaterialsAndChunksInOrder)
{
    TempDir dir;
    const std::string mtl = "newmtl A\nKd 1 0 0\nmap_Kd a.jpg\nnewmtl B\nKs 0.5 0.5 0.5\nNs 20\nnewmtl\n";
    const std::string obj = "mtllib tex.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 1\nvt 0 0\nvt 1 0\nvt 0 1\nvt 1 1\n"
                            "usemtl A\nf 1 2 3\nf 2 3 4\nusemtl B\nf 4 3 2\n";
    Mesh text;
    // The unnamed third material is not read well; make it good by naming it.
    ASSERT_TRUE(BuildFromText(text, test::writeObj(dir, obj, mtl + "newmtl C\n")));
    text.materials[0].textureId = 42;
    ASSERT_TRUE(WriteBinary(text, dir.file("tex.msh")));

    Mesh binary;
    // Set so that the read must be seen to clear it.
    binary.builtFromText = true;
    ASSERT_TRUE(ReadBinary(binary, dir.file("tex.msh")));
    EXPECT_FALSE(binary.builtFromText);
    ASSERT_EQ(binary.materials.size(), text.materials.size());
    for (size_t i = 0; i < text.materials.size(); ++i) {
        Material expected = text.materials[i];
        expected.textureId = -1; // never stored
        EXPECT_EQ(binary.materials[i], expected) << "material " << i;
    }
    EXPECT_EQ(binary.chunks, text.chunks);
    // The first chunk read back must use material B, found through the material index stored with
    // the chunk.
    EXPECT_EQ(binary.materialOf(binary.chunks[0]).name, "B");
}

TEST(MeshBinary, WritingRenumbersMaterialsAndStoresMissingNamesAsEmpty)
{
    Mesh mesh = smallMesh();
    // Index 9 must be rewritten to the material's position, 0, in the mesh itself and not only in
    // the bytes.
    mesh.materials[0].index = 9;
    mesh.materials[0].name.clear();
    mesh.materials[0].texturePath.clear();
    std::string bytes;
    ASSERT_TRUE(EncodeBinary(mesh, bytes));
    EXPECT_EQ(mesh.materials[0].index, 0);
    EXPECT_EQ(bytes.substr(kNameLength, 8), std::string(8, '\0')); // two zero lengths, no bytes
    Mesh back;
    ASSERT_TRUE(DecodeBinary(back, bytes));
    EXPECT_EQ(back.materials[0], mesh.materials[0]);
}

TEST(MeshBinary, StringsUpTo512BytesWithTheirZero)
{
    // A 511-character path plus its zero makes 512 bytes and is written; 512 characters would need
    // 513 and are refused.
    for (const size_t length : {size_t(511), size_t(512)}) {
        SCOPED_TRACE(length);
        Mesh mesh = smallMesh();
        mesh.materials[0].texturePath = std::string(length, 'p');
        std::string bytes;
        EXPECT_EQ(EncodeBinary(mesh, bytes), length == 511);
    }
    // A file that claims 513 bytes is refused even though the bytes are there.
    std::string bytes = encoded(smallMesh());
    putU32(bytes, kNameLength, 513);
    // Inserting 508 bytes before "skin" and its zero makes the stored name 513 bytes long with its
    // zero still last, so only the length limit can refuse it.
    bytes.insert(kName, 513 - 5, 'x');
    Mesh mesh;
    EXPECT_FALSE(DecodeBinary(mesh, bytes));
}

TEST(MeshBinary, RefusesCorruptAndLyingFiles)
{
    const std::string good = encoded(smallMesh());
    // Each case spoils one field of the good file at its offset. Where a count shrinks, the bytes
    // it no longer covers are erased so that the rest of the file still lines up.
    const struct {
        const char* name;
        const char* reason; // part of the failure message ("" when any will do)
        std::function<void(std::string&)> corrupt;
    } cases[] = {
        {"empty", "too short", [](std::string& b) { b.clear(); }},
        {"wrong magic", "not a mesh", [](std::string& b) { b[0] = 'M'; }},
        {"material count beyond the file", "material count", [](std::string& b) { putU32(b, kMaterialCount, 0xFFFFFFFF); }},
        {"one material more than stored", "", [](std::string& b) { putU32(b, kMaterialCount, 2); }},
        {"name length beyond the file", "truncated material", [](std::string& b) { putU32(b, kNameLength, 400); }},
        {"name length over 512", "too long", [](std::string& b) { putU32(b, kNameLength, 0x7FFFFFFF); }},
        {"name without its zero", "zero", [](std::string& b) { b[kName + 4] = 'x'; }},
        {"name with a zero inside", "zero", [](std::string& b) { b[kName + 1] = '\0'; }},
        {"path length beyond the file", "too long", [](std::string& b) { putU32(b, kPathLength, 0xFFFFFFF0); }},
        {"chunk count beyond the file", "chunk count", [](std::string& b) { putU32(b, kChunkCount, 0x10000000); }},
        {"index count beyond the file", "index count exceeds", [](std::string& b) { putU32(b, kIndexCount, 0xFFFFFFFF); }},
        {"index count not a multiple of three", "multiple of 3",
         [](std::string& b) {
             putU32(b, kIndexCount, 2);
             // Erases the third index's two bytes, which start four bytes after the first index.
             b.erase(kIndices + 4, 2);
         }},
        {"index past the vertices", "index out of range", [](std::string& b) { b[kIndices + 4] = 3; }},
        {"vertex count beyond the file", "vertex count", [](std::string& b) { putU32(b, kVertexCount, 60000); }},
        {"vertex count over the chunk limit", "vertex count", [](std::string& b) { putU32(b, kVertexCount, 0x40000000); }},
        {"fewer vertices than indices need", "index out of range",
         [](std::string& b) {
             // The texture count is cut first because it lies after the positions, so erasing
             // there leaves the vertex count's offset unchanged for the next two steps.
             putU32(b, kTexCount, 2);
             b.erase(kTexCount + 4, 8);
             putU32(b, kVertexCount, 2);
             b.erase(kVertexCount + 4, 12);
         }},
        {"texture coordinates fewer than vertices", "differs from vertex count",
         [](std::string& b) {
             putU32(b, kTexCount, 2);
             b.erase(kTexCount + 4, 8);
         }},
        {"chunk without triangles", "without triangles",
         [](std::string& b) {
             putU32(b, kIndexCount, 0);
             b.erase(kIndices, 6);
         }},
        {"material index past the materials", "material index", [](std::string& b) { putU32(b, kMaterialIndex, 1); }},
        {"bytes after the last chunk", "after the last chunk", [](std::string& b) { b.push_back('\0'); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = good;
        c.corrupt(bytes);
        // Starts from a full mesh flagged as built from text, so a refusal must be seen to clear
        // its materials, its chunks and the flag.
        Mesh mesh = smallMesh();
        mesh.builtFromText = true;
        EXPECT_FALSE(DecodeBinary(mesh, bytes));
        EXPECT_TRUE(mesh.materials.empty());
        EXPECT_TRUE(mesh.chunks.empty());
        EXPECT_FALSE(mesh.builtFromText);
        ASSERT_EQ(mesh.failures.size(), 1u);
        EXPECT_NE(mesh.failures[0].find(c.reason), std::string::npos) << mesh.failures[0];
    }
}

// The reader seeks the largest index piece by piece as it reads, the writer
// over the whole array: an index past the vertices must be found wherever it
// lies, in the first piece or a later one, among the vectorised comparisons
// or in the few after them.
TEST(MeshBinary, AnIndexPastTheVerticesIsFoundWhereverItLies)
{
    const struct {
        size_t triangles;
        size_t badAt; // the index set past the vertices
    } cases[] = {{1, 0}, {1, 2}, {11, 31}, {11, 32}, {30000, 65535}, {30000, 65536}, {30000, 89999}};
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.triangles << " triangles, index " << c.badAt);
        Mesh mesh = smallMesh();
        MeshChunk& chunk = mesh.chunks[0];
        chunk.indices.clear();
        // Every triangle is 0, 1, 2, so the file stays good until one index is set to 3, one past
        // the three vertices.
        for (size_t t = 0; t < c.triangles; ++t)
            chunk.indices.insert(chunk.indices.end(), {0, 1, 2});
        std::string good;
        ASSERT_TRUE(EncodeBinary(mesh, good));
        Mesh back;
        ASSERT_TRUE(DecodeBinary(back, good));

        chunk.indices[c.badAt] = 3;
        std::string bytes;
        EXPECT_FALSE(EncodeBinary(mesh, bytes));
        bytes = good;
        // kIndices does not move with the index count and each index takes two bytes, so this sets
        // the chosen index's low byte; its high byte is already zero.
        bytes[kIndices + 2 * c.badAt] = 3;
        EXPECT_FALSE(DecodeBinary(back, bytes));
        writeFile(dir.file("bad.msh"), bytes);
        EXPECT_FALSE(ReadBinary(back, dir.file("bad.msh")));
        // The reused mesh already holds a failure from the decode above, yet exactly one message
        // is expected, so each read must start a fresh failure list.
        ASSERT_EQ(back.failures.size(), 1u);
        EXPECT_NE(back.failures[0].find("index out of range"), std::string::npos) << back.failures[0];
    }
}

TEST(MeshBinary, EveryTruncationIsRefusedFromMemoryAndFromAFile)
{
    const std::string good = encoded(smallMesh());
    TempDir dir;
    // Every prefix shorter than the whole file, from empty to one byte short, must be refused both
    // from memory and from a file.
    for (size_t length = 0; length < good.size(); ++length) {
        SCOPED_TRACE(length);
        Mesh mesh;
        EXPECT_FALSE(DecodeBinary(mesh, std::string_view(good).substr(0, length)));
        writeFile(dir.file("cut.msh"), good.substr(0, length));
        EXPECT_FALSE(ReadBinary(mesh, dir.file("cut.msh")));
        EXPECT_TRUE(mesh.chunks.empty() && mesh.materials.empty());
    }
}

TEST(MeshBinary, WriterRefusesWhatTheReaderWouldRefuse)
{
    const struct {
        const char* name;
        std::function<void(Mesh&)> spoil;
    } cases[] = {
        {"chunk material outside the array", [](Mesh& m) { m.chunks[0].materialIndex = 1; }},
        {"index past the vertices", [](Mesh& m) { m.chunks[0].indices[2] = 3; }},
        {"texture coordinates missing", [](Mesh& m) { m.chunks[0].texcoords.resize(4); }},
        {"zero byte inside a name", [](Mesh& m) { m.materials[0].name = std::string("a\0b", 3); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Mesh mesh = smallMesh();
        c.spoil(mesh);
        EXPECT_FALSE(WriteBinary(mesh, dir.file("tex.msh")));
        // The refused write must leave no bytes at the path.
        EXPECT_EQ(readFile(dir.file("tex.msh")), "");
    }
}

TEST(MeshBinary, ReadingAMissingFileEmptiesTheMesh)
{
    TempDir dir;
    Mesh mesh = smallMesh();
    EXPECT_FALSE(ReadBinary(mesh, dir.file("absent.msh")));
    EXPECT_TRUE(mesh.chunks.empty() && mesh.materials.empty());
    EXPECT_FALSE(ReadBinary(mesh, dir.path())); // a folder is not a mesh file
}

} // namespace
} // namespace tamblin::engine
