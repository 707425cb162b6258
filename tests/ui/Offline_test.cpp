// Work Offline, the connection notifications and the new-version notice in the desktop
// program.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include "app/CSitegarnerDoc.h"
#include "engine/CCrawlEngine.h"
#include "net/Dialup.h"
#include "platform/ConnectionState.h"
#include "support/FixtureServer.h"
#include "ui/CLogBar.h"
#include "ui/CMainFrame.h"
#include "ui/CNewVersionDlg.h"
#include "ui/CSitegarnerApp.h"
#include "ui/CUiCrawlSink.h"
#include "UiSite.h"
#include "UiTestEnv.h"

namespace {

// Adds reading of the Log bar to the common fixture, so that tests can look for a message without
// knowing its row.
class OfflineUiTest : public UiTest {
protected:
    // What the Log bar shows, one row a line.
    std::string LogText() {
        CLogBar* log = Frame().LogBar();
        // Drained first so that messages not yet turned into rows are included. Every row then
        // ends in a line break, so a search text ending in "\n" must match up to the end of its
        // row.
        log->Drain();
        std::string text;
        for (int i = 0; i < log->Rows()->rowCount(); ++i)
            text += log->Rows()->Row(i).toStdString() + "\n";
        return text;
    }
    bool Contains(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
};

TEST_F(OfflineUiTest, WorkOfflineMarksTheTitleAndOutlivesTheProgram) {
    Start();
    CMainFrame& frame = Frame();
    EXPECT_EQ(frame.windowTitle().toStdString(), "No URL Selected - Sitegarner");
    frame.Action(cmd::WorkOffline)->trigger();
    EXPECT_EQ(frame.windowTitle().toStdString(),
              "No URL Selected - [Working Offline] - Sitegarner");
    EXPECT_TRUE(frame.Action(cmd::WorkOffline)->isChecked());
    EXPECT_TRUE(IsWorkingOffline());

    // The next start finds the choice, and the same address is shown offline.
    Stop();
    // The window was not closed before Stop(), so the choice must already have been saved when the
    // command was triggered.
    Start();
    EXPECT_TRUE(Doc().Engine().IsWorkingOffline());
    EXPECT_EQ(Frame().windowTitle().toStdString(),
              "No URL Selected - [Working Offline] - Sitegarner");
    EXPECT_TRUE(Frame().Action(cmd::WorkOffline)->isChecked());
    Frame().Action(cmd::WorkOffline)->trigger();
    EXPECT_EQ(Frame().windowTitle().toStdString(), "No URL Selected - Sitegarner");
    EXPECT_FALSE(Frame().Action(cmd::WorkOffline)->isChecked());
    EXPECT_FALSE(IsWorkingOffline());
    // Going back online removes the state file, so a missing file stands for working online.
    EXPECT_FALSE(FileExists(connection::GetOfflineStatePath()));
}

TEST_F(OfflineUiTest, ADroppedLineEndsWorkingOfflineOrTheCrawl) {
    Start();
    CMainFrame& frame = Frame();
    EXPECT_TRUE(frame.IsConnected()) << "this platform reports its LAN as connected";
    frame.Action(cmd::WorkOffline)->trigger();
    ASSERT_TRUE(Doc().Engine().IsWorkingOffline());

    // The notification is called directly, so no real line has to drop. With no crawl running, it
    // ends offline mode.
    frame.OnDialupNotification(false);
    EXPECT_FALSE(frame.IsConnected());
    EXPECT_EQ(frame.GetPaneText(1), "Disconnected");
    EXPECT_FALSE(Doc().Engine().IsWorkingOffline()) << "idle and offline: back online";
    EXPECT_EQ(frame.windowTitle().toStdString(), "No URL Selected - Sitegarner");
    EXPECT_TRUE(Contains(LogText(), "Internet dial-up connection dropped.\n"));
    frame.OnDialupNotification(true);
    EXPECT_EQ(frame.GetPaneText(1), "Connected");
    EXPECT_TRUE(Contains(LogText(), "Internet dial-up connection opened.\n"));

    // During a crawl the line going stops it, as Stop does.
    CFixtureServer server;
    ServeClubSite(server, 100);
    // A crawl is running this time, so the same notification has to stop it, and the run must
    // count as aborted.
    frame.OpenAddress(server.Url("/"), true);
    ASSERT_TRUE(Doc().IsDownloading());
    frame.OnDialupNotification(false);
    EXPECT_TRUE(Doc().Engine().IsStopping());
    ASSERT_TRUE(WaitForIdle());
    EXPECT_TRUE(Doc().WasLastAborted());
}

TEST_F(OfflineUiTest, TheNewVersionNoticeNamesTheVersionAndTheHomePage) {
    // Qt needs an application object before any widget is made, and this test does not call
    // Start().
    TestApp();
    CNewVersionDlg dialog("8.1 beta", "https://home.example/sg?a=1&b=2");
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Sitegarner v8.1 beta Available");
    // The address stands inside HTML, so its "&" must come out as "&amp;": "a=1&b=2" becomes
    // "a=1&amp;b=2".
    EXPECT_EQ(dialog.HomePageLink()->text().toStdString(),
              "<a href=\"https://home.example/sg?a=1&amp;b=2\">Sitegarner Home Page</a>");
    // The "&" before "not" marks N as the shortcut key and is not displayed.
    EXPECT_EQ(dialog.NoMoreNoticesBox()->text().toStdString(),
              "Do &not notify me of future Sitegarner updates");
    EXPECT_FALSE(dialog.IsNoMoreNotices());
    dialog.NoMoreNoticesBox()->setChecked(true);
    EXPECT_TRUE(dialog.IsNoMoreNotices());
}

TEST_F(OfflineUiTest, ADownloadThreadWaitsForTheNoticeOnTheInterfaceThread) {
    Start();
    // Must exist before the worker starts, or the notice could open with nothing to answer it.
    CDialogAnswerer answerer;
    // -1 means no answer yet, so the wait below can tell a finished call from the answers 0 and 1.
    std::atomic<int> answer{-1};
    std::thread worker(
        [&] { answer = App().Sink()->ShowNewVersion("9.0", "https://home.example/") ? 1 : 0; });
    // The notice is shown on this thread while the worker waits for it, so this thread has to keep
    // handling events. Calling join() first would leave each waiting for the other.
    EXPECT_TRUE(WaitFor([&] { return answer.load() >= 0; }));
    worker.join();
    EXPECT_EQ(answer.load(), 0) << "the box was left clear";
    EXPECT_EQ(answerer.Shown(), QStringList{"Sitegarner v9.0 Available"});
}

}  // namespace
