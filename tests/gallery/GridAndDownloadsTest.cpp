/*
 * Tests the grid view and the download manager. GridGeometry is checked as plain layout
 * arithmetic. GridTest then shows a real kxGridView with a 320 x 246 viewport fed by Cells, which
 * is both its data source, building or reusing MyGridCell objects, and its delegate, logging
 * selections. FileServer runs an HTTP server on its own thread whose "/slow" handler blocks on a
 * gate. This lets the download tests look at the queue while one request is held, then release it.
 */
#include "gallery/kxDownloadManager.h"
#include "gallery/kxGridView.h"
#include "support/EventWait.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tamblin::gallery {
namespace {

// The expected numbers fit a 64-point cell on an 82-point step with an 18-point margin. 18 + 3 ×
// 82 = 264 fits in 320, but four columns would need 346, so there are 3 columns. 320 − 264 = 56 is
// the extra space, and half of it on the left gives x = 18 + 28 = 46. Ten items need 4 rows, so
// the content is 18 + 4 × 82 = 346 high.
TEST(GridGeometry, ColumnsExtraSpaceAndContentHeight)
{
    GridGeometry grid;
    grid.width = 320;
    grid.height = 200;
    grid.itemCount = 10;
    grid.layout();
    EXPECT_EQ(grid.columns, 3);
    EXPECT_EQ(grid.extraSpace, 56);
    EXPECT_EQ(grid.cellRect(0).x(), 46);
    EXPECT_EQ(grid.cellRect(4), QRect(46 + 82, 18 + 82, 64, 64));
    EXPECT_EQ(grid.rows, 4);
    EXPECT_EQ(grid.contentSize.height(), 346);
    grid.height = 500;
    grid.layout();
    EXPECT_EQ(grid.contentSize.height(), 500); // never less than the view

    grid.height = 200;
    grid.layout();
    // A point in the gap between cells 0 and 1, and one on cell 1.
    EXPECT_EQ(grid.indexAt(QPoint(46 + 64 + 9, 30)), -1);
    EXPECT_EQ(grid.indexAt(QPoint(46 + 82 + 10, 30)), 1);
    EXPECT_EQ(grid.indexAt(QPoint(46 + 82 + 10, 18 + 3 * 82 + 10)), -1); // row 3 has only cell 9
    EXPECT_EQ(grid.indexAt(QPoint(50, 18 + 3 * 82 + 10)), 9);
}

class Cells : public kxGridViewDataSource, public kxGridViewDelegate {
public:
    int count = 30;
    int made = 0;
    std::vector<std::string> told;

    int numberOfItemsInGridView(kxGridView&) override { return count; }
    kxGridViewCell* gridViewCellAtIndex(kxGridView& grid, int index) override
    {
        // A queued cell is reused when there is one; made counts only new cells, so it shows how
        // many were ever built.
        kxGridViewCell* cell = grid.dequeueReusableCellWithIdentifier("cell");
        if (cell == nullptr) {
            cell = new MyGridCell("cell");
            ++made;
        }
        // The label is set on every call because a reused cell still shows the index it had
        // before.
        static_cast<MyGridCell*>(cell)->label()->setText(QString::number(index));
        return cell;
    }
    void gridViewDidSelectCellAtIndex(kxGridView&, int index) override { told.push_back("select " + std::to_string(index)); }
    // Logged separately so the tap test sees both callbacks and their order.
    void gridViewDidSelectcellAtIndex(kxGridView&, int index, QPoint) override
    {
        told.push_back("select with touches " + std::to_string(index));
    }
};

// A shown grid whose viewport is 320 x 246 points: three rows in view.
class GridTest : public ::testing::Test {
protected:
    Cells cells;
    kxGridView grid;

