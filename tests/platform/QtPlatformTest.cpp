#include "platform/qt/QtAlerts.h"
#include "platform/qt/QtRunLoop.h"
#include "support/EventWait.h"

#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

namespace tamblin::platform {
namespace {

TEST(QtRunLoop, WorkerPostAndWaitRunsOnGuiThread)
{
    QtRunLoop loop;
    std::thread::id ranOn;
    bool done = false;
    std::thread worker([&] {
        loop.postAndWait([&] { ranOn = std::this_thread::get_id(); });
        done = true;
    });
    // The worker blocks until the GUI thread runs the task.
    EXPECT_TRUE(test::runUntil([&] { return ranOn != std::thread::id(); }));
    worker.join();
    EXPECT_TRUE(done);
    EXPECT_TRUE(ranOn == std::this_thread::get_id());
}

TEST(QtRunLoop, TimersRepeatUntilCancelledAndSingleShotsFireOnce)
{
    QtRunLoop loop;
    int repeats = 0;
    int once = 0;
    const auto timer = loop.schedule(std::chrono::milliseconds(10), true, [&] { ++repeats; });
    loop.schedule(std::chrono::milliseconds(10), false, [&] { ++once; });
    EXPECT_TRUE(test::runUntil([&] { return repeats >= 3; }));
    loop.cancel(timer);
    const int afterCancel = repeats;
    test::runUntil([] { return false; }, 300); // time for the cancelled timer to fire, were it still there
    EXPECT_EQ(repeats, afterCancel);
    EXPECT_EQ(once, 1);
}

TEST(QtAlerts, ShowsTitleMessageButtonsAndReportsThePressedOne)
{
    QtAlerts alerts;
    int answer = -1;
    alerts.show(Alert{"Unable to Connect", "The server cannot be reached.", {"Cancel", "OK"}, 7},
                [&](int index) { answer = index; });
    QMessageBox* box = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* candidate = qobject_cast<QMessageBox*>(widget); candidate != nullptr && candidate->isVisible()) {
            box = candidate;
        }
    }
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Unable to Connect");
    EXPECT_EQ(box->informativeText(), "The server cannot be reached.");
    const auto buttons = box->buttons();
    ASSERT_EQ(buttons.size(), 2);
    QPushButton* ok = nullptr;
    for (QAbstractButton* button : buttons) {
        if (button->text() == "OK") {
            ok = qobject_cast<QPushButton*>(button);
        }
    }
    ASSERT_NE(ok, nullptr);
    ok->click();
    EXPECT_TRUE(test::runUntil([&] { return answer != -1; }));
    EXPECT_EQ(answer, 1);
}

TEST(QtAlerts, BoxesLeftUnansweredCloseWithTheAlerts)
{
    QPointer<QMessageBox> answered;
    QPointer<QMessageBox> unanswered;
    {
        QtAlerts alerts;
        alerts.show(Alert{"Welcome", "First.", {"OK"}, 0});
        alerts.show(Alert{"Unable to Connect", "Second.", {"OK"}, 0});
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) {
                (box->text() == "Welcome" ? answered : unanswered) = box;
            }
        }
        ASSERT_TRUE(answered && unanswered);
        answered->buttons().front()->click();
        EXPECT_TRUE(test::runUntil([&] { return answered.isNull(); }));
        EXPECT_FALSE(unanswered.isNull());
    }
    EXPECT_TRUE(unanswered.isNull());
}

} // namespace
} // namespace tamblin::platform
