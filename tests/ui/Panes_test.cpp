/*
 * Checks the docked panes of a running main window: log, thread, batch and filter. The shared
 * fixture starts the program, fixes the window's size and empties both the log pane and the queue
 * behind it. A message goes first into the global queue and reaches the pane only when it is
 * drained, by a direct call or by the pane's timer. Thread rows travel in a similar way from a
 * global status board, which the pane copies on refresh.
 */
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <QTreeView>

#include "common/Log.h"
#include "engine/CCrawlEngine.h"
#include "app/CSitegarnerDoc.h"
#include "ui/CBatchBar.h"
#include "ui/CLogBar.h"
#include "ui/CMainFrame.h"
#include "ui/CThreadBar.h"
#include "UiTestEnv.h"

namespace {

class PanesTest : public UiTest {
protected:
    // Both ends of the log are emptied, the pane and then the queue, so that messages from
    // starting the program cannot upset the exact row counts below.
    void SetUp() override {
        UiTest::SetUp();
        Start();
        Frame().resize(900, 700);
        QTest::qWait(20);
        m_pLog = Frame().LogBar();
        m_pLog->ClearLog();
        GetLogQueue().Clear();
    }
    // Drains by hand instead of waiting for the timer, then lets the event loop turn for a moment
    // so that the view has laid out the new rows before a test reads the scroll bar.
    void Log(int count, const char* prefix) {
        for (int i = 0; i < count; ++i)
            LogMessage(std::string(prefix) + std::to_string(i));
        m_pLog->Drain();
        QTest::qWait(10);
    }
    QScrollBar* Bar() { return m_pLog->List()->verticalScrollBar(); }

