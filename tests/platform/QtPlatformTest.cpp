/*
 * Drives QtRunLoop and QtAlerts against real Qt widgets, waiting on conditions with
 * test::runUntil. The run-loop tests check two things. A postAndWait from a worker thread returns
 * only after the task has run on the test's own thread. A repeating timer keeps firing until
 * cancelled, while a single shot fires once. The alert tests open an alert or sheet over a shown
 * QWidget and inspect the WindowSheet listed by open(): its parent, headline and panel geometry.
 * They then answer it by clicking a button or tapping the window.
 */
#include "platform/qt/QtAlerts.h"
#include "platform/qt/QtRunLoop.h"
#include "platform/qt/WindowSheet.h"
#include "support/EventWait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTest>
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
    // The worker captures loop, ranOn and done by reference. It is joined before they go out of
    // scope, so the references never dangle.
    std::thread worker([&] {
        loop.postAndWait([&] { ranOn = std::this_thread::get_id(); });
        done = true;
    });
    // The worker blocks until the GUI thread runs the task.
    EXPECT_TRUE(test::runUntil([&] { return ranOn != std::thread::id(); }));
    // Join only after the task has run, since postAndWait holds the worker until then.
    worker.join();
    EXPECT_TRUE(done);
    // The task ran on the thread that owns the QtRunLoop, which is this test's thread.
    EXPECT_TRUE(ranOn == std::this_thread::get_id());
}

TEST(QtRunLoop, TimersRepeatUntilCancelledAndSingleShotsFireOnce)
{
    QtRunLoop loop;
    int repeats = 0;
    int once = 0;
    // Both timers use a 10 ms interval. Only the repeating one's handle is kept, since the single
    // shot is never cancelled.
    const auto timer = loop.schedule(std::chrono::milliseconds(10), true, [&] { ++repeats; });
    loop.schedule(std::chrono::milliseconds(10), false, [&] { ++once; });
    EXPECT_TRUE(test::runUntil([&] { return repeats >= 3; }));
    loop.cancel(timer);
    const int afterCancel = repeats;
    test::runUntil([] { return false; }, 300); // time for the cancelled timer to fire, were it still there
    // Any firing after cancel would raise repeats past the count taken at cancel.
    EXPECT_EQ(repeats, afterCancel);
    // The wait spans many 10 ms periods, yet the single shot must have fired exactly once.
    EXPECT_EQ(once, 1);
}

