/*
 * Tests the corner pipeline: Harris detection with a threshold, border and strict local maxima,
 * sub-pixel refinement of a response peak, grid selection of the best corners per cell, and
 * CornerExtractor, which chains them and adds descriptors. The Detector fixture owns the float
 * image and the gradient, response and scratch maps that detectCorners fills, along with a
 * worst-case candidate list. Tests paint bumps into its image, then call detect, which returns the
 * listed corners and leaves the maps readable for checks.
 */
#include "tracker/CornerDetection.h"
#include "tracker/CornerExtraction.h"
#include "tracker/GridSelection.h"

#include "TestImages.h"

#include <gtest/gtest.h>

#include <numeric>

#include <vector>

namespace tamblin::tracker {
namespace {

// Float maps for detection on a w x h image, with the worst-case list.
struct Detector {
    // The candidate list has maxCornerCandidates(w, h) slots, so detect is limited only when a
    // smaller capacity is passed.
    Detector(int width, int height)
        : w(width)
        , h(height)
        , image(static_cast<std::size_t>(w * h), 0.0f)
        , gradX(image.size())
        , gradY(image.size())
        , response(image.size())
        , scratch(image.size())
        , candidates(static_cast<std::size_t>(maxCornerCandidates(w, h)))
    {
    }

    // A round bump whose Harris response peaks at its centre pixel. With
    // `plateau` its two central columns are equal, so two neighbouring
    // responses tie.
    void addBump(int cx, int cy, bool plateau = false)
    {
        // The bump covers 5 x 5 pixels, or 5 x 6 with a plateau, so the centre must sit at least 2
        // pixels from each edge (3 on the right with a plateau).
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= (plateau ? 3 : 2); ++dx) {
                // With a plateau, dx = 1, 2 and 3 reuse the profile of 0, 1 and 2, so columns cx
                // and cx + 1 both hold 200 / (1 + dy * dy); without one, row cy reads 40, 100,
                // 200, 100, 40.
                const int ax = plateau && dx > 0 ? dx - 1 : dx;
                image[static_cast<std::size_t>(cy + dy) * static_cast<std::size_t>(w) + static_cast<std::size_t>(cx + dx)]
                    = 200.0f / static_cast<float>(1 + ax * ax + dy * dy);
            }
        }
    }

    // The default capacity of SIZE_MAX hands detectCorners the whole list; a smaller value shrinks
    // the span it may write into.
    std::vector<Corner> detect(int border, std::size_t capacity = SIZE_MAX)
    {
        std::span<Corner> list(candidates.data(), std::min(capacity, candidates.size()));
        const int n = detectCorners(image.data(), w, h, 500.0f, border,
                                    HarrisMaps{gradX.data(), gradY.data(), response.data(), scratch.data()}, list);
        // Only the first n entries were written, so the copy stops there.
        return {candidates.begin(), candidates.begin() + n};
    }

    int w;
    int h;
    std::vector<float> image, gradX, gradY, response, scratch;
    std::vector<Corner> candidates;
};

TEST(DetectCorners, FindsABumpAtItsCentreWithItsResponse)
{
    Detector d(60, 50);
    d.addBump(30, 25);
    const auto corners = d.detect(3);
    ASSERT_EQ(corners.size(), 1u);
    EXPECT_EQ(corners[0].x, 30.0f);
    EXPECT_EQ(corners[0].y, 25.0f);
    // The listed score must be the value left in the response map at the same pixel.
    EXPECT_EQ(corners[0].score, d.response[static_cast<std::size_t>(25 * 60 + 30)]);
    EXPECT_GT(corners[0].score, 500.0f);
    // The gradients follow the Prewitt-over-6 rule.
    const std::size_t right = static_cast<std::size_t>(25 * 60 + 31);
    // The x gradient at (31, 25) is the sum of the right-minus-left differences over the three
    // rows, divided by 6.
    const float expected = ((d.image[right - 60 + 1] - d.image[right - 60 - 1]) + (d.image[right + 1] - d.image[right - 1])
                            + (d.image[right + 60 + 1] - d.image[right + 60 - 1]))
        / 6.0f;
    EXPECT_EQ(d.gradX[right], expected);
}

