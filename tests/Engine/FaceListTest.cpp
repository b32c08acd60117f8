#include "Engine/FaceList.h"

#include <gtest/gtest.h>

namespace tamblin::engine {
namespace {

TEST(FaceList, KeepsFacesInOrderWhateverWasExpected)
{
    const size_t kMany = FaceList::kBlockFaces * 2 + 5;
    const struct {
        size_t expected;
        size_t pushed;
    } cases[] = {{0, 10}, {3, 3}, {3, kMany}, {kMany, kMany}, {FaceList::kBlockFaces + 1, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.expected << " expected, " << c.pushed << " pushed");
        FaceList faces;
        faces.expect(c.expected);
        for (size_t i = 0; i < c.pushed; ++i)
            faces.push({int32_t(i), int32_t(i + 1), int32_t(i + 2)});
        ASSERT_EQ(faces.size(), c.pushed);
        EXPECT_EQ(faces[c.pushed - 1], (Face{int32_t(c.pushed - 1), int32_t(c.pushed), int32_t(c.pushed + 1)}));
        size_t visited = 0;
        EXPECT_TRUE(faces.consume([&](const Face& f) { return f[0] == int32_t(visited++); }));
        EXPECT_EQ(visited, c.pushed);
        EXPECT_EQ(faces.size(), 0u);
    }
}

TEST(FaceList, ConsumeStopsWhenTheVisitorSaysSo)
{
    FaceList faces;
    for (int i = 0; i < 10; ++i)
        faces.push({i, i, i});
    int visited = 0;
    EXPECT_FALSE(faces.consume([&](const Face&) { return ++visited < 4; }));
    EXPECT_EQ(visited, 4);
    EXPECT_EQ(faces.size(), 0u);
}

} // namespace
} // namespace tamblin::engine