// Every alert and sheet is drawn inside the window in front, never as a
// desktop box of its own: centred when it is an alert, from the bottom edge
// on a handset, under its button on a tablet; titled in bold.
TEST(QtAlerts, AlertsAndSheetsSitInsideTheWindowTitledAndAnchored)
{
    // The expected spot for the panel: centred in the window, at its bottom edge, or below the
    // anchor button.
    enum class Place { Centre, Bottom, UnderAnchor };
    struct Case {
        const char* name;
        QSize window;
        Alert alert;
        bool anchored;
        Place place;
        QString headline;
    };
    // Window size decides the layout: 1024x768 is treated as a tablet and 320x480 as a phone. The
    // transposed 768x1024 checks that a portrait tablet still anchors its sheets.
    const QSize tablet(1024, 768);
    const QSize phone(320, 480);
    const Alert titled{"Delete Project", "Delete this project and its files from this device?", {"Cancel", "Delete"}, 0};
    // An alert with no title is headlined by its message. A sheet has neither, so its expected
    // headline is empty.
    const Alert untitled{"", "You must Sign In to make a new capture", {"OK"}, 0};
    const Alert sheet{"", "", {"Save Image", "Email Capture", "Cancel"}, 0};
    const Case cases[] = {
        {"tablet alert", tablet, titled, false, Place::Centre, "Delete Project"},
        {"phone alert", phone, titled, false, Place::Centre, "Delete Project"},
        {"tablet alert without a title", tablet, untitled, false, Place::Centre, "You must Sign In to make a new capture"},
        {"phone alert without a title", phone, untitled, false, Place::Centre, "You must Sign In to make a new capture"},
        {"tablet sheet from its button", tablet, sheet, true, Place::UnderAnchor, ""},
        {"tablet sheet without a button", tablet, sheet, false, Place::Centre, ""},
        {"phone sheet", phone, sheet, true, Place::Bottom, ""},
        {"portrait tablet sheet", tablet.transposed(), sheet, true, Place::UnderAnchor, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(c.window);
        window.show();
        QtAlerts alerts(&window);
        int answer = -1;
        // The anchor button is 80x44 at the top, its left edge 160 px from the right. On the
        // 320-wide phone it spans x 160 to 239 and y 0 to 43.
        const QRect button(c.window.width() - 160, 0, 80, 44);
        // showFrom takes the anchor in global coordinates, so the window-local corner is mapped
        // first.
        const QPoint corner = window.mapToGlobal(button.topLeft());
        if (c.anchored) {
            alerts.showFrom(c.alert, AlertAnchor{corner.x(), corner.y(), button.width(), button.height()},
                            [&](int index) { answer = index; });
        } else {
            alerts.show(c.alert, [&](int index) { answer = index; });
        }
        // Each show or showFrom call must list exactly one open sheet.
        ASSERT_EQ(alerts.open().size(), 1u);
        WindowSheet* shown = alerts.open().front();
        EXPECT_EQ(shown->parentWidget(), &window);
        EXPECT_EQ(shown->headline(), c.headline);
        const QRect panel = shown->panel()->geometry();
        // The panel must lie wholly inside the window; the streamed text prints its geometry on
        // failure.
        EXPECT_TRUE(window.rect().contains(panel))
            << panel.x() << "," << panel.y() << " " << panel.width() << "x" << panel.height();
        // The minimum height is 44 px per button when there are more than two, otherwise 44. For
        // example, the three-button sheet needs at least 132.
        EXPECT_GE(panel.height(), 44 * static_cast<int>(c.alert.buttons.size() > 2 ? c.alert.buttons.size() : 1));
        switch (c.place) {
        case Place::Centre:
            EXPECT_NEAR(panel.center().x(), window.rect().center().x(), 1);
            EXPECT_NEAR(panel.center().y(), window.rect().center().y(), 1);
            break;
        case Place::Bottom:
            // On a phone the panel's bottom sits 8 px above the window's bottom row, give or take
            // 1 px.
            EXPECT_NEAR(panel.bottom(), window.rect().bottom() - 8, 1);
            break;
        case Place::UnderAnchor:
            // The panel starts below the button and spans the button's centre x.
            EXPECT_GT(panel.top(), button.bottom());
            EXPECT_LE(panel.left(), button.center().x());
            EXPECT_GE(panel.right(), button.center().x());
            break;
        }
        // The last button answers with its own index, wherever it is drawn.
        const int last = static_cast<int>(c.alert.buttons.size()) - 1;
        // For example, the index is 2 for the sheet and 0 for the one-button untitled alert.
        shown->button(last)->click();
        EXPECT_EQ(answer, last);
        // Answering closes the sheet, possibly only once more events have run, hence the wait
        // until open() empties.
        EXPECT_TRUE(test::runUntil([&] { return alerts.open().empty(); }));
    }
}

// A tap beside a sheet is its cancel button, wherever that sits; an alert
// waits for one of its own buttons.
TEST(QtAlerts, TapBesideASheetCancelsAndAlertsLeftOpenCloseWithTheAlerts)
{
    QWidget window;
    window.resize(320, 480);
    window.show();
    // QPointer clears itself when its WindowSheet is deleted, so it can still be checked after
    // alerts is gone.
    QPointer<WindowSheet> unanswered;
    {
        QtAlerts alerts(&window);
        int answer = -1;
        alerts.show(Alert{"", "", {"Cancel", "Return to Home Screen", "Restart Capture"}, 0}, [&](int index) { answer = index; });
        // A click at (160, 10), near the top of the 320x480 window, falls beside the three-button
        // sheet. It must answer 0, the index of Cancel.
        QTest::mouseClick(alerts.open().front(), Qt::LeftButton, {}, QPoint(160, 10));
        EXPECT_EQ(answer, 0);
        alerts.show(Alert{"Welcome", "First.", {"OK"}, 0});
        // The same tap on a titled alert does nothing, so that alert stays as the only open entry.
        QTest::mouseClick(alerts.open().back(), Qt::LeftButton, {}, QPoint(160, 10));
        ASSERT_EQ(alerts.open().size(), 1u);
        unanswered = alerts.open().front();
    }
    // Destroying QtAlerts deleted the alert that was never answered.
    EXPECT_TRUE(unanswered.isNull());
}

} // namespace
} // namespace tamblin::platform