TEST(DetectCorners, HonoursTheBorderOnEverySide)
{
    // 640 x 360 with border 20: x = 20 and y = 20 qualify, x = 620 and
    // y = 340 do not; x = 619 and y = 339 still do.
    struct Case {
        int x;
        int y;
        bool found;
    };
    // With border 20 on 640 x 360, x must lie in [20, 619] and y in [20, 339]; each pair sits just
    // inside or just outside one side.
    const Case cases[] = {{20, 100, true},   {100, 20, true},   {19, 100, false}, {100, 19, false},
                          {620, 100, false}, {100, 340, false}, {619, 100, true}, {100, 339, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        // A fresh detector per case keeps earlier bumps out of the image.
        Detector d(640, 360);
        d.addBump(c.x, c.y);
        EXPECT_EQ(d.detect(20).size(), c.found ? 1u : 0u);
    }
}

TEST(DetectCorners, EqualNeighbouringResponsesAreNoMaximum)
{
    Detector d(60, 50);
    // The plateau bump's two peak pixels have equal responses, and neither counts as a maximum, so
    // only the bump at 40 is listed.
    d.addBump(20, 25, true);
    d.addBump(40, 25);
    const auto corners = d.detect(3);
    ASSERT_EQ(corners.size(), 1u);
    EXPECT_EQ(corners[0].x, 40.0f);
}

TEST(DetectCorners, ListsRowByRowAndNeverOverrunsTheList)
{
    Detector d(80, 60);
    d.addBump(50, 10);
    d.addBump(10, 30);
    d.addBump(30, 30);
    // The order is row by row: the bump at y = 10 comes first although its x is largest, then the
    // two at y = 30 by x.
    const auto all = d.detect(3);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].y, 10.0f);
    EXPECT_EQ(all[1].x, 10.0f);
    EXPECT_EQ(all[2].x, 30.0f);
    // A capacity of 2 with three maxima lists two and writes nothing past the span.
    EXPECT_EQ(d.detect(3, 2).size(), 2u);
    // 642 * 362 / 4 = 58101 candidates for a 640 x 360 image.
    EXPECT_EQ(maxCornerCandidates(640, 360), 642 * 362 / 4);
}

TEST(RefineSubpixel, FindsTheVertexOfARoundParaboloid)
{
    const int w = 7;
    const int h = 7;
    const float ox = 0.3f;
    const float oy = -0.2f;
    std::vector<float> response(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float dx = static_cast<float>(x - 3) - ox;
            const float dy = static_cast<float>(y - 3) - oy;
            response[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)]
                = 1000.0f - dx * dx - dy * dy;
        }
    }
    // The response is an exact quadratic whose vertex lies at (3.3, 2.8), so refinement from the
    // integer peak (3, 3) must land within 1e-4 of it.
    Corner corner{3.0f, 3.0f, 0.0f};
    refineSubpixel(response.data(), w, h, corner);
    EXPECT_NEAR(corner.x, 3.3f, 1e-4f);
    EXPECT_NEAR(corner.y, 2.8f, 1e-4f);

    // A corner in column 0 has no left neighbour, and its x is left unchanged.
    Corner onEdge{0.0f, 3.0f, 0.0f};
    refineSubpixel(response.data(), w, h, onEdge);
    EXPECT_EQ(onEdge.x, 0.0f);
}

// With all responses equal there is no curvature to fit, and the corner must keep its integer
// position.
TEST(RefineSubpixel, StaysFiniteOnAFlatNeighbourhood)
{
    std::vector<float> response(9, 5.0f);
    Corner corner{1.0f, 1.0f, 5.0f};
    refineSubpixel(response.data(), 3, 3, corner);
    EXPECT_EQ(corner.x, 1.0f);
    EXPECT_EQ(corner.y, 1.0f);
}

