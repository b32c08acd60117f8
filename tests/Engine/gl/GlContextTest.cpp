/*
 * Checks the offscreen GL Context and the DisplayLink timer. A context is created at a size and
 * made current before any GL call. It is drawn with plain clears and read back as a Frame whose
 * first row is the top of the image. A refused resize leaves the earlier size in place, and each
 * of two contexts keeps its own framebuffer. The DisplayLink test drives a ManualRunLoop by hand,
 * so time passes only when the test calls advance.
 */
#include "platform/ManualRunLoop.h"
#include "platform/gl/Context.h"
#include "platform/gl/DisplayLink.h"

#include <GLES/gl.h>
#include <gtest/gtest.h>

namespace tamblin::platform::gl {
namespace {

TEST(GlContext, ClearsAndReadsBackWithTheTopRowFirst)
{
    std::string error;
    auto context = Context::create(8, 6, &error);
    ASSERT_TRUE(context) << error;
    ASSERT_TRUE(context->makeCurrent());
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // Paint only the bottom two rows (GL's origin is the bottom left).
    glEnable(GL_SCISSOR_TEST);
    // GL's bottom-left origin makes the scissored rows 0 and 1 the bottom two. In the 6-row frame
    // read top-first these are rows 5 and 4, so row 3 must stay blue.
    glScissor(0, 0, 8, 2);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    const Frame frame = context->readPixels();
    ASSERT_EQ(frame.width, 8);
    ASSERT_EQ(frame.height, 6);
    EXPECT_EQ(frame.pixel(3, 0)[2], 255) << "top row is the blue clear";
    EXPECT_EQ(frame.pixel(3, 0)[0], 0);
    EXPECT_EQ(frame.pixel(3, 5)[0], 255) << "bottom row is the red band";
    EXPECT_EQ(frame.pixel(3, 4)[0], 255);
    EXPECT_EQ(frame.pixel(3, 3)[0], 0);
}

TEST(GlContext, ResizeKeepsTheOldSizeWhenRefused)
{
    auto context = Context::create(4, 4);
    ASSERT_TRUE(context);
    EXPECT_TRUE(context->resize(10, 3));
    EXPECT_EQ(context->readPixels().width, 10);
    // Both a zero width and a width of 1 << 20 (1048576) are refused. The checks below show that
    // the 10 x 3 size from the accepted resize survives both.
    EXPECT_FALSE(context->resize(0, 3));
    EXPECT_FALSE(context->resize(1 << 20, 3));
    EXPECT_EQ(context->width(), 10);
    EXPECT_EQ(context->height(), 3);
    // 10 x 3 pixels at 4 bytes each gives 120 bytes.
    EXPECT_EQ(context->readPixels().rgba.size(), 10u * 3 * 4);
}

TEST(GlContext, TwoContextsKeepTheirOwnFramebuffers)
{
    auto first = Context::create(2, 2);
    auto second = Context::create(3, 3);
    ASSERT_TRUE(first && second);
    // Each clear goes to whichever context is current, so the order of makeCurrent calls decides
    // which framebuffer ends white and which ends black.
    first->makeCurrent();
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    second->makeCurrent();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(first->readPixels().pixel(1, 1)[1], 255);
    EXPECT_EQ(second->readPixels().pixel(1, 1)[1], 0);
}

TEST(GlContext, EmptySizeIsRefused)
{
    std::string error;
    EXPECT_FALSE(Context::create(0, 5, &error));
    EXPECT_FALSE(error.empty());
}

TEST(DisplayLink, CallsAtSixtyHertzWhileStarted)
{
    ManualRunLoop loop;
    int calls = 0;
    DisplayLink link(loop, [&](double) { ++calls; });
    loop.advance(std::chrono::milliseconds(100));
    // The link has not been started, so 100 ms of loop time must produce no call.
    EXPECT_EQ(calls, 0);
    link.start();
    loop.advance(std::chrono::milliseconds(1000));
    // One second at 60 Hz gives 60 calls, and the test accepts anything from 59 to 63.
    EXPECT_GE(calls, 59);
    EXPECT_LE(calls, 63);
    link.stop();
    const int stopped = calls;
    loop.advance(std::chrono::milliseconds(500));
    // After stop, another 500 ms must add no call.
    EXPECT_EQ(calls, stopped);
}

} // namespace
} // namespace tamblin::platform::gl
