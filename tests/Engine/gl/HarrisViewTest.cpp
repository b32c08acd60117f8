/*
 * Renders HarrisView and OglLivePreview into their offscreen frames and checks pixels. Each test
 * feeds a BGRA camera image through setImage, sets the view's public overlay fields, calls
 * drawView and reads frame() back. The overlay fields cover the reference image, features and
 * their colours, flash, border, and 3D points and cameras. The Overlay fixture gives each test a
 * 64 x 48 view showing a solid red 16 x 8 image with 12 padding bytes per row. Any overlay
 * therefore shows as a change from red. Colours are compared as RGB triples, ignoring alpha.
 */
#include "Engine/gl/HarrisView.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tamblin::engine {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// A camera frame of one colour, BGRA, with row padding.
std::vector<uint8_t> solidFrame(int width, int height, int extraBytes, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> bytes;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            bytes.insert(bytes.end(), {b, g, r, 255});
        // Each row holds width * 4 pixel bytes followed by extraBytes of filler. With 16 pixels
        // and 12 extra bytes, a row is 76 bytes, so the stride differs from width * 4.
        bytes.insert(bytes.end(), size_t(extraBytes), 0xEE);
    }
    return bytes;
}

std::array<int, 3> rgb(const platform::gl::Frame& frame, int x, int y)
{
    // Pixel bytes are RGBA, and only red, green and blue are kept.
    const uint8_t* p = frame.pixel(x, y);
    return {p[0], p[1], p[2]};
}

class Overlay : public testing::Test {
protected:
    void SetUp() override
    {
        view = HarrisView::initWithFrame(kWidth, kHeight, 0, 0);
        ASSERT_TRUE(view);
        const auto red = solidFrame(16, 8, 12, 255, 0, 0);
        // The last argument is the row padding, here 12 bytes, matching the image built above.
        view->setImage(red.data(), 16, 8, 12);
    }
    std::unique_ptr<HarrisView> view;
};

TEST_F(Overlay, CameraImageFillsTheScreenDespiteRowPadding)
{
    view->drawView(3);
    const auto frame = view->frame();
    // Both opposite corners and the centre must be pure red, so the 16 x 8 image covers the whole
    // 64 x 48 view.
    for (auto [x, y] : {std::pair{0, 0}, {kWidth - 1, kHeight - 1}, {kWidth / 2, kHeight / 2}})
        EXPECT_EQ(rgb(frame, x, y), (std::array<int, 3>{255, 0, 0}));
}

TEST_F(Overlay, ReferenceImageShowsUnderTheLiveOneAtThirtyPercent)
{
    const auto blue = solidFrame(16, 8, 0, 0, 0, 255);
    view->setRefImage(blue.data(), 16, 8, 0);
    view->m_bDisplayRef = true;
    view->drawView(3);
    const auto mixed = rgb(view->frame(), kWidth / 2, kHeight / 2);
    // The centre should hold about 0.3 * 255 = 77 red from the live image and 0.7 * 255 = 178 blue
    // from the reference, each within 2.
    EXPECT_NEAR(mixed[0], 0.3 * 255, 2);
    EXPECT_NEAR(mixed[2], 0.7 * 255, 2);
    view->m_bDisplayRef = false;
    view->drawView(3);
    EXPECT_EQ(rgb(view->frame(), kWidth / 2, kHeight / 2), (std::array<int, 3>{255, 0, 0}));
}