TEST(GridSelection, KeepsTheFourBestOfEachCellInCellOrder)
{
    const int w = 640;
    const int h = 360;
    std::vector<Corner> candidates;
    // Ten candidates in cell (1, 0), scores 0..9 with a tie at 7.
    const float scores[] = {3, 7, 0, 9, 7, 1, 8, 2, 5, 4};
    for (int i = 0; i < 10; ++i) {
        candidates.push_back(Corner{90.0f + static_cast<float>(i), 10.0f, scores[i]});
    }
    candidates.push_back(Corner{10.0f, 50.0f, 1.0f}); // cell (0, 1): after the first row of cells
    candidates.push_back(Corner{639.0f, 359.9f, 2.0f}); // last cell
    candidates.push_back(Corner{79.9f, 44.9f, 0.5f}); // cell (0, 0), visited first
    std::vector<int> order(candidates.size());
    // The grid here is 8 x 8 cells of 80 x 45 pixels: x 90 to 99 at y = 10 is cell (1, 0), (10,
    // 50) is cell (0, 1), and (79.9, 44.9) is still cell (0, 0).
    std::vector<Feature> selected(kMaxCorners);
    const int n = selectOnGrid(candidates, w, h, order, selected);
    ASSERT_EQ(n, 7);
    // Cell (1, 0) keeps scores 9, 8, 7, 7 at x = 93, 96, 94, 91: of the tied sevens, the later
    // candidate (94) comes first. Scores 5 and lower are dropped.
    const float expectedX[] = {79.9f, 93.0f, 96.0f, 94.0f, 91.0f, 10.0f, 639.0f};
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(selected[static_cast<std::size_t>(i)].x, expectedX[i]) << "corner " << i;
        // Every newly selected feature carries trackId -1.
        EXPECT_EQ(selected[static_cast<std::size_t>(i)].trackId, -1);
    }
    EXPECT_EQ(selected[1].score, 9.0f);
}

TEST(GridSelection, NeverExceeds256Corners)
{
    std::vector<Corner> candidates;
    for (int y = 0; y < 360; y += 5) {
        for (int x = 0; x < 640; x += 5) {
            candidates.push_back(Corner{static_cast<float>(x), static_cast<float>(y), 1.0f});
        }
    }
    std::vector<int> order(candidates.size());
    std::vector<Feature> selected(400);
    // The 5-pixel lattice puts 16 x 9 = 144 candidates in each of the 64 cells, and 64 cells times
    // four corners is 256; the 400-slot output shows the cap, not the buffer, limits the count.
    EXPECT_EQ(selectOnGrid(candidates, 640, 360, order, selected), kMaxCorners);
}

TEST(CornerExtractor, TakesGridSpreadCornersWithDescriptorsInsideTheBorder)
{
    const auto image = test::drawImage(kWorkingWidth, kWorkingHeight, test::blockTexture);
    WorkMaps maps;
    CornerExtractor extractor;
    std::vector<Feature> corners(kMaxCorners);
    // The same maps and extractor are reused for the flat image below, so nothing from this call
    // may carry over into that result.
    const int n = extractor.extract(image.data(), maps, corners);
    // 24-pixel cells: about 24 x 12 interior cell corners, each a Harris
    // peak, spread so no grid cell holds more than 4.
    ASSERT_GT(n, 150);
    EXPECT_GE(extractor.candidates().size(), static_cast<std::size_t>(n));
    int previousCell = -1;
    for (const Feature& f : std::span(corners).first(static_cast<std::size_t>(n))) {
        // The bounds allow one pixel of slack around a 20-pixel border.
        EXPECT_GE(f.x, 19.0f);
        EXPECT_LT(f.x, 621.0f);
        EXPECT_GE(f.y, 19.0f);
        EXPECT_LT(f.y, 341.0f);
        // The cell index on the 8 x 8 grid, row-major, must never decrease along the output.
        const int cell = static_cast<int>(8 * f.y / 360) * 8 + static_cast<int>(8 * f.x / 640);
        EXPECT_GE(cell, previousCell);
        previousCell = cell;
        EXPECT_NEAR(std::inner_product(f.descriptor.begin(), f.descriptor.end(), f.descriptor.begin(), 0.0), 1.0, 1e-4);
    }
    // A flat image has no corners at all.
    const std::vector<std::uint8_t> flat(image.size(), 90);
    // A flat image has no gradient and so no response above the threshold.
    EXPECT_EQ(extractor.extract(flat.data(), maps, corners), 0);
}

} // namespace
} // namespace tamblin::tracker
