/*
 * Renders OglEngine straight into an offscreen 64x48 Context and inspects the pixels read back.
 * The fixture creates the context and engine; renderFrame makes the context current, renders one
 * frame and reads it back. Tests give the engine a fixture mesh, sometimes with uploaded textures,
 * which TearDown deletes after the engine is gone. They then check dome shading, untextured grey,
 * texture orientation, and the frame-by-frame fade of the flash and the gyro overlay. The last
 * test checks that a portrait engine size still fills the landscape drawable.
 */
#include "Engine/gl/Dome.h"
#include "Engine/gl/GlTextures.h"
#include "Engine/gl/OglEngine.h"
#include "Engine/viewer/ViewerFixtures.h"
#include "platform/gl/Context.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tamblin::engine {
namespace {

using platform::gl::Context;
using platform::gl::Frame;

constexpr int kWidth = 64;
constexpr int kHeight = 48;

// Every checked pixel must be neutral; R equal to G equal to B is checked non-fatally and the red
// channel returned.
int grey(const Frame& frame, int x, int y)
{
    const uint8_t* p = frame.pixel(x, y);
    EXPECT_EQ(p[0], p[1]);
    EXPECT_EQ(p[1], p[2]);
    return p[0];
}

class Renderer : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        context = Context::create(kWidth, kHeight, &error);
        ASSERT_TRUE(context) << error;
        engine = std::make_unique<OglEngine>(kWidth, kHeight);
    }
    void TearDown() override
    {
        // The engine goes before its textures are deleted.
        engine.reset();
        for (int32_t id : textures)
            deleteTexture(id);
    }
    Frame renderFrame()
    {
        context->makeCurrent();
        engine->render();
        return context->readPixels();
    }
    // A texture whose top half is red and bottom half blue.
    int32_t redOverBlue()
    {
        TextureImage image;
        image.width = 4;
        image.height = 4;
        for (int i = 0; i < 16; ++i)
            image.texels.push_back(i < 8 ? uint16_t(0xF801) : uint16_t(0x003F));
        textures.push_back(uploadTexture(image));
        return textures.back();
    }
    int32_t whiteOverlay()
    {
        // size_t keeps the width * height * 4 product out of int arithmetic; every byte 255 makes
        // the overlay opaque white.
        std::vector<uint8_t> white(size_t(OglEngine::kGyroOverlayWidth) * OglEngine::kGyroOverlayHeight * 4, 255);
        textures.push_back(uploadRgbaTexture(white.data(), OglEngine::kGyroOverlayWidth, OglEngine::kGyroOverlayHeight));
        return textures.back();
    }

    std::unique_ptr<Context> context;
    // Outlives the engine, which draws it and builds its pivot finder.
    Mesh mesh;
    std::unique_ptr<OglEngine> engine;
    std::vector<int32_t> textures;
};

TEST_F(Renderer, WithoutAMeshTheFrameIsOpaqueBlack)
{
    const Frame frame = renderFrame();
    for (int y : {0, kHeight / 2, kHeight - 1}) {
        // Column 5, top, middle and bottom rows: black RGB with alpha 255.
        EXPECT_EQ(grey(frame, 5, y), 0);
        EXPECT_EQ(frame.pixel(5, y)[3], 255);
    }
}

TEST_F(Renderer, DomeIsGreyAtTheHorizonLighterAboveAndDarkBelow)
{
    mesh = test::sliverMesh();
    engine->setMesh(&mesh);
    const Frame frame = renderFrame();
    // The left column is all dome; the view looks level, so the horizon
    // crosses the middle rows and the top row sees about 20 degrees up.
    const int horizon = (grey(frame, 0, kHeight / 2 - 1) + grey(frame, 0, kHeight / 2)) / 2;
    EXPECT_NEAR(horizon, domeGrey(0), 1);
    // Dome grey runs from 0 straight down through 27 at the horizon to 54 straight up.
    EXPECT_EQ(domeGrey(0), 27);
    EXPECT_EQ(domeGrey(90), 54);
    EXPECT_EQ(domeGrey(-90), 0);
    const int top = grey(frame, 0, 0);
    // The top row lies between the greys for 18 and 36 degrees up, with a step of slack each side.
    EXPECT_GE(top, domeGrey(18) - 1);
    EXPECT_LE(top, domeGrey(36) + 1);
    EXPECT_LT(grey(frame, 0, kHeight - 1), domeGrey(-18) + 1);
    // The sliver in the middle is untextured grey.
    EXPECT_NEAR(grey(frame, kWidth / 2, kHeight / 2), 128, 1);
}

