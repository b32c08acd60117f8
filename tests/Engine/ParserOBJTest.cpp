/*
 * Tests ParserOBJ::Load, which reads an OBJ file and its material library into mesh.parse and
 * mesh.materials in two passes. The first pass judges the file's structure: the library, usemtl
 * lines, faces inside a group and line lengths. The second pass reads positions, texture
 * coordinates, normals and faces. Each refusal records a message in mesh.failures and leaves the
 * mesh empty. The cases cover face syntax, refused lines, library paths, group order, number forms
 * and lines cut by the reader's blocks.
 */
#include "Engine/ParserOBJ.h"

#include "Engine/TextLines.h"
#include "ObjFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sys/stat.h>

namespace tamblin::engine {
namespace {

using tamblin::test::TempDir;
using test::singleMaterialMtl;
using test::writeObj;

// Four positions, four texture coordinates and one normal under usemtl m0; each test appends its
// line under study, so an added vertex becomes vertex 5.
const std::string kFourVertices = "mtllib tex.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                  "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\nusemtl m0\n";

// True when any recorded failure equals the message, wherever it lies in the list.
bool failedWith(const Mesh& mesh, const std::string& message)
{
    return std::find(mesh.failures.begin(), mesh.failures.end(), message) != mesh.failures.end();
}

// Copies a BlockList into a vector by index so that whole lists compare in one EXPECT_EQ.
template <class T, unsigned kShift> std::vector<T> listed(const BlockList<T, kShift>& list)
{
    std::vector<T> values;
    for (size_t i = 0; i < list.size(); ++i)
        values.push_back(list[i]);
    return values;
}

// The state a failed Load must leave: no materials, chunks, groups or positions.
bool isEmpty(const Mesh& mesh)
{
    return mesh.materials.empty() && mesh.chunks.empty() && mesh.parse.groups.empty() && mesh.parse.positions.empty();
}

// A face line and the 0-based indices the parser must store for it.
struct FaceCase {
    const char* line;
    Face stored;
};

TEST(ParserOBJ, ReadsEveryFaceFormAndKeepsTheFirstTriangleOfAPolygon)
{
    // Indices drop by one and the texture and normal parts are not stored. A quad keeps its first
    // three corners, and a trailing carriage return, a tab and repeated spaces are accepted.
    const FaceCase cases[] = {
        {"f 1 2 3", {0, 1, 2}},         {"f 1//1 2//2 3//3", {0, 1, 2}},
        {"f 1/1 2/2 3/3", {0, 1, 2}},   {"f 1/1/1 2/2/2 3/3/3", {0, 1, 2}},
        {"f 1 2 3 4", {0, 1, 2}},       {"f 2/2/1 3/3/1 4/4/1 1/1/1", {1, 2, 3}},
        {"f 4/1 3/2 2/3\r", {3, 2, 1}}, {"f\t3  2 1", {2, 1, 0}},
    };
    for (const FaceCase& c : cases) {
        SCOPED_TRACE(c.line);
        TempDir dir;
        Mesh mesh;
        ASSERT_TRUE(ParserOBJ::Load(mesh, writeObj(dir, kFourVertices + c.line + "\n", singleMaterialMtl())));
        ASSERT_EQ(mesh.parse.groups.size(), 1u);
        ASSERT_EQ(mesh.parse.groups[0].faces.size(), 1u);
        EXPECT_EQ(mesh.parse.groups[0].faces[0], c.stored);
    }
}

TEST(ParserOBJ, RefusesLinesThatDoNotReadCompletely)
{
    const char* lines[] = {
        "f 1 2", // two vertices
        "f 1/1 2//2 3/3", // forms mixed within the line
        "f 1/1/1 2/2/2 3/3", // last vertex short
        "f a b c", // not numbers
        "v 1 2", // position short of a coordinate
        "vt 0.5", // texture coordinate short
        "vn 0 0", // normal short
        "usemtl", // no name in the second pass either
    };
    for (const char* line : lines) {
        SCOPED_TRACE(line);
        TempDir dir;
        Mesh mesh;
        // "usemtl" alone already fails the first pass.
        const bool firstPass = std::string(line) == "usemtl";
        // A good face follows the bad line, so the failure can only come from the line under
        // study.
        EXPECT_FALSE(ParserOBJ::Load(mesh, writeObj(dir, kFourVertices + line + "\nf 1 2 3\n", singleMaterialMtl())));
        EXPECT_TRUE(failedWith(mesh, firstPass ? kFirstPassFailed : kLineNotRead));
        EXPECT_TRUE(isEmpty(mesh));
    }
}

TEST(ParserOBJ, FaceBeforeAnyUsemtlIsMaterialIsNull)
{
    TempDir dir;
    Mesh mesh;
    // No MTL is written and the face comes before every usemtl; both the specific message and the
    // first-pass failure are expected.
    EXPECT_FALSE(ParserOBJ::Load(mesh, writeObj(dir, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nusemtl a\n")));
    EXPECT_TRUE(failedWith(mesh, kMaterialIsNull));
    EXPECT_TRUE(failedWith(mesh, kFirstPassFailed));
    EXPECT_TRUE(isEmpty(mesh));
}

TEST(ParserOBJ, FirstPassFailures)
{
    const std::string goodMtl = singleMaterialMtl();
    const struct {
        const char* name;
        std::string obj;
        std::string mtl; // not written when empty
    } cases[] = {
        {"mtllib without a name", "mtllib\nusemtl m0\n", goodMtl},
        {"m line that is not mtllib", "maplib x\nusemtl m0\n", goodMtl},
        {"usemtl without a name", "mtllib tex.mtl\nusemtl \n", goodMtl},
        {"u line that is not usemtl", "mtllib tex.mtl\nuse m0\n", goodMtl},
        {"material file missing", "mtllib tex.mtl\nusemtl m0\n", ""},
        {"material file unreadable", "mtllib tex.mtl\nusemtl m0\n", "Kd 1 1 1\n"},
        // The structure of the whole file is judged before its data lines.
        {"a line that does not read, then usemtl without a name", "mtllib tex.mtl\nv 1 2\nusemtl\n", goodMtl},
        {"a line that does not read, then a face outside any group", "v 1 2\nf 1 1 1\nmtllib tex.mtl\nusemtl m0\n", goodMtl},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Mesh mesh;
        // Every case ends with a valid vertex and face, so only the structural fault can fail it.
        // kLineNotRead must be absent, which shows data lines are never reached.
        EXPECT_FALSE(ParserOBJ::Load(mesh, writeObj(dir, c.obj + "v 0 0 0\nf 1 1 1\n", c.mtl)));
        EXPECT_TRUE(failedWith(mesh, kFirstPassFailed));
        EXPECT_FALSE(failedWith(mesh, kLineNotRead));
        EXPECT_TRUE(isEmpty(mesh));
    }
}

TEST(ParserOBJ, MaterialFilesOutsideTheMeshFolderOrNotPlainFilesAreRefused)
{
    TempDir dir;
    // scene.obj lives in project. Each refused library points out of that folder, at something
    // that is not a plain file, or at a line too long to keep.
    std::filesystem::create_directories(dir.file("project/deep"));
    std::filesystem::create_directories(dir.file("elsewhere"));
    tamblin::test::writeFile(dir.file("elsewhere/tex.mtl"), singleMaterialMtl());
    // A link inside project that leads to a file outside it.
    std::filesystem::create_symlink(dir.file("elsewhere/tex.mtl"), dir.file("project/linked.mtl"));
    // A named pipe in place of a file; mkfifo returns 0 on success.
    ASSERT_EQ(::mkfifo(dir.file("project/pipe.mtl").c_str(), 0600), 0);
    // One line of 2 MiB without an end: longer than any line a reader keeps.
    tamblin::test::writeFile(dir.file("project/long.mtl"), "newmtl m0\nmap_Kd " + std::string(size_t(2) << 20, 'x'));
    // Dot-dots past the filesystem root stay at the root, so this chain reaches /dev/zero from any
    // folder not too deeply nested.
    const std::string devices = "../../../../../../../../../../../../../../../../dev/zero";
    const struct {
        const char* name;
        std::string mtllib;
    } cases[] = {
        {"dot-dot out of the folder", "../elsewhere/tex.mtl"},
        {"absolute path", dir.file("elsewhere/tex.mtl")},
        {"symbolic link out", "linked.mtl"},
        {"a device by a chain of dot-dots", devices},
        {"a named pipe", "pipe.mtl"},
        {"an endless line", "long.mtl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh;
        const std::string obj = dir.file("project/scene.obj");
        // The same scene.obj is rewritten for each case with a valid group, vertex and face.
        tamblin::test::writeFile(obj, "mtllib " + c.mtllib + "\nusemtl m0\nv 0 0 0\nf 1 1 1\n");
        EXPECT_FALSE(ParserOBJ::Load(mesh, obj));
        EXPECT_TRUE(failedWith(mesh, kFirstPassFailed));
        EXPECT_TRUE(isEmpty(mesh));
    }
    // Inside the folder, below it and by a link that stays inside: read.
    tamblin::test::writeFile(dir.file("project/deep/tex.mtl"), singleMaterialMtl());
    // A relative link, resolved from project, that stays inside it.
    std::filesystem::create_symlink("deep/tex.mtl", dir.file("project/inside.mtl"));
    // A dot-dot that leaves deep and comes back stays inside the folder, so the file is read.
    for (const std::string mtllib : {"deep/tex.mtl", "deep/../deep/tex.mtl", "inside.mtl"}) {
        Mesh mesh;
        const std::string obj = dir.file("project/scene.obj");
        tamblin::test::writeFile(obj, "mtllib " + mtllib + "\nusemtl m0\nv 0 0 0\nf 1 1 1\n");
        EXPECT_TRUE(ParserOBJ::Load(mesh, obj)) << mtllib;
        EXPECT_EQ(mesh.materials.size(), 1u) << mtllib;
    }
}

TEST(ParserOBJ, MissingFileFails)
{
    TempDir dir;
    Mesh mesh;
    EXPECT_FALSE(ParserOBJ::Load(mesh, dir.file("absent.obj")));
    EXPECT_TRUE(isEmpty(mesh));
}

TEST(ParserOBJ, GroupsGoToTheFrontAndTakeTheirMaterialByName)
{
    TempDir dir;
    Mesh mesh;
    const std::string mtl = "newmtl A\nKd 1 0 0\nnewmtl B\nKd 0 1 0\n";
    const std::string obj = "mtllib tex.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\n"
                            "usemtl A\nf 1 2 3\nusemtl B\nf 2 3 4\nusemtl A\nf 4 3 2\nusemtl nowhere\nf 1 2 4\n";
    ASSERT_TRUE(ParserOBJ::Load(mesh, writeObj(dir, obj, mtl)));
    const auto& groups = mesh.parse.groups;
    // Newest first: nowhere, B, A, each group placed at the front when first named.
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].name, "nowhere");
    EXPECT_EQ(groups[0].materialIndex, 0); // no such material: the first one
    EXPECT_EQ(groups[1].name, "B");
    EXPECT_EQ(groups[1].materialIndex, 1);
    EXPECT_EQ(groups[2].name, "A");
    EXPECT_EQ(groups[2].materialIndex, 0);
    ASSERT_EQ(groups[2].faces.size(), 2u); // file order within the group
    EXPECT_EQ(groups[2].faces[0], (Face{0, 1, 2}));
    EXPECT_EQ(groups[2].faces[1], (Face{3, 2, 1}));
}

TEST(ParserOBJ, ReadsVerticesAndIgnoresOtherLines)
{
    TempDir dir;
    Mesh mesh;
    // Comment, o, g, s and vp lines add nothing. The fourth value of a v line and the third of a
    // vt line are dropped, and CRLF ends and a last line with no line end still read.
    const std::string obj
        = "# comment\r\nmtllib tex.mtl\r\no thing\ng part\ns off\nvp 1 2 3\nv\t9 9 9\n"
          "v 1.5 -2 3e2 1\nv +4 .5 -0\nvt 0.25 0.75 0\nvt 1 0\nvn 0 1 0\nusemtl m0\r\n\nf 1/1 2/2 1/1"; // no final line end
    ASSERT_TRUE(ParserOBJ::Load(mesh, writeObj(dir, obj, singleMaterialMtl())));
    EXPECT_EQ(listed(mesh.parse.positions), (std::vector<Position>{{1.5f, -2, 300}, {4, 0.5f, -0.0f}}));
    EXPECT_EQ(listed(mesh.parse.texcoords), (std::vector<Texcoord>{{0.25f, 0.75f}, {1, 0}}));
    // Normals are only counted, not stored.
    EXPECT_EQ(mesh.parse.normalCount, 1u);
    EXPECT_EQ(mesh.parse.mtllib, "tex.mtl");
    // The directory ends with its separator.
    EXPECT_EQ(mesh.parse.directory, dir.path() + "/");
    ASSERT_EQ(mesh.parse.groups.size(), 1u);
    EXPECT_EQ(mesh.parse.groups[0].faces.size(), 1u);
}

TEST(ParserOBJ, MeshDirectoryKeepsDriveAndFolder)
{
    // Keeps everything up to and including the last slash or backslash, or up to the drive colon
    // when there is none; a bare name gives an empty string.
    const std::pair<std::string, std::string> cases[] = {
        {"/a/b/c.obj", "/a/b/"}, {"c:\\x\\y.obj", "c:\\x\\"}, {"c:y.obj", "c:"}, {"y.obj", ""}, {"a/b\\c.obj", "a/b\\"},
    };
    for (const auto& [path, directory] : cases)
        EXPECT_EQ(ParserOBJ::meshDirectory(path), directory) << path;
}

// The common lines are read where they lie in the buffer; anything unusual
// in them sends the line to the full scan, which must then read it as before.
TEST(ParserOBJ, UnusualFormsOfCommonLinesReadAsBefore)
{
    // A one-byte string holding a zero byte, which a string literal could not carry through the
    // concatenations below.
    const std::string nul(1, '\0');
    // Float rounding: 123456789 becomes 123456792 and 16777217 becomes 16777216, the nearest float
    // values; 0x1p3 is 8 and -0x1p1 is -2.
    const struct {
        const char* name;
        std::string line;
        bool loads;
        Position position; // of the line's vertex, when it loads
    } cases[] = {
        {"exponent", "v 1e2 2 3", true, {100, 2, 3}},
        {"plus sign and hexadecimal", "v +1 0x1p3 -0x1p1", true, {1, 8, -2}},
        {"long mantissa", "v 123456789 0.000000000001 16777217", true, {123456792.0f, 1e-12f, 16777216.0f}},
        {"carriage return", "v 1 2 3\r", true, {1, 2, 3}},
        {"text after the numbers", "v 1 2 3 4 and more", true, {1, 2, 3}},
        {"zero byte after the numbers", "v 1 2 3" + nul + " 4", true, {1, 2, 3}},
        {"zero byte before the last number", "v 1 2" + nul + " 3", false, {}},
        {"number cut short", "v 1 2 -", false, {}},
        {"inf and nan", "v inf -inf 0", true, {INFINITY, -INFINITY, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Mesh mesh;
        const bool loaded = ParserOBJ::Load(
            mesh, writeObj(dir, kFourVertices + c.line + "\nf 1 2 5\nf -1 +2 3" + nul + "/\n", singleMaterialMtl()));
        ASSERT_EQ(loaded, c.loads);
        if (!loaded) {
            EXPECT_TRUE(failedWith(mesh, kLineNotRead));
            continue;
        }
        ASSERT_EQ(mesh.parse.positions.size(), 5u);
        EXPECT_EQ(mesh.parse.positions[4], c.position);
        ASSERT_EQ(mesh.parse.groups.size(), 1u);
        ASSERT_EQ(mesh.parse.groups[0].faces.size(), 2u);
        EXPECT_EQ(mesh.parse.groups[0].faces[0], (Face{0, 1, 4}));
        // -1 is stored as -2 and +2 as 1, each one less than written; reading the third corner
        // stops at the zero byte, giving 3 and so 2.
        EXPECT_EQ(mesh.parse.groups[0].faces[1], (Face{-2, 1, 2}));
    }
}

// The file is read in blocks of whole lines: lines cut by a block's end,
// lines longer than a block and the longest line allowed all read. A longer
// line is passed over when it is one the reader ignores (a comment, an
// unknown keyword), through the same buffer; a longer data line is refused
// with the reason.
TEST(ParserOBJ, ReadsLinesWhereverTheBlocksEnd)
{
    constexpr size_t kLongest = TextLines::kMaxLineLength;
    // "#" plus kLongest − 1 bytes is exactly kLongest bytes, the longest line read. A longer line
    // loads only when it is a comment or an unknown keyword.
    const struct {
        const char* name;
        std::string line; // after the vertices
        bool loads;
    } cases[] = {
        {"short lines only", "#", true},
        {"a line longer than a block", "#" + std::string(300000, 'x'), true},
        {"the longest line", "#" + std::string(kLongest - 1, 'x'), true},
        {"a comment one byte longer", "#" + std::string(kLongest, 'x'), true},
        {"a comment of several megabytes", "#" + std::string(5 * kLongest + 7, 'x'), true},
        {"an unknown keyword's long line", "o " + std::string(2 * kLongest, 'x'), true},
        {"a long vertex line", "v 1 2 3" + std::string(kLongest, ' '), false},
        {"a long face line", "f 1 2 3" + std::string(kLongest, ' '), false},
    };
    // This much data makes the file span several blocks, so some lines fall across block ends.
    constexpr int kVertices = 30000; // about 600 KB of "v" lines
    std::string vertices;
    for (int i = 0; i < kVertices; ++i)
        vertices += "v " + std::to_string(i) + " -" + std::to_string(i) + ".5 0.25\nvt 0.5 " + std::to_string(i % 7) + "\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Mesh mesh;
        const bool loaded = ParserOBJ::Load(
            mesh, writeObj(dir, "mtllib tex.mtl\n" + vertices + "usemtl m0\n" + c.line + "\nf 1 2 3", singleMaterialMtl()));
        ASSERT_EQ(loaded, c.loads);
        if (!loaded) {
            EXPECT_TRUE(failedWith(mesh, kFirstPassFailed));
            // The reason must name the length limit and say that the line holds data.
            const bool saysWhy = std::any_of(mesh.failures.begin(), mesh.failures.end(), [](const std::string& failure) {
                return failure.find("longer than 1048576 bytes that holds data") != std::string::npos;
            });
            EXPECT_TRUE(saysWhy);
            continue;
        }
        ASSERT_EQ(mesh.parse.positions.size(), size_t(kVertices));
        ASSERT_EQ(mesh.parse.texcoords.size(), size_t(kVertices));
        for (int i = 0; i < kVertices; ++i) {
            // "-i.5" reads as -(i + 0.5); for example, i = 12 gives -12.5.
            ASSERT_EQ(mesh.parse.positions[size_t(i)], (Position{float(i), -(float(i) + 0.5f), 0.25f})) << i;
            ASSERT_EQ(mesh.parse.texcoords[size_t(i)], (Texcoord{0.5f, float(i % 7)})) << i;
        }
        ASSERT_EQ(mesh.parse.groups.size(), 1u);
        EXPECT_EQ(mesh.parse.groups[0].faces.size(), 1u);
    }
}

} // namespace
} // namespace tamblin::engine