    void SetUp() override
    {
        grid.setDataSource(&cells);
        grid.setGridViewDelegate(&cells);
        // The frame is added on both sides so the viewport itself is 320 × 246, exactly three
        // 82-point rows.
        grid.resize(320 + 2 * grid.frameWidth(), 246 + 2 * grid.frameWidth());
        grid.show();
        grid.reloadData();
    }
};

TEST_F(GridTest, ShowsOnlyTheRowsInViewAndReusesHiddenCells)
{
    // The geometry worked out in GridGeometry holds only at this width.
    ASSERT_EQ(grid.viewport()->width(), 320);
    // Rows 0 to 2 are in view: 9 cells.
    EXPECT_EQ(grid.visibleCellRange(), (CellRange{0, 9}));
    EXPECT_EQ(cells.made, 9);

    // 164 points scroll past rows 0 and 1, so indices 6 to 14 are in view and index 5 has no cell.
    grid.verticalScrollBar()->setValue(2 * 82); // rows 2 to 4
    EXPECT_EQ(grid.visibleCellRange(), (CellRange{6, 9}));
    EXPECT_EQ(grid.cellAtIndex(5), nullptr);
    ASSERT_NE(grid.cellAtIndex(6), nullptr);
    EXPECT_EQ(cells.made, 9); // the six cells that left the view came back as new rows
    // All six released cells were taken again, leaving the reuse queue empty.
    EXPECT_EQ(grid.reuseQueueSize(), 0u);

    grid.verticalScrollBar()->setValue(0);
    EXPECT_EQ(grid.visibleCellRange(), (CellRange{0, 9}));
    EXPECT_EQ(cells.made, 9); // back up: reused only
    // Cell 0 came from reuse, yet its label was reset to "0".
    EXPECT_EQ(static_cast<MyGridCell*>(grid.cellAtIndex(0))->label()->text(), "0");

    // With no items, reload sends all nine shown cells to the reuse queue.
    cells.count = 0;
    grid.reloadData();
    EXPECT_TRUE(grid.visibleCellRange().empty());
    EXPECT_EQ(grid.reuseQueueSize(), 9u);
}

TEST_F(GridTest, TapsSelectCellsButNotGaps)
{
    // Clicks go to the scrolled content widget, in its coordinates.
    QWidget* content = grid.widget();

    QTest::mouseClick(content, Qt::LeftButton, {}, QPoint(46 + 64 + 9, 30)); // the gap
    EXPECT_TRUE(cells.told.empty());
    EXPECT_FALSE(grid.haveSelectedIndex());

    QTest::mouseClick(content, Qt::LeftButton, {}, QPoint(46 + 82 + 10, 30));
    // One tap on cell 1 gives both callbacks, the plain one first. It marks the cell selected with
    // a view drawn 4 points beyond it on each side.
    EXPECT_EQ(cells.told, (std::vector<std::string>{"select 1", "select with touches 1"}));
    EXPECT_EQ(grid.selectedIndex(), 1);
    ASSERT_NE(grid.cellAtIndex(1)->selectedView(), nullptr);
    EXPECT_TRUE(grid.cellAtIndex(1)->selectedView()->isVisible());
    EXPECT_EQ(grid.cellAtIndex(1)->selectedView()->geometry(), grid.cellAtIndex(1)->geometry().adjusted(-4, -4, 4, 4));

    // A drag cancels the tap.
    QTest::mousePress(content, Qt::LeftButton, {}, QPoint(50, 30));
    // A move with the button held, between press and release; sendEvent delivers it at once.
    QMouseEvent move(QEvent::MouseMove, QPointF(60, 40), content->mapToGlobal(QPointF(60, 40)), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(content, &move);
    QTest::mouseRelease(content, Qt::LeftButton, {}, QPoint(60, 40));
    EXPECT_EQ(cells.told.size(), 2u);
    EXPECT_FALSE(grid.haveSelectedIndex()); // the touch cleared the selection
}

// A file server whose "/slow" answers are held until the test lets them go;
// counts requests and the slow answers it has finished.
class FileServer {
public:
    // Atomic because the handlers run on server threads while the test thread reads them.
    std::atomic<int> slowRequests{0};
    std::atomic<int> slowAnswered{0};

    FileServer()
    {
        m_server.Get("/fast", [](const httplib::Request&, httplib::Response& r) { r.set_content("fast", "image/jpeg"); });
        m_server.Get("/second", [](const httplib::Request&, httplib::Response& r) { r.set_content("second", "image/jpeg"); });
        m_server.Get("/slow", [this](const httplib::Request&, httplib::Response& r) {
            ++slowRequests;
            {
                std::unique_lock lock(m_gateMutex);
                // Each "/slow" request blocks here until the gate opens; the predicate also covers
                // a gate opened before the wait, and spurious wakeups.
                m_gateChanged.wait(lock, [this] { return m_gateOpen; });
            }
            r.set_content("slow", "image/jpeg");
            ++slowAnswered;
        });
        m_server.Get("/missing", [](const httplib::Request&, httplib::Response& r) { r.status = 404; });
        // bind_to_any_port picks a free local port; the loop waits until the server is listening,
        // so no request races its start.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running()) {
            std::this_thread::yield();
        }
    }
    // Lets every held and later "/slow" answer go.
    void answerSlowRequests()
    {
        {
            std::lock_guard lock(m_gateMutex);
            // The flag is set under the mutex so a handler between its check and its wait cannot
            // miss the notify.
            m_gateOpen = true;
        }
        m_gateChanged.notify_all();
    }
    ~FileServer()
    {
        // Opening the gate first lets any blocked handler return, so stop and join can finish.
        answerSlowRequests();
        m_server.stop();
        m_thread.join();
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::mutex m_gateMutex;
    std::condition_variable m_gateChanged;
    bool m_gateOpen = false;
};

TEST(kxDownloadManager, FetchesOneAtATimeInQueueOrder)
{
    FileServer server;
    kxDownloadManager downloads;
    QObject requester;
    std::vector<std::string> results;
    auto record = [&results](const std::optional<QByteArray>& bytes, const QVariant& info) {
        results.push_back(info.toString().toStdString() + "=" + (bytes ? bytes->toStdString() : std::string("nothing")));
    };
    downloads.downloadFile("slow", server.address(), false, &requester, record, "a");
    downloads.downloadFile("fast", server.address(), false, &requester, record, "b");
    // Queued with the flag true, "c" goes ahead of "b", which is still waiting. "missing" gets a
    // 404 and is called back with no bytes.
    downloads.downloadFile("second", server.address(), true, &requester, record, "c"); // while "slow" runs
    downloads.downloadFile("missing", server.address(), false, &requester, record, "d");
    // With no server address the request is not queued, so the length is 4, and it never calls
    // back.
    downloads.downloadFile("ignored", QString(), false, &requester, record, "e"); // no server: nothing
    EXPECT_EQ(downloads.queueLength(), 4u);
    // Once "/slow" has been reached, nothing else may have finished.
    ASSERT_TRUE(test::runUntil([&] { return server.slowRequests.load() == 1; }));
    EXPECT_TRUE(results.empty()) << "one download at a time: the others wait for the slow one";
    server.answerSlowRequests();
    ASSERT_TRUE(test::runUntil([&] { return results.size() == 4; }));
    EXPECT_EQ(results, (std::vector<std::string>{"a=slow", "c=second", "b=fast", "d=nothing"}));
}

TEST(kxDownloadManager, PauseAndResumeFetchAgainAndCallOnce)
{
    FileServer server;
    kxDownloadManager downloads;
    QObject requester;
    int calls = 0;
    downloads.downloadFile("slow", server.address(), false, &requester,
                           [&calls](const std::optional<QByteArray>& bytes, const QVariant&) {
                               ++calls;
                               EXPECT_EQ(bytes, QByteArray("slow"));
                           });
    ASSERT_TRUE(test::runUntil([&] { return server.slowRequests.load() == 1; }));
    // Pausing stops work on the running item but keeps it queued; resume sends it again, which is
    // the server's second request.
    downloads.pause();
    EXPECT_FALSE(downloads.processingQueueItem());
    EXPECT_EQ(downloads.queueLength(), 1u);
    downloads.resume();
    ASSERT_TRUE(test::runUntil([&] { return server.slowRequests.load() == 2; }));
    server.answerSlowRequests();
    // A late answer to the dropped request must not count: wait until the
    // server has answered both, then for whatever those answers queued.
    ASSERT_TRUE(test::runUntil([&] { return calls > 0 && server.slowAnswered.load() == 2; }));
    // Delivers answers that are already queued before counting.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(server.slowRequests.load(), 2);
}

TEST(kxDownloadManager, SaveDataWritesIntoExistingFoldersOnly)
{
    test::TempDir dir;
    const QString folder = QString::fromStdString(dir.path());
    // Saving into an existing folder succeeds, and the second save, with the last argument true,
    // replaces the first one's contents.
    EXPECT_TRUE(kxDownloadManager::saveData("one", folder, "scene.3dp", false));
    EXPECT_TRUE(kxDownloadManager::saveData("two", folder, "scene.3dp", true));
    EXPECT_EQ(test::readFile(dir.file("scene.3dp")), "two");
    // A missing folder is not created, and the save fails.
    EXPECT_FALSE(kxDownloadManager::saveData("x", folder + "/missing", "scene.3dp", true));
}

} // namespace
} // namespace tamblin::gallery