    CLogBar* m_pLog = nullptr;
};

TEST_F(PanesTest, TheLogFollowsNewRowsOnlyWhileTheEndIsOnView) {
    EXPECT_TRUE(m_pLog->FollowsEnd()) << "an empty list follows";
    Log(200, "first ");
    ASSERT_EQ(m_pLog->Rows()->rowCount(), 200);
    EXPECT_EQ(Bar()->value(), Bar()->maximum()) << "the view followed to the end";
    EXPECT_GT(Bar()->maximum(), 0);
    EXPECT_TRUE(m_pLog->FollowsEnd());

    m_pLog->List()->scrollToTop();
    QTest::qWait(10);
    EXPECT_FALSE(m_pLog->FollowsEnd());
    Log(50, "second ");
    EXPECT_EQ(m_pLog->Rows()->rowCount(), 250);
    EXPECT_EQ(Bar()->value(), 0) << "a user who scrolled up is left where he is";

    m_pLog->List()->scrollToBottom();
    QTest::qWait(10);
    EXPECT_TRUE(m_pLog->FollowsEnd());
    Log(50, "third ");
    EXPECT_EQ(Bar()->value(), Bar()->maximum());
    // 200, 50 and 50 messages make 300 rows, so the last index is 299.
    QModelIndex last = m_pLog->Rows()->index(299);
    EXPECT_TRUE(m_pLog->List()->viewport()->rect().intersects(m_pLog->List()->visualRect(last)));
}

TEST_F(PanesTest, ALogOfOneRowStillFollows) {
    Log(1, "only ");
    EXPECT_TRUE(m_pLog->FollowsEnd());
    Log(300, "more ");
    EXPECT_EQ(Bar()->value(), Bar()->maximum());
    EXPECT_GT(Bar()->maximum(), 0);
}

TEST_F(PanesTest, TheLogShowsControlAndHighBytesAsSpacesAndClearLeavesTheQueue) {
    // Each byte is replaced on its own: the tab and 0x7f give one space each, while the accented
    // letter is two bytes in UTF-8 and leaves two spaces before the full stop.
    LogMessage("tab\there, del\x7f, high\xc3\xa9.");
    LogMessage("");
    m_pLog->Drain();
    ASSERT_EQ(m_pLog->Rows()->rowCount(), 2);
    EXPECT_EQ(m_pLog->Rows()->Row(0).toStdString(), "tab here, del , high  .");
    EXPECT_EQ(m_pLog->Rows()->Row(1), "") << "an empty message is an empty row";

    // The event loop is not run on purpose between this message and the count below, so the pane's
    // timer has no turn in which to take the message out first.
    LogMessage("waiting");
    Frame().Action(cmd::ClearLog)->trigger();
    EXPECT_EQ(m_pLog->Rows()->rowCount(), 0);
    EXPECT_EQ(GetLogQueue().GetCount(), 1u) << "the queue keeps what the pane has not shown";
    m_pLog->Drain();
    EXPECT_EQ(m_pLog->Rows()->rowCount(), 1);
}

TEST_F(PanesTest, TheLogDrainsOnItsTimer) {
    LogMessage("by the timer");
    // Drain is not called here, so the row can come only from the timer. qWaitFor keeps the event
    // loop turning and gives up after three seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_pLog->Rows()->rowCount() == 1; }, 3000));
}

TEST_F(PanesTest, ThreadRowsAreNeverRemoved) {
    CThreadBar* bar = Frame().ThreadBar();
    CThreadStatusBoard& board = GetThreadStatusBoard();
    for (int slot = 0; slot < 4; ++slot)
        board.Set(slot, "Thread ended");
    bar->Refresh();
    // Taken as the base for the later checks, since the board may show more than the four slots
    // set here.
    int before = bar->Rows()->rowCount();
    ASSERT_GE(before, 4);
    board.Set(0, "Received response");
    board.Set(1, "Reading robots file.");
    bar->Refresh();
    EXPECT_EQ(bar->Rows()->rowCount(), before);
    // Slots count from 0 but rows are labelled from 1, so slot 3 reads "4: ...".
    EXPECT_EQ(bar->Rows()->Row(0), "1: Received response");
    EXPECT_EQ(bar->Rows()->Row(1), "2: Reading robots file.");
    EXPECT_EQ(bar->Rows()->Row(3), "4: Thread ended");
    bar->Refresh();
    EXPECT_EQ(bar->Rows()->rowCount(), before) << "nothing changed, nothing copied";
    EXPECT_EQ(bar->List()->model()->headerData(0, Qt::Horizontal).toString(), "Thread Information");
    EXPECT_EQ(Frame().LogBar()->List()->model()->headerData(0, Qt::Horizontal).toString(),
              "Log Information");
}

TEST_F(PanesTest, TheBatchBarListsTheBatchList) {
    CBatchBar* bar = Frame().BatchBar();
    EXPECT_TRUE(bar->isHidden()) << "created hidden";
    Doc().Engine().SetBatch({"http://one.example/", "http://two.example/"});
    Frame().ShowBatchBar();
    EXPECT_FALSE(bar->isHidden());
    ASSERT_EQ(bar->Rows()->rowCount(), 2);
    EXPECT_EQ(bar->Rows()->Row(1), "http://two.example/");
    Doc().Engine().ResetBatch(true);
}

TEST_F(PanesTest, TheBarsHaveTheirCaptionsAndPlaces) {
    struct Row {
        int id;
        const char* caption;
        Qt::DockWidgetArea area;
    };
    // The id finds the menu action of a bar. The caption serves twice, as the object name that
    // findChild looks for and as the expected window title.
    const Row rows[] = {{107, "Log", Qt::TopDockWidgetArea},
                        {110, "Thread", Qt::TopDockWidgetArea},
                        {108, "Batch", Qt::RightDockWidgetArea},
                        {112, "Filter", Qt::RightDockWidgetArea}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.caption);
        auto* bar = Frame().findChild<QDockWidget*>(row.caption);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->windowTitle(), row.caption);
        EXPECT_EQ(Frame().dockWidgetArea(bar), row.area);
        EXPECT_EQ(Frame().Action(row.id)->isCheckable(), true);
    }
}

}  // namespace
