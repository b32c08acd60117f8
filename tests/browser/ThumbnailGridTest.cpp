/*
 * Checks the grid layout for each device and orientation against fixed numbers, then drives a
 * browser controller to see that its thumbnails land in that grid. Each frame is expected at gap +
 * index × (side + gap) along each axis, and the content height counts one row beyond the full
 * rows.
 */
#include "BrowserFixture.h"

#include "browser/ThumbnailGrid.h"

#include <gtest/gtest.h>

namespace tamblin::browser {
namespace {

// One expected layout: the inputs to ThumbnailGrid::forDevice and a project count, then the
// columns, square side, gap and content height the grid must give.
struct GridCase {
    bool tablet;
    int orientation;
    int longSide;
    int projects;
    int columns;
    int side;
    int gap;
    int contentHeight;
};

TEST(ThumbnailGrid, ColumnsSidesGapsAndContentHeight)
{
    // The height here is gap + (side + gap) × (projects / columns + 1) with integer division: 7
    // projects in 4 columns give 6 + 79 × 2 = 164, and 0 projects still give one row, 85. On the
    // tablet, 7 landscape columns fill 23 + 7 × 143 = 1024.
    const GridCase cases[] = {
        // 8 on a portrait phone: two full rows and an empty one counted.
        {false, 1, 480, 8, 4, 73, 6, 6 + 79 * 3},      {false, 1, 480, 7, 4, 73, 6, 6 + 79 * 2},
        {false, 2, 480, 0, 4, 73, 6, 6 + 79},          {false, 3, 480, 6, 6, 73, 6, 6 + 79 * 2},
        {false, 4, 1136, 6, 7, 73, 6, 6 + 79},         {true, 1, 1024, 10, 5, 120, 28, 28 + 148 * 3},
        {true, 3, 1024, 10, 7, 120, 23, 23 + 143 * 2}, {true, 4, 1024, 14, 7, 120, 23, 23 + 143 * 3},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.tablet ? "tablet" : "phone") << " orientation " << c.orientation << ", "
                                        << c.projects << " projects");
        const ThumbnailGrid grid = ThumbnailGrid::forDevice(c.tablet, c.orientation, c.longSide);
        EXPECT_EQ(grid.columns, c.columns);
        EXPECT_EQ(grid.side, c.side);
        EXPECT_EQ(grid.gap, c.gap);
        EXPECT_EQ(grid.contentHeight(c.projects), c.contentHeight);
        const auto frames = grid.frames(c.projects);
        // Asserted rather than expected, so a short list ends the case before frames is indexed
        // past its end.
        ASSERT_EQ(static_cast<int>(frames.size()), c.projects);
        for (int i = 0; i < c.projects; ++i) {
            const int row = i / c.columns;
            const int column = i % c.columns;
            EXPECT_EQ(frames[static_cast<std::size_t>(i)].x, c.gap + column * (c.side + c.gap));
            EXPECT_EQ(frames[static_cast<std::size_t>(i)].y, c.gap + row * (c.side + c.gap));
        }
    }
}

TEST(ThumbnailGrid, ControllerPlacesNewestFirstAndKeepsSamplesAndCapturesApart)
{
    test::BrowserFixture fixture;
    fixture.addProject("sampleA", "downloaded", true);
    fixture.addProject("sampleB", "downloaded", true);
    fixture.addProject("2024_01_01_10_00_00", "to_create", false);
    fixture.addProject("2024_01_02_10_00_00", "processing", false);
    fixture.addProject("2024_01_03_10_00_00", "downloaded", false);
    // Registered but without any icon: no thumbnail.
    fixture.store.projectList().push_back("no_icon");
    fixture.store.projectIDList().push_back("-1");
    fixture.store.projectStatusList().push_back("to_create");

    auto controller = fixture.makeController(false, 1);
    // Tab 0 lists the samples, tab 1 the captures.
    controller->ProjectClicked(0);
    auto thumbs = controller->thumbnails();
    ASSERT_EQ(thumbs.size(), 2u);
    // Newest first: sampleB, added second, leads and carries tag 2; the next thumbnail sits in
    // column 1 at x = 6 + 79.
    EXPECT_EQ(thumbs[0]->projectName, "sampleB");
    EXPECT_EQ(thumbs[0]->tag, 2);
    EXPECT_EQ(thumbs[1]->geometry(), QRect(6 + 79, 6, 73, 73));

    controller->ProjectClicked(1);
    thumbs = controller->thumbnails();
    ASSERT_EQ(thumbs.size(), 3u);
    EXPECT_EQ(thumbs[0]->projectName, "2024_01_03_10_00_00");
    EXPECT_EQ(thumbs[2]->projectName, "2024_01_01_10_00_00");
    EXPECT_TRUE(thumbs[2]->m_bIsFromUser);
    // Three captures in four columns fill less than a row, yet the height is one full row, 6 + 79
    // = 85.
    EXPECT_EQ(controller->thumbContentSize(), QSize(320, 6 + 79));

    // Turning the phone gives 6 columns.
    controller->rotateTo(3);
    EXPECT_EQ(controller->size(), QSize(480, 320));
    // Index 2 stays in column 2 with six columns as well, at x = 6 + 2 × 79 = 164.
    EXPECT_EQ(controller->thumbnails()[2]->geometry(), QRect(6 + 2 * 79, 6, 73, 73));
}

} // namespace
} // namespace tamblin::browser
