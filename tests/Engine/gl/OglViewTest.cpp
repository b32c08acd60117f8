/*
 * Tests the on-screen viewer end to end with no real device. The fixture points TAMBLIN_HOME at a
 * temporary directory and wires a recording delegate and a manually advanced run loop into
 * OglViewServices. Each view is opened on a 64x48 frame. Each test writes a small OBJ project, a
 * square with one material, and opens a view. It then drives drawing, touches, orientation, gyro
 * mode and screenshots, checking lastFrame pixels, the engine camera and files on disk. The last
 * tests check that a closed view's GL context is kept, handed to the next view at the asked size,
 * and drawn on as if new.
 */
#include "Engine/view/OglView.h"
#include "Engine/gl/ViewerContext.h"
#include "platform/Device.h"
#include "platform/ManualRunLoop.h"
#include "platform/camera/MotionManager.h"
#include "support/TempDir.h"

#include <GLES/gl.h>
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace tamblin::engine {
namespace {

namespace fs = std::filesystem;
using platform::camera::Attitude;

// Frame size given to initWithFrame and setViewSize; centre() samples half of each, pixel (32,
// 24).
constexpr int kWidth = 64;
constexpr int kHeight = 48;

// An upright square facing the home view, textured with tex_0.jpg.
void writeTextProject(const std::string& folder, bool withTexture)
{
    // All four vertices have y = 0, so the square spans x and z and stands upright. The two faces
    // share vertices 1 and 3 and both use material skin.
    test::writeFile(folder + "/tex.obj",
                    "mtllib tex.mtl\n"
                    "v -1 0 -1\nv 1 0 -1\nv 1 0 1\nv -1 0 1\n"
                    "vt 0 1\nvt 1 1\nvt 1 0\nvt 0 0\n"
                    "usemtl skin\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n");
    // map_Kd names tex_0.jpg whether or not the image is written, so withTexture = false opens a
    // project whose texture file is missing.
    test::writeFile(folder + "/tex.mtl", "newmtl skin\nKd 0.8 0.8 0.8\nmap_Kd tex_0.jpg\n");
    if (withTexture) {
        // A 32x16 image, 2:1; the first test expects 1024x512 after opening, so the longer side is
        // scaled to 1024 and the aspect kept.
        QImage red(32, 16, QImage::Format_RGB32);
        red.fill(QColor(255, 0, 0));
        ASSERT_TRUE(red.save(QString::fromStdString(folder + "/tex_0.jpg"), "JPEG"));
    }
}

// Records each CleanProjectDir call as "mode folder", so a test can check which clean-ups the view
// asked for and with what folder.
class Cleanups : public OglViewDelegate {
public:
    void CleanProjectDir(const std::string& mode, const std::string& folder) override { calls.push_back(mode + " " + folder); }
    std::vector<std::string> calls;
};

class ViewerWidget : public testing::Test {
protected:
    void SetUp() override
    {
        // The third argument 1 overwrites any existing value; screenshots are expected under this
        // home's Photos directory, and TearDown removes the variable.
        setenv("TAMBLIN_HOME", home.path().c_str(), 1);
        folder = home.file("project");
        fs::create_directories(folder);
        // open() hands services to each new OglView, so every field must be set before open(); the
        // gyro test sets motionManager between SetUp and open.
        services.delegate = &cleanups;
        services.runLoop = &loop;
    }
    void TearDown() override { unsetenv("TAMBLIN_HOME"); }
    // A failed initWithFrame is a non-fatal failure, so the view is still returned and the test
    // goes on.
    std::unique_ptr<OglView> open()
    {
        auto view = std::make_unique<OglView>(services);
        EXPECT_TRUE(view->initWithFrame(QRect(0, 0, kWidth, kHeight), folder, nullptr));
        view->setViewSize(kWidth, kHeight);
        return view;
    }
    static QRgb centre(const OglView& view)
    {
        return view.lastFrame().pixel(view.lastFrame().width() / 2, view.lastFrame().height() / 2);
    }

    test::TempDir home;
    std::string folder;
    Cleanups cleanups;
    platform::ManualRunLoop loop;
    OglViewServices services;
};

TEST_F(ViewerWidget, TextProjectIsCachedCleanedAndShownWithItsTexture)
{
    writeTextProject(folder, true);
    auto view = open();
    ASSERT_TRUE(view->meshLoaded());
    // Opening the OBJ project writes a tex.msh file beside it.
    EXPECT_TRUE(fs::exists(folder + "/tex.msh"));
    // Exactly one clean-up, made with mode AFTER_OPEN on the project folder.
    ASSERT_EQ(cleanups.calls.size(), 1u);
    EXPECT_EQ(cleanups.calls[0], "AFTER_OPEN " + folder);
    ASSERT_EQ(view->textureIds().size(), 1u);
    // A texture of a text build is brought to 1024 on its longer side.
    EXPECT_EQ(QImage(QString::fromStdString(folder + "/tex_0.jpg")).size(), QSize(1024, 512));
    view->drawView(0);
    // The square fills the centre of the home view, so the centre shows the red texture; the
    // bounds leave room for JPEG error.
    EXPECT_GT(qRed(centre(*view)), 240);
    EXPECT_LT(qGreen(centre(*view)), 20);
    // freeTexture both empties the id list and sets each material's textureId back to -1.
    view->freeTexture();
    EXPECT_TRUE(view->textureIds().empty());
    EXPECT_EQ(view->mesh().materials.at(0).textureId, -1);
}

TEST_F(ViewerWidget, MissingTextureLeavesTheMeshGrey)
{
    writeTextProject(folder, false);
    auto view = open();
    ASSERT_TRUE(view->meshLoaded());
    EXPECT_TRUE(view->textureIds().empty());
    view->drawView(0);
    // With the texture missing, the centre is neutral mid grey, about 128 with red equal to blue,
    // not a colour taken from Kd 0.8.
    EXPECT_NEAR(qRed(centre(*view)), 128, 1);
    EXPECT_EQ(qRed(centre(*view)), qBlue(centre(*view)));
}

TEST_F(ViewerWidget, WithoutAMeshNothingIsDrawnAndTouchesStayOff)
{
    auto view = open();
    EXPECT_FALSE(view->meshLoaded());
    view->drawView(0);
    // With no mesh, drawView yields a null frame and touch events stay disabled.
    EXPECT_TRUE(view->lastFrame().isNull());
    EXPECT_FALSE(view->eventsEnabled());
}

TEST_F(ViewerWidget, TouchesCountOnlyAfterTheFirstFrameAndNeverWithThreeFingers)
{
    writeTextProject(folder, false);
    auto view = open();
    const Mat4 homeModel = view->engine()->camera().model;
    const auto drag = [&](const std::vector<ScreenPoint>& from, const std::vector<ScreenPoint>& to) {
        view->touchesBegan(from);
        view->touchesMoved(to);
        view->touchesEnded(0);
    };
    // Dragged before any frame is drawn: the model must not change.
    drag({{40, 24}}, {{50, 30}});
    EXPECT_EQ(view->engine()->camera().model, homeModel) << "before the first frame";
    // The first drawn frame is what turns events on.
    view->drawView(0);
    EXPECT_TRUE(view->eventsEnabled());
    // Three fingers are ignored even once events are on.
    drag({{5, 5}, {10, 10}, {20, 5}}, {{15, 5}, {20, 10}, {30, 5}});
    EXPECT_EQ(view->engine()->camera().model, homeModel) << "three fingers";
    // The same one-finger drag as before the first frame now turns the model.
    drag({{40, 24}}, {{50, 30}});
    EXPECT_NE(view->engine()->camera().model, homeModel);
}

TEST_F(ViewerWidget, PortraitScreenshotIsSavedAtLandscapeSizeAndFlashes)
{
    writeTextProject(folder, true);
    auto view = open();
    // The device idiom is shared by all tests, so Phone is set only around resizeEngine and Tablet
    // restored; orientation 1 on a phone gives 320x480.
    platform::Device::shared().setIdiom(platform::Idiom::Phone);
    view->resizeEngine(1);
    platform::Device::shared().setIdiom(platform::Idiom::Tablet);
    ASSERT_EQ(view->engine()->width(), 320);
    ASSERT_EQ(view->engine()->height(), 480);
    view->OglHome();
    view->drawView(0);
    const std::string path = view->ScreenShotToPhotoAlbum();
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(home.file("Photos")));
    const QImage shot(QString::fromStdString(path));
    // The engine is 320x480 portrait, yet the saved shot is 480x320.
    EXPECT_EQ(shot.size(), QSize(480, 320));
    // Top row first: the dome's lighter top is at the top of the file.
    EXPECT_GT(qGreen(shot.pixel(240, 0)), qGreen(shot.pixel(240, 319)));
    // Taking the shot starts the flash at its full count.
    EXPECT_EQ(view->engine()->flashCountdown(), OglEngine::kFlashFrames);
}

TEST_F(ViewerWidget, EngineSizeFollowsTheDeviceAndOrientation)
{
    writeTextProject(folder, false);
    auto view = open();
    struct Case {
        platform::Idiom idiom;
        int orientation;
        int width;
        int height;
    };
    // Tablet orientations 1 and 2 give 768x1024, 3 and 4 give 1024x768. A phone in orientation 3
    // gives 480x320, as does a tablet in orientation 0.
    const Case cases[] = {
        {platform::Idiom::Tablet, 1, 768, 1024}, {platform::Idiom::Tablet, 2, 768, 1024}, {platform::Idiom::Tablet, 3, 1024, 768},
        {platform::Idiom::Tablet, 4, 1024, 768}, {platform::Idiom::Phone, 3, 480, 320},   {platform::Idiom::Tablet, 0, 480, 320},
    };
    for (const Case& c : cases) {
        platform::Device::shared().setIdiom(c.idiom);
        view->resizeEngine(c.orientation);
        EXPECT_EQ(view->engine()->width(), c.width) << c.orientation;
        EXPECT_EQ(view->engine()->height(), c.height) << c.orientation;
    }
    // Restores the shared idiom for later tests.
    platform::Device::shared().setIdiom(platform::Idiom::Tablet);
}

TEST_F(ViewerWidget, GyroModeTurnsTheModelWithTheDeviceAndShowsItsOverlay)
{
    writeTextProject(folder, false);
    // The device turns about its z axis at half a radian per second.
    platform::camera::MotionManager motion([](double seconds) {
        Attitude a;
        const double yaw = 0.5 * seconds;
        // A rotation about z by yaw, laid out as nine numbers; adaptAttitude below turns it into a
        // Mat4.
        a.m = {std::cos(yaw), -std::sin(yaw), 0, std::sin(yaw), std::cos(yaw), 0, 0, 0, 1};
        a.yaw = yaw;
        return std::optional<Attitude>(a);
    });
    services.motionManager = &motion;
    auto view = open();
    // The same orientation, 1, is passed to adaptAttitude for the expected model.
    view->interfaceOrientation = 1;
    view->drawView(0);
    const Mat4 homeModel = view->engine()->camera().model;
    // Turning gyro mode on sets gyroMotion to 1 and starts the overlay countdown at
    // kGyroOverlayFrames.
    view->ToggleGyro();
    EXPECT_EQ(view->gyroMotion(), 1);
    EXPECT_EQ(view->engine()->gyroOverlayCountdown(), OglEngine::kGyroOverlayFrames);
    loop.advance(std::chrono::milliseconds(100));
    // The sample after the first 100 ms becomes the reference, so the frame drawn right after it
    // leaves the model at home.
    const Attitude reference = *motion.deviceMotion();
    view->drawView(0);
    EXPECT_EQ(view->engine()->camera().model, homeModel) << "the first sample is the reference";
    loop.advance(std::chrono::milliseconds(400));
    view->drawView(0);
    const Attitude now = *motion.deviceMotion();
    // The transpose undoes the reference rotation, so only the turn since the reference is applied
    // to the home model. Only rotation parts are compared, within 1e-5.
    const Mat4 expected = homeModel * adaptAttitude(reference, 1).transposed() * adaptAttitude(now, 1);
    for (size_t i = 0; i < 16; ++i)
        EXPECT_NEAR(view->engine()->camera().model.rotationPart().m[i], expected.rotationPart().m[i], 1e-5);
    // Gyro off: later samples must no longer move the model.
    view->ToggleGyro();
    EXPECT_EQ(view->gyroMotion(), 0);
    const Mat4 off = view->engine()->camera().model;
    loop.advance(std::chrono::milliseconds(400));
    view->drawView(0);
    EXPECT_EQ(view->engine()->camera().model, off);
}

TEST_F(ViewerWidget, DisplayLinkDrawsWhileStarted)
{
    writeTextProject(folder, false);
    auto view = open();
    // While drawing is started, the run loop draws frames; after 50 ms at least one has been
    // drawn, which eventsEnabled shows.
    view->StartDrawing(true);
    EXPECT_TRUE(view->drawing());
    loop.advance(std::chrono::milliseconds(50));
    EXPECT_TRUE(view->eventsEnabled());
    view->StartDrawing(false);
    EXPECT_FALSE(view->drawing());
}

// At most one context is kept. Keeping another while one is held drops the new one. Taking hands
// back the kept one resized to the asked size, or makes a new one when none is kept, or returns
// null with an error when the size cannot be made.
TEST(ViewerContext, OneKeptContextIsTakenAtTheSizeAsked)
{
    // Whatever an earlier test left kept goes first.
    auto earlier = takeViewerContext(4, 4);
    std::string error;
    auto context = platform::gl::Context::create(8, 6, &error);
    ASSERT_TRUE(context) << error;
    const platform::gl::Context* kept = context.get();
    keepViewerContext(std::move(context));
    keepViewerContext(platform::gl::Context::create(2, 2)); // one is kept already: this one goes
    auto taken = takeViewerContext(10, 3);
    ASSERT_EQ(taken.get(), kept);
    EXPECT_EQ(taken->width(), 10);
    EXPECT_EQ(taken->height(), 3);
    // Read-back is RGBA at the new size: 10 * 3 * 4 = 120 bytes.
    EXPECT_EQ(taken->readPixels().rgba.size(), 10u * 3 * 4);
    auto another = takeViewerContext(5, 5);
    ASSERT_TRUE(another) << "none kept: a new one";
    EXPECT_NE(another.get(), kept);
    // A size no context can take gives nothing, kept context or not.
    keepViewerContext(std::move(another));
    // A width of 1 << 20 fails even with a context kept, and fills error.
    EXPECT_FALSE(takeViewerContext(1 << 20, 3, &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(ViewerWidget, NextViewDrawsOnTheClosedOnesContextAsOnANewOne)
{
    writeTextProject(folder, true);
    // No context kept: the first view makes a new one.
    auto held = takeViewerContext(kWidth, kHeight);
    auto first = open();
    ASSERT_TRUE(first->meshLoaded());
    first->drawView(0);
    // copy() keeps this frame as it is while the view draws later frames.
    const QImage onNew = first->lastFrame().copy();
    // Leave state behind: the overlay's blending and texture, a flash.
    first->ToggleGyro();
    ASSERT_FALSE(first->ScreenShotToPhotoAlbum().empty());
    first->drawView(0);
    // And an error nobody read, which the next texture upload must not take
    // for its own.
    glEnable(GL_TEXTURE_ENV);
    const platform::gl::Context* context = first->context();
    // Closing the first view keeps its context; the second view must receive the same pointer.
    first.reset();

    auto second = open();
    EXPECT_EQ(second->context(), context);
    EXPECT_EQ(second->textureIds().size(), 1u);
    second->drawView(0);
    // Pixel for pixel equal to the first view's first frame, so no blending, overlay texture,
    // flash or pending error leaks into the new view.
    EXPECT_EQ(second->lastFrame(), onNew);
    EXPECT_GT(qRed(centre(*second)), 240);
}

} // namespace
} // namespace tamblin::engine