TEST_F(Overlay, FeaturesAreThreePixelPointsGreenUnlessColoured)
{
    // Corners in camera pixels (16 x 8): scaled by 4 and 6 onto the screen.
    view->m_features = {4, 4, 12, 2};
    view->m_nbFeatures = 2;
    view->drawView(3);
    auto frame = view->frame();
    // Each corner is a 3 x 3 block around its place.
    const auto blockOf = [&](std::array<int, 3> colour, int cx, int cy) {
        int count = 0;
        for (int y = cy - 3; y <= cy + 3; ++y)
            for (int x = cx - 3; x <= cx + 3; ++x)
                count += rgb(frame, x, y) == colour;
        return count;
    };
    // Feature (4, 4) scales to (16, 24) and feature (12, 2) to (48, 12). In the 7 x 7 window
    // around each, exactly 9 pixels are green.
    EXPECT_EQ(blockOf({0, 255, 0}, 16, 24), 9);
    EXPECT_EQ(blockOf({0, 255, 0}, 48, 12), 9);
    EXPECT_EQ(rgb(frame, 16, 24), (std::array<int, 3>{0, 255, 0}));
    // Four floats per feature, read as RGBA: the first feature turns blue and the second white.
    view->m_featuresColor = {0, 0, 1, 1, 1, 1, 1, 1};
    view->drawView(3);
    frame = view->frame();
    EXPECT_EQ(rgb(frame, 16, 24), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(rgb(frame, 48, 12), (std::array<int, 3>{255, 255, 255}));
    // A count beyond the data draws only what there is.
    view->m_nbFeatures = 50;
    // Nothing is checked here beyond drawView returning.
    view->drawView(3);
}

TEST_F(Overlay, FlashAddsWhiteForTwoFrames)
{
    const auto dark = solidFrame(16, 8, 0, 40, 40, 40);
    view->setImage(dark.data(), 16, 8, 0);
    view->flash();
    std::vector<int> levels;
    // Each drawView steps the flash timer down by one, and the green channel is sampled at (5, 5).
    // The first draw adds sin(pi) = 0. The second adds 0.35 * 255, about 89, giving about 129. The
    // third adds nothing.
    for (int frame = 0; frame < 3; ++frame) {
        view->drawView(3);
        levels.push_back(rgb(view->frame(), 5, 5)[1]);
    }
    // 0.35 * sin(timer * pi / 2): nothing at 2, 35% at 1, then gone.
    EXPECT_NEAR(levels[0], 40, 1);
    EXPECT_NEAR(levels[1], 40 + 0.35 * 255, 2);
    EXPECT_EQ(levels[2], 40);
}

TEST_F(Overlay, BorderIsDrawnInItsColour)
{
    view->borderColor = {0, 0, 1, 1};
    view->drawView(3);
    const auto frame = view->frame();
    // Pixels one in from the top edge and from the left edge take the border's blue, while the
    // centre keeps the camera's red.
    EXPECT_EQ(rgb(frame, kWidth / 2, 1), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(rgb(frame, 1, kHeight / 2), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(rgb(frame, kWidth / 2, kHeight / 2), (std::array<int, 3>{255, 0, 0}));
}

TEST(OverlayThreeD, PointsAndCamerasShowInTheirCorner)
{
    // Large enough for a point's 0.015 cube to cover pixels.
    auto view = HarrisView::initWithFrame(256, 192, 192, 192);
    ASSERT_TRUE(view);
    const auto red = solidFrame(4, 4, 0, 255, 0, 0);
    view->setImage(red.data(), 4, 4, 0);
    // One point: three coordinates, then an RGB colour, here magenta.
    view->m_3DPoints = {0, 0, 0, 255, 0, 255};
    view->m_nb3DPoints = 1;
    view->drawView(3);
    auto frame = view->frame();
    EXPECT_EQ(rgb(frame, 96, 96), (std::array<int, 3>{255, 0, 255})) << "the point at the view's centre";
    // A half-transparent dark backdrop over the red image leaves about 255 / 2 = 128 red.
    EXPECT_NEAR(rgb(frame, 20, 20)[0], 128, 1) << "the half-transparent backdrop";
    EXPECT_EQ(rgb(frame, 220, 20), (std::array<int, 3>{255, 0, 0})) << "the camera image beside the 3D view";
    // Key frames: a path and the line on to the current position.
    view->m_nb3DPoints = 0;
    view->m_camerasCenters = {-0.3f, 0, 0, 0.3f, 0, 0};
    // Nine floats per camera: both rotations are the identity. The two centres sit 0.6 apart on x.
    view->m_camerasRotWorld = {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1};
    view->m_nbCameras = 2;
    view->m_currentPosition = {0.3f, 0.3f, 0};
    view->drawView(3);
    frame = view->frame();
    int yellow = 0;
    for (int y = 0; y < 192; ++y)
        for (int x = 0; x < 192; ++x)
            yellow += rgb(frame, x, y) == std::array<int, 3>{255, 255, 0};
    // The key-frame path and the line to the current position must together colour more than 100
    // pixels yellow inside the 3D corner.
    EXPECT_GT(yellow, 100);
}

TEST(LivePreview, ClearsToBlack)
{
    auto preview = OglLivePreview::initWithFrame(8, 8);
    ASSERT_TRUE(preview);
    preview->drawView();
    // The live preview clears to black with alpha 255.
    EXPECT_EQ(rgb(preview->frame(), 3, 3), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(preview->frame().pixel(3, 3)[3], 255);
}

} // namespace
} // namespace tamblin::engine