TEST_F(Renderer, TexturedChunkShowsItsTextureAndUntexturedOneIsHalfGrey)
{
    mesh = test::twoPanelMesh();
    mesh.materials[0].textureId = redOverBlue();
    engine->setMesh(&mesh);
    const Frame frame = renderFrame();
    // Quarter points: x = 16 is in the left (textured) panel at y = 12 and y = 36; x = 48 is the
    // right panel.
    const uint8_t* topLeft = frame.pixel(kWidth / 4, kHeight / 4);
    const uint8_t* bottomLeft = frame.pixel(kWidth / 4, kHeight * 3 / 4);
    EXPECT_EQ(topLeft[0], 255);
    EXPECT_EQ(topLeft[2], 0) << "the image's top row is at the top of the chunk";
    EXPECT_EQ(bottomLeft[0], 0);
    EXPECT_EQ(bottomLeft[2], 255);
    for (int y : {kHeight / 4, kHeight * 3 / 4})
        EXPECT_NEAR(grey(frame, kWidth * 3 / 4, y), 128, 1);
}

TEST_F(Renderer, FlashAddsWhiteWithAFadingAlphaForThirtyFrames)
{
    mesh = test::sliverMesh();
    engine->setMesh(&mesh);
    const Frame plain = renderFrame();
    engine->startFlash();
    Frame frame;
    // n runs from kFlashFrames down to 15, so the last frame rendered here is the one with 15
    // frames of flash left.
    for (int n = OglEngine::kFlashFrames; n >= 15; --n)
        frame = renderFrame();
    // Additive: every pixel gains the same 255 * sin(15 / 30 * pi / 2).
    const int gain = int(std::lround(255 * std::sin(0.5 * 1.57079)));
    for (int y : {0, kHeight / 2, kHeight - 1})
        EXPECT_NEAR(grey(frame, 0, y) - grey(plain, 0, y), gain, 2) << "row " << y;
    // 14 more frames bring the countdown to 0; the next frame must match the plain one.
    for (int n = 14; n > 0; --n)
        renderFrame();
    EXPECT_EQ(engine->flashCountdown(), 0);
    EXPECT_EQ(grey(renderFrame(), 0, 0), grey(plain, 0, 0));
}

TEST_F(Renderer, GyroOverlayShowsForFiftyFramesFadingOut)
{
    mesh = test::sliverMesh();
    engine->setMesh(&mesh);
    const int plain = grey(renderFrame(), kWidth / 2, kHeight / 2);
    engine->startGyroOverlay(whiteOverlay());
    std::vector<int> brightness;
    // 52 frames: the first 50 must be brighter than plain and never brighten. The last two must
    // equal plain, and frame 0 is full white at 255.
    for (int frame = 0; frame < 52; ++frame)
        brightness.push_back(grey(renderFrame(), kWidth / 2, kHeight / 2));
    for (int frame = 0; frame < 50; ++frame)
        EXPECT_GT(brightness[size_t(frame)], plain) << "frame " << frame;
    for (int frame = 1; frame < 50; ++frame)
        EXPECT_LE(brightness[size_t(frame)], brightness[size_t(frame - 1)]);
    EXPECT_EQ(brightness[50], plain);
    EXPECT_EQ(brightness[51], plain);
    EXPECT_EQ(brightness[0], 255);
}

TEST_F(Renderer, PortraitViewStillDrawsOverTheWholeLandscapeDrawable)
{
    mesh = test::sliverMesh();
    // Width 48, height 64: a portrait engine, yet the viewport must stay the 64x48 drawable.
    engine->resize(kHeight, kWidth);
    engine->setMesh(&mesh);
    EXPECT_EQ(engine->viewportWidth(), kWidth);
    EXPECT_EQ(engine->viewportHeight(), kHeight);
    const Frame frame = renderFrame();
    // The rightmost column still shows the dome: horizon grey mid-height and lighter at the top.
    EXPECT_NEAR(grey(frame, kWidth - 1, kHeight / 2), domeGrey(0), 1);
    EXPECT_GT(grey(frame, kWidth - 1, 0), domeGrey(0));
}

} // namespace
} // namespace tamblin::engine
