/*
 * Checks that FaceList keeps pushed faces in order, both when indexed and when drained by consume,
 * and that consume leaves the list empty whether or not its visitor stops early.
 */
#include "Engine/FaceList.h"

#include <gtest/gtest.h>

namespace tamblin::engine {
namespace {

TEST(FaceList, KeepsFacesInOrderAcrossTheFirstBlocksGrowthAndLaterBlocks)
{
    const size_t kBlock = FaceList::kBlockSize;
    // Within the first block while it is small, where it doubles, where it
    // is full, and blocks after it.
    for (const size_t pushed : {size_t(1), size_t(16), size_t(17), size_t(100), kBlock, kBlock + 1, kBlock * 2 + 5}) {
        SCOPED_TRACE(testing::Message() << pushed << " pushed");
        FaceList faces;
        for (size_t i = 0; i < pushed; ++i)
            faces.push({int32_t(i), int32_t(i + 1), int32_t(i + 2)});
        ASSERT_EQ(faces.size(), pushed);
        for (size_t i = 0; i < pushed; ++i)
            ASSERT_EQ(faces[i], (Face{int32_t(i), int32_t(i + 1), int32_t(i + 2)})) << i;
        size_t visited = 0;
        // The visitor returns true only while each face's first number equals its visit count, so
        // consume returning true means every face came back in push order.
        EXPECT_TRUE(faces.consume([&](const Face& f) { return f[0] == int32_t(visited++); }));
        EXPECT_EQ(visited, pushed);
        EXPECT_EQ(faces.size(), 0u);
        EXPECT_TRUE(faces.empty());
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
    // Stopping on the fourth face still empties the list, so the six faces never visited are
    // dropped.
    EXPECT_EQ(faces.size(), 0u);
}

} // namespace
} // namespace tamblin::engine
