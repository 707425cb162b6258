// What the window says about a crawl must be so: titles as the browser shows them, host names
// with their ports, the rate while objects are on their way, the run's time after its summary,
// the pending counts after a complete crawl, and what a stop waits for.
#include <gtest/gtest.h>

#include <QAction>
#include <QStatusBar>
#include <QTest>

#include "app/CSitegarnerDoc.h"
#include "engine/CCrawlEngine.h"
#include "engine/CCrawlStats.h"
#include "engine/CLink.h"
#include "support/FixtureServer.h"
#include "ui/CHistoryCombo.h"
#include "ui/CLinkTreeModel.h"
#include "ui/CListBar.h"
#include "ui/CLogBar.h"
#include "ui/CMainFrame.h"
#include "ui/CSitegarnerDetailsView.h"
#include "ui/CSitegarnerTreeView.h"
#include "UiSite.h"
#include "UiTestEnv.h"

namespace {

// Each test gets its own server, which has to outlive the program's crawl: gtest calls TearDown,
// which shuts the program down, before it destroys the fixture and m_server with it.
class TrueFiguresTest : public UiTest {
protected:
    void Go(const std::string& url) {
        Frame().AddressBox()->InsertFirst(url);
        Frame().Go();
    }
    // Asks the tree's model for its display text, the same string the view paints, so a test sees
    // titles, host names and any count after them together.
    QString TreeText(const CLink* link) {
        return Frame().TreeView()->Model()->IndexOf(link).data().toString();
    }
    // The log pane's rows, after what is queued has been drained.
    QStringList LogRows() {
        CLogBar* log = Frame().LogBar();
        log->Drain();
        QStringList rows;
        for (int i = 0; i < log->Rows()->rowCount(); ++i)
            rows << log->Rows()->Row(i);
        return rows;
    }
    // Returns 0 as long as the engine has no link for the path, so a WaitFor predicate can poll it
    // from before the page that names the object has been read.
    std::uint64_t BytesRead(const std::string& path) {
        CLink* link = Doc().Engine().FindVisited(m_server.Url(path));
        return link ? link->GetBytesRead() : 0;
    }
    CFixtureServer m_server;
};

// The same rule is checked in two places: the root's title in the tree and its child's title in
// the details list. Reference 8212 is decimal for U+2014, the dash expected below, and the second
// title adds a named reference that must become a plain "&".
TEST_F(TrueFiguresTest, TitlesShowTheCharactersTheirReferencesStandFor) {
    m_server.SetReply("/", CFixtureReply(200,
                                         "<html><head><title>Docs &#8212; Index</title></head>"
                                         "<body><a href=\"about.html\">a</a></body></html>"));
    m_server.SetReply("/about.html",
                      CFixtureReply(200,
                                    "<html><head><title>About these documents &#8212; "
                                    "Python &amp; more</title></head></html>"));
    Start();
    Doc().Engine().Settings().SetFlag(FLAG_SHOW_TITLES, true);
    Go(m_server.Url("/"));
    ASSERT_TRUE(WaitForIdle());
    CLink& root = Doc().Root();
    ASSERT_EQ(root.GetChildCount(), 1);
    CLink* about = static_cast<CLink*>(root.GetChild(0));
    EXPECT_EQ(TreeText(&root), QString::fromUtf8("Docs \u2014 Index"));
    // The details list shows the children of the selected link, so the root has to be selected
    // before RowOf can find the child's row.
    ASSERT_TRUE(Frame().TreeView()->SelectLink(&root));
    CDetailsModel* details = Frame().DetailsView()->Model();
    int row = details->RowOf(about);
    ASSERT_GE(row, 0);
    EXPECT_EQ(details->index(row, 0).data().toString(),
              QString::fromUtf8("About these documents \u2014 Python & more"));
}

TEST_F(TrueFiguresTest, HostNamesCarryAPortOtherThanTheSchemesOwn) {
    CFixtureServer other;
    other.SetReply("/x.html", CFixtureReply(200, "<html>x</html>"));
    m_server.SetReply(
        "/", CFixtureReply(200, "<html><a href=\"" + other.Url("/x.html") + "\">x</a></html>"));
    Start();
    Doc().Engine().Settings().SetFlag(FLAG_SHOW_TITLES, false);
    Go(m_server.Url("/"));
    ASSERT_TRUE(WaitForIdle());
    CLink& root = Doc().Root();
    ASSERT_EQ(root.GetChildCount(), 1);
    EXPECT_EQ(TreeText(&root), QString("127.0.0.1:%1/").arg(m_server.Port()));
    ASSERT_TRUE(Frame().TreeView()->SelectLink(&root));
    CDetailsModel* details = Frame().DetailsView()->Model();
    int row = details->RowOf(static_cast<CLink*>(root.GetChild(0)));
    ASSERT_GE(row, 0);
    EXPECT_EQ(details->index(row, 0).data().toString(),
              QString("127.0.0.1:%1/x.html").arg(other.Port()));
}

// The object stops after 65536 of its 200000 bytes for 4 seconds. The wait ends as soon as that
// first part is in, so the pane checks run during the pause, with the object begun but not
// complete.
TEST_F(TrueFiguresTest, TheRatePaneShowsWhatArrivesWhileAnObjectIsOnItsWay) {
    m_server.SetReply("/", CFixtureReply(200, "<html><a href=\"big.bin\">b</a></html>"));
    CFixtureReply big(200, std::string(200000, 'b'));
    big.m_strContentType = "application/octet-stream";
    big.m_nPauseAfter = 65536;
    big.m_nPauseMs = 4000;
    m_server.SetReply("/big.bin", big);
    Start();
    Frame().SetStatusText("Download complete");  // as an earlier run left it
    Go(m_server.Url("/"));
    ASSERT_TRUE(WaitFor([this] { return BytesRead("/big.bin") >= 65536; }));
    EXPECT_EQ(Frame().GetPaneText(0), "") << "the earlier run's end says nothing of this one";
    // No object has ended since the page: the transfer time says nothing of the paused one.
    QString rate = Frame().GetPaneText(1);
    EXPECT_TRUE(rate.endsWith("Kb/sec")) << rate.toStdString();
    // The first call may let a file in progress finish, depending on the settings; the second ends
    // it either way, so the test need not sit out the pause.
    Doc().StopCrawl();
    Doc().StopCrawl();
    EXPECT_TRUE(WaitForIdle());
}

TEST_F(TrueFiguresTest, TheSummaryIsFollowedByTheRunsWallClockTime) {
    ServeClubSite(m_server, 0);
    Start();
    Go(m_server.Url("/"));
    ASSERT_TRUE(WaitForIdle());
    QStringList rows = LogRows();
    // The last match belongs to the run just ended. It is -1 when the row is missing, and together
    // with the size check below this keeps done + 1 and done + 2 inside the list.
    int done = static_cast<int>(rows.lastIndexOf("Download complete"));
    ASSERT_GE(done, 0);
    ASSERT_LT(done + 2, rows.size());
    // The club site has 50 objects, one of them missing, so the row must say 49.
    EXPECT_TRUE(
        rows[done + 1].startsWith(QString("%1 links processed, ").arg(kClubSiteFetched - 1)))
        << rows[done + 1].toStdString();
    EXPECT_TRUE(rows[done + 1].endsWith("/sec."));
    EXPECT_TRUE(rows[done + 2].startsWith("Total time: ")) << rows[done + 2].toStdString();
    EXPECT_TRUE(rows[done + 2].endsWith(" (wall clock).")) << rows[done + 2].toStdString();
}

TEST_F(TrueFiguresTest, AfterACompleteCrawlNothingCountsAsWaitingAndTheFailedWaitToResume) {
    // The club site has a missing page (404) and a link to another host that the filters
    // refuse: neither waits for an answer.
    ServeClubSite(m_server, 0);
    Start();
    Go(m_server.Url("/"));
    ASSERT_TRUE(WaitForIdle());
    CLink& root = Doc().Root();
    EXPECT_EQ(root.GetPending(), 0);
    // A count of pending links would stand in parentheses at the end of the text. The root's own
    // title has none, so a closing one could only come from such a count.
    EXPECT_FALSE(TreeText(&root).endsWith(")")) << TreeText(&root).toStdString();
    // This section's page is the only one that links to the missing guide, so a failed answer
    // still counted as pending would show here.
    CLink* plants = Doc().Engine().FindVisited(m_server.Url("/plants/"));
    ASSERT_NE(plants, nullptr);
    EXPECT_EQ(plants->GetPending(), 0) << "its missing page was answered";
    // The resume list holds what the next Go tries again: the one page that failed.
    EXPECT_EQ(Frame().GetPaneText(2), "1 to resume");
}

// The file pauses for 30 seconds after its first 1000 bytes, while the last wait allows 15. The
// crawl can therefore only become idle in time if the second Stop really ends the transfer.
TEST_F(TrueFiguresTest, AStopThatLetsFilesFinishSaysSoAndASecondStopEndsThem) {
    m_server.SetReply("/", CFixtureReply(200, "<html><a href=\"slow.bin\">s</a></html>"));
    CFixtureReply slow(200, std::string(100000, 's'));
    slow.m_strContentType = "application/octet-stream";
    slow.m_nPauseAfter = 1000;
    slow.m_nPauseMs = 30000;
    m_server.SetReply("/slow.bin", slow);
    Start();
    Doc().Engine().Settings().SetFlag(FLAG_FINISH_FILES, true);
    Go(m_server.Url("/"));
    // Stop must come while the file is under way; before its first bytes there might be nothing in
    // progress to wait for.
    ASSERT_TRUE(WaitFor([this] { return BytesRead("/slow.bin") >= 1000; }));
    CMainFrame& frame = Frame();
    QAction* stop = frame.Action(cmd::Stop);
    // Refreshing by hand here and after each Stop makes the pane and the action current at once,
    // so the checks do not hang on when the program would do it.
    frame.UpdateStatus();
    ASSERT_TRUE(stop->isEnabled());
    stop->trigger();
    frame.UpdateStatus();
    EXPECT_TRUE(Doc().IsDownloading()) << "the file in progress may finish";
    EXPECT_EQ(frame.GetPaneText(0),
              "Stopping: waiting for the files in progress to finish. Stop again to end them.");
    EXPECT_TRUE(stop->isEnabled()) << "a second Stop is possible";
    stop->trigger();
    frame.UpdateStatus();
    // Holds in two cases: the crawl is already over, or it is still winding down and Stop is
    // disabled. Only an enabled Stop during a running crawl fails.
    EXPECT_FALSE(stop->isEnabled() && Doc().IsDownloading()) << "nothing is left to stop";
    // Well before the pause ends.
    ASSERT_TRUE(WaitForIdle(15000));
    EXPECT_EQ(frame.GetPaneText(0), "Download aborted.");
    QStringList rows = LogRows();
    // The list's contains compares whole rows, so the second, longer message cannot stand in for
    // this one.
    EXPECT_TRUE(rows.contains("Stopping..."));
    EXPECT_TRUE(rows.contains("Stopping the files in progress too..."));
}

}  // namespace
