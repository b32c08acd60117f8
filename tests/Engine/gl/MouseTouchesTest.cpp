/*
 * Checks how MouseTouches maps mouse input on a 400 x 300 view to touch points. A held button
 * gives one or two fingers that follow later moves, and release ends the gesture so moves return
 * nothing. A wheel turn gives a pair of two-finger positions, before and after, pinched about the
 * view's centre.
 */
#include "Engine/view/MouseTouches.h"

#include <gtest/gtest.h>

namespace tamblin::engine {
namespace {

TEST(MouseTouches, ButtonsBecomeOneOrTwoFingers)
{
    MouseTouches mouse(400, 300);
    EXPECT_FALSE(mouse.move({10, 10})) << "no button held";
    struct Case {
        MouseTouches::Button button;
        ScreenPoint at;
        std::vector<ScreenPoint> fingers;
    };
    const Case cases[] = {
        {MouseTouches::Button::Left, {100, 50}, {{100, 50}}},
        // The mirror image about the centre: circling twists, radial moves pinch.
        {MouseTouches::Button::Right, {100, 50}, {{100, 50}, {300, 250}}},
        // Two fingers side by side moving together: a pan.
        {MouseTouches::Button::Middle, {100, 50}, {{80, 50}, {120, 50}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mouse.press(c.button, c.at), c.fingers);
        const auto moved = mouse.move({c.at.x + 10, c.at.y});
        ASSERT_TRUE(moved);
        EXPECT_EQ(moved->size(), c.fingers.size());
        // Only the first finger is checked, and it moves by the same 10 pixels as the mouse.
        EXPECT_EQ(moved->front().x, c.fingers.front().x + 10);
        mouse.release();
        EXPECT_FALSE(mouse.move(c.at));
    }
}

TEST(MouseTouches, WheelPinchesAboutTheCentre)
{
    const MouseTouches mouse(400, 300);
    const auto [before, after] = mouse.wheel(120);
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(after.size(), 2u);
    const auto spread = [](const std::vector<ScreenPoint>& p) { return p[1].x - p[0].x; };
    // One notch of 120 scales the spread by 1.1. The call with -240 below is two notches back,
    // giving 1 / 1.1^2 = 1 / 1.21.
    EXPECT_FLOAT_EQ(spread(after) / spread(before), 1.1f) << "one notch forward spreads: closer";
    EXPECT_FLOAT_EQ((after[0].x + after[1].x) / 2, 200);
    EXPECT_FLOAT_EQ(after[0].y, 150);
    const auto [from, to] = mouse.wheel(-240);
    EXPECT_NEAR(spread(to) / spread(from), 1 / 1.21f, 1e-5);
}

} // namespace
} // namespace tamblin::engine
