/*
 * Drives the main window as a user would and checks what it shows: enabled commands, status pane
 * texts, address history, restored layout, tray frames, and the sound and report hooks. Start()
 * has to come before Frame() or Doc(), and tests of persistence run Stop() and Start() again to
 * see what the settings store brings back. Crawl tests serve pages from a CFixtureServer, put its
 * address into the address box or the batch list, set off Go and wait for a condition instead of a
 * fixed time where they can. Command states are checked after UpdateStatus(), so a check placed
 * before that call could see the previous state.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>
#include <QMessageBox>

#include <filesystem>

#include "app/CSitegarnerDoc.h"
#include "engine/CCrawlEngine.h"
#include "platform/SettingsStore.h"
#include "support/FixtureServer.h"
#include "ui/CFilterBar.h"
#include "ui/CHistoryCombo.h"
#include "ui/CLogBar.h"
#include "ui/CNodeTreeCtrl.h"
#include "ui/CMainFrame.h"
#include "ui/CSitegarnerApp.h"
#include "ui/CSitegarnerDetailsView.h"
#include "ui/CThreadBar.h"
#include "ui/CTrayIcon.h"
#include "ui/KeyLocks.h"
#include "UiSite.h"
#include "UiTestEnv.h"

namespace {

class MainFrameTest : public UiTest {};

// Reads the action as it stands and refreshes nothing, so run UpdateStatus() first after any
// change of state.
bool Enabled(CMainFrame& frame, int id) {
    return frame.Action(id)->isEnabled();
}

TEST_F(MainFrameTest, CommandsAreEnabledByTheDownloadState) {
    CFixtureServer server;
    ServeClubSite(server, 150);
    Start();
    CMainFrame& frame = Frame();
    // These must be enabled when idle, disabled during the crawl and enabled again once it has
    // ended. The same list is walked in all three phases, so a new command of this kind needs only
    // an entry here.
    const int idleOnly[] = {cmd::Go,           cmd::ClearHistory,  cmd::ClearLinks,
                            cmd::FocusAddress, cmd::SaveProfileAs, cmd::SaveProfile,
                            cmd::Options,      cmd::FilterSave,    cmd::FilterLoad,
                            cmd::FilterAdd,    cmd::FilterWizard};
    // These stay enabled whether or not a crawl runs, so they are checked both before Go and
    // during the download.
    const int always[] = {cmd::OpenProfile,  cmd::Exit,        cmd::ClearLog, cmd::HelpTopics,
                          cmd::About,        cmd::Restore,     cmd::ViewLog,  cmd::ViewFilters,
                          cmd::FilterExport, cmd::FilterImport};
    frame.UpdateStatus();
    for (int id : idleOnly) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(Enabled(frame, id));
    }
    for (int id : always)
        EXPECT_TRUE(Enabled(frame, id)) << id;
    EXPECT_FALSE(Enabled(frame, cmd::Stop));
    EXPECT_FALSE(Enabled(frame, cmd::FilterModify)) << "no filter is selected";
    EXPECT_FALSE(Enabled(frame, cmd::LinkSetAsRoot)) << "the root has no parent";

    frame.AddressBox()->InsertFirst(server.Url("/"));
    frame.Action(cmd::Go)->trigger();
    // Go starts the download before trigger() returns. The checks below mean nothing without a
    // running crawl, hence ASSERT.
    ASSERT_TRUE(Doc().IsDownloading());
    frame.UpdateStatus();
    for (int id : idleOnly)
        EXPECT_FALSE(Enabled(frame, id)) << id;
    for (int id : always)
        EXPECT_TRUE(Enabled(frame, id)) << id;
    EXPECT_TRUE(Enabled(frame, cmd::Stop));
    // The tree is polled for, unlike the actions, so the test does not rely on it being disabled
    // by the time UpdateStatus() returns.
    EXPECT_TRUE(WaitFor([&] { return !frame.FilterBar()->Tree()->isEnabled(); }))
        << "filters are not edited mid-crawl";

    // Stopping has two stages. After the first Stop the command stays enabled so that it can be
    // given again; the second disables it, even though the crawl may still need WaitForIdle() to
    // wind down.
    frame.Action(cmd::Stop)->trigger();
    frame.UpdateStatus();
    EXPECT_TRUE(Enabled(frame, cmd::Stop))
        << "files in progress may finish: a second Stop ends them";
    frame.Action(cmd::Stop)->trigger();
    frame.UpdateStatus();
    EXPECT_FALSE(Enabled(frame, cmd::Stop)) << "the stop bit is set and the transfers end";
    ASSERT_TRUE(WaitForIdle());
    frame.UpdateStatus();
    for (int id : idleOnly)
        EXPECT_TRUE(Enabled(frame, id)) << id;
    EXPECT_FALSE(Enabled(frame, cmd::Stop));
    EXPECT_TRUE(frame.FilterBar()->Tree()->isEnabled());
    // Pane 0 keeps the outcome after the crawl is over, and a stopped crawl reads differently from
    // one that ran to its end.
    EXPECT_EQ(frame.GetPaneText(0), "Download aborted.");
}

TEST_F(MainFrameTest, GoRunsTheBatchListWhateverTheAddressBoxHolds) {
    CFixtureServer server;
    // Any path gets a page without links, so the crawl finds nothing further to fetch and the
    // counts below come from the start addresses alone.
    server.SetCatchAll([](const CFixtureRequest&) { return CFixtureReply(200, "<html></html>"); });
    Start();
    CMainFrame& frame = Frame();
    Doc().Engine().SetBatch({server.Url("/one"), server.Url("/two")});
    frame.AddressBox()->InsertFirst(server.Url("/typed"));
    frame.Action(cmd::Go)->trigger();
    // Waits for the second batch entry as well as for the end of the download, so a pause after
    // "/one" could not end the wait early.
    ASSERT_TRUE(
        WaitFor([&] { return server.RequestCount("/two") == 1 && !Doc().IsDownloading(); }, 30000));
    EXPECT_EQ(server.RequestCount("/one"), 1u);
    EXPECT_EQ(server.RequestCount("/typed"), 0u);
    EXPECT_EQ(frame.GetPaneText(0), "Download complete");
}

TEST_F(MainFrameTest, AddressHistoryReplacesWithoutRegardToCaseAndClearRemovesTheSection) {
    Start();
    CHistoryCombo* box = Frame().AddressBox();
    // The third address differs from the first only in case. The list grows to a, then b and a;
    // the third commit drops the old a and puts the new spelling in front, which leaves two
    // entries, not three.
    const char* typed[] = {"http://a.example/", "http://b.example/", "HTTP://A.Example/"};
    for (const char* text : typed) {
        box->setEditText(text);
        box->Commit();
    }
    EXPECT_EQ(box->Entries(), (std::vector<std::string>{"HTTP://A.Example/", "http://b.example/"}));
    // The store is read straight after Commit(), so the history must be written at each commit,
    // newest first, and not only when the window closes.
    auto stored = store::ListValues("URL History");
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].second, "HTTP://A.Example/");
    EXPECT_EQ(stored[1].second, "http://b.example/");

    // Enter in the box commits and goes.
    box->setEditText("http://c.example/");
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(box->Entries().front(), "http://c.example/");
    EXPECT_EQ(store::ListValues("URL History").size(), 3u);
    // Return started a crawl, and ClearHistory is one of the commands disabled during a download,
    // so the crawl has to end first. Its result does not matter here.
    WaitForIdle();

    Frame().Action(cmd::ClearHistory)->trigger();
    EXPECT_EQ(box->count(), 0);
    EXPECT_TRUE(box->Text().empty());
    EXPECT_FALSE(store::SectionExists("URL History"));
    // Closing and restarting shows that nothing saved on the way out brings the cleared history
    // back.
    Frame().close();
    Stop();
    Start();
    EXPECT_EQ(Frame().AddressBox()->count(), 0);
    EXPECT_TRUE(Frame().AddressBox()->Text().empty());
}

TEST_F(MainFrameTest, StatusPanesDuringAndAfterACrawl) {
    CFixtureServer server;
    ServeClubSite(server, 120);
    Start();
    CMainFrame& frame = Frame();
    frame.UpdateStatus();
    EXPECT_EQ(frame.GetPaneText(1), "Connected");
    EXPECT_EQ(frame.GetPaneText(4), " No download active ");
    EXPECT_EQ(frame.GetPaneText(3), "0 threads");

    frame.AddressBox()->InsertFirst(server.Url("/"));
    frame.Go();
    // Eight requests put the crawl well under way, so the rate, pending and thread panes have
    // something to report.
    ASSERT_TRUE(WaitFor([&] { return server.Requests().size() >= 8; }));
    frame.UpdateStatus();
    EXPECT_TRUE(frame.GetPaneText(1).endsWith("/sec")) << frame.GetPaneText(1).toStdString();
    // The pane may count either kind of waiting address at this moment, so both endings are
    // accepted.
    EXPECT_TRUE(frame.GetPaneText(2).endsWith(" pending") ||
                frame.GetPaneText(2).endsWith(" to resume"));
    EXPECT_NE(frame.GetPaneText(3), "0 threads");
    EXPECT_EQ(frame.GetPaneText(4), "No time limit.");
    EXPECT_EQ(frame.windowTitle().toStdString(), server.Url("/").substr(7) + " - Sitegarner");

    ASSERT_TRUE(WaitForIdle());
    frame.UpdateStatus();
    EXPECT_EQ(frame.GetPaneText(0), "Download complete");
    EXPECT_EQ(frame.GetPaneText(1), "Connected");
    EXPECT_EQ(frame.GetPaneText(2), "1 to resume") << "the missing page waits for the next Go";
    EXPECT_EQ(frame.GetPaneText(3), "0 threads");
    EXPECT_EQ(frame.GetPaneText(4), " No download active ");
    // GetPaneText() must agree with the labels really on the bar, which are found by their object
    // names Pane1 to Pane4.
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(frame.statusBar()->findChild<QLabel*>(QString("Pane%1").arg(i))->text(),
                  frame.GetPaneText(i));
}

TEST_F(MainFrameTest, TheLockPanesShowTheirTextOnlyWhileTheLockIsOn) {
    Start();
    CMainFrame& frame = Frame();
    // The offscreen platform tells no lock states.
    EXPECT_FALSE(ReadKeyLocks().has_value());
    frame.UpdateStatus();
    for (int pane = 5; pane < 8; ++pane)
        EXPECT_EQ(frame.GetPaneText(pane), "") << pane;

    struct Case {
        // No value means that the lock states cannot be read, while CKeyLocks{} means that all
        // three are off. Both must leave the panes blank.
        std::optional<CKeyLocks> locks;
        const char* cap;
        const char* num;
        const char* scrl;
    };
    const Case cases[] = {
        {CKeyLocks{true, false, false}, "CAP", "", ""},
        {CKeyLocks{false, true, false}, "", "NUM", ""},
        {CKeyLocks{false, false, true}, "", "", "SCRL"},
        {CKeyLocks{true, true, true}, "CAP", "NUM", "SCRL"},
        {CKeyLocks{}, "", "", ""},
        {std::nullopt, "", "", ""},
    };
    std::optional<CKeyLocks> current;
    // The reader captures the variable by reference, so assigning to it in the loop is enough to
    // change what the frame reads next.
    frame.SetKeyLockReader([&] { return current; });
    QStatusBar* bar = frame.statusBar();
    for (const Case& c : cases) {
        current = c.locks;
        // The frame timer reads them again.
        ASSERT_TRUE(WaitFor([&] {
            return bar->findChild<QLabel*>("Pane5")->text() == c.cap &&
                   bar->findChild<QLabel*>("Pane6")->text() == c.num &&
                   bar->findChild<QLabel*>("Pane7")->text() == c.scrl;
        })) << c.cap
            << c.num << c.scrl;
        EXPECT_EQ(frame.GetPaneText(5), c.cap);
        EXPECT_EQ(frame.GetPaneText(6), c.num);
        EXPECT_EQ(frame.GetPaneText(7), c.scrl);
    }

    // Each is as wide as its text, on the right of the time pane, in order.
    QLabel* previous = bar->findChild<QLabel*>("Pane4");
    for (int pane = 5; pane < 8; ++pane) {
        QLabel* label = bar->findChild<QLabel*>(QString("Pane%1").arg(pane));
        const char* text[] = {"CAP", "NUM", "SCRL"};
        // The last case left the labels empty, so this width must be reserved for the text and not
        // follow from what is shown now. Pane 6, for instance, is measured against text[1], "NUM".
        EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(text[pane - 5]));
        EXPECT_GT(label->x(), previous->x()) << pane;
        previous = label;
    }
}

TEST_F(MainFrameTest, TheTimeLimitPaneCountsDownAndNeverBelowZero) {
    CFixtureServer server;
    ServeClubSite(server, 400);
    // Stored before Start() so that the limit is there when the program loads its settings; the
    // flag that turns it on is set on the running engine below.
    store::SetInt("General", "Max Total Time", 3);
    Start();
    Doc().Engine().Settings().SetFlag(FLAG_MAX_TIME, true);
    Frame().AddressBox()->InsertFirst(server.Url("/"));
    Frame().Go();
    // Whole seconds left: 3 at the very start, 2 a moment later.
    QString left = Frame().GetPaneText(4);
    EXPECT_TRUE(left == "2s remaining" || left == "3s remaining") << left.toStdString();
    QTest::qWait(3100);
    // 3100 ms is just past the 3 s limit. The crawl may already have ended, and then the pane no
    // longer counts; if it still runs, the pane must hold at zero and not show a negative time.
    if (Doc().IsDownloading()) {
        EXPECT_EQ(Frame().GetPaneText(4), "0.0s remaining");
    }
    WaitForIdle();
}

TEST_F(MainFrameTest, ClosingWhileDownloadingAsksAndNoKeepsTheDownload) {
    CFixtureServer server;
    ServeClubSite(server, 300);
    Start();
    CMainFrame& frame = Frame();
    frame.AddressBox()->InsertFirst(server.Url("/"));
    frame.Go();
    ASSERT_TRUE(Doc().IsDownloading());
    {
        // Each answerer lives only for its own block, so the two attempts to close get different
        // answers and separate lists of shown dialogs.
        CDialogAnswerer answer(QMessageBox::No);
        EXPECT_FALSE(frame.close());
        ASSERT_EQ(answer.Shown().size(), 1);
        EXPECT_EQ(answer.Shown()[0].toStdString(),
                  "Cannot close whilst a download is in progress.\n\nWould you like to end the "
                  "current download?");
    }
    EXPECT_TRUE(frame.isVisible());
    EXPECT_TRUE(Doc().IsDownloading());
    // No must leave the crawl fully untouched: not merely still running, but without a stop
    // request.
    EXPECT_FALSE(Doc().Engine().IsStopping());
    {
        CDialogAnswerer answer(QMessageBox::Yes);
        EXPECT_TRUE(frame.close());
        EXPECT_EQ(answer.Shown().size(), 1);
    }
    EXPECT_FALSE(frame.isVisible());
    EXPECT_TRUE(Doc().Engine().IsStopping());
    // The download ended before the window went, and its wait cursor with it.
    EXPECT_EQ(Doc().Engine().Queue().GetRunningCount(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(MainFrameTest, TheLayoutAndWidthsComeBackAndDamagedOnesAreIgnored) {
    Start();
    Frame().ThreadBar()->hide();
    Frame().DetailsView()->header()->resizeSection(1, 93);
    Frame().Splitter()->setSizes({222, 600});
    // The window is closed before Stop() so that the layout is saved the way it is when a user
    // quits.
    EXPECT_TRUE(Frame().close());
    Stop();
    Start();
    EXPECT_TRUE(Frame().ThreadBar()->isHidden());
    EXPECT_FALSE(Frame().LogBar()->isHidden());
    EXPECT_EQ(Frame().DetailsView()->header()->sectionSize(1), 93);
    EXPECT_EQ(Frame().Splitter()->sizes().value(0), 222);
    // The program is down before the store is damaged, so a running window cannot write good
    // values over the bad ones.
    Stop();

    struct Damage {
        const char* name;
        std::function<void()> apply;
    };
    // The byte string is given its length, 8, because its leading zero would otherwise end it at
    // once. The off-screen placement spans only 10 units, from -90000 to -89990, and so tests both
    // the position and the size of the restored window.
    const Damage rows[] = {
        {"layout bytes",
         [] { store::SetBytes("Toolbars", "State", std::string("\x00garbage", 8)); }},
        {"layout text", [] { store::SetString("Toolbars", "State", "not a layout"); }},
        {"placement", [] { store::SetString("Window", "Position", "1, 2, 3"); }},
        {"placement off screen",
         [] {
             store::SetString("Window", "Position",
                              "0, 1, -1, -1, -1, -1, -90000, -90000, -89990, -89990");
         }},
        {"column widths",
         [] {
             store::SetString("Columns", "Size", "wide");
             store::SetInt("Columns", "Type", -40);
             store::SetInt("Columns", "Status", 900000);
         }},
        {"tree width", [] { store::SetString("General", "Treeview Width", "x"); }},
    };
    for (const Damage& row : rows) {
        SCOPED_TRACE(row.name);
        // Clearing the three sections leaves each row with its own damage only. "General" is not
        // cleared, so the tree width row stands last, where its bad text cannot reach another row.
        store::RemoveSection("Toolbars");
        store::RemoveSection("Window");
        store::RemoveSection("Columns");
        row.apply();
        Start();
        CMainFrame& frame = Frame();
        EXPECT_TRUE(frame.isVisible());
        EXPECT_FALSE(frame.LogBar()->isHidden());
        EXPECT_FALSE(frame.FilterBar()->isHidden());
        EXPECT_FALSE(frame.ToolBar()->isHidden());
        EXPECT_GE(frame.width(), 200);
        EXPECT_GE(frame.x(), -100);
        // 75 is expected in every row, with the column section absent or filled with text, a
        // negative or a huge number, so a bad width has to fall back to the same value as a
        // missing one.
        EXPECT_EQ(frame.DetailsView()->header()->sectionSize(2), 75);
        EXPECT_EQ(frame.DetailsView()->header()->sectionSize(3), 75);
        EXPECT_GT(frame.Splitter()->sizes().value(0), 40);
        Stop();
    }
}

TEST_F(MainFrameTest, TheTrayAnimationRunsUpAndBack) {
    Start();
    CTrayIcon* tray = Frame().TrayIcon();
    // Resets the counter, so the sequence below starts at frame 0.
    tray->ShowIdle();
    std::vector<int> frames;
    for (int i = 0; i < 13; ++i) {
        tray->Step("3 pending");
        frames.push_back(tray->GetShownFrame());
    }
    // The top frame is shown twice at the turn and the bottom one once, so a round takes 11 steps.
    // Thirteen steps reach into the second round: the twelfth shows 0 again and the thirteenth 1.
    EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 3, 4, 5, 5, 4, 3, 2, 1, 0, 1}));
    tray->ShowIdle();
    EXPECT_EQ(tray->GetCounter(), 0);
}

TEST_F(MainFrameTest, AFinishedDownloadPlaysTheSoundWhenAskedTo) {
    CFixtureServer server;
    server.SetCatchAll([](const CFixtureRequest&) { return CFixtureReply(200, "<html></html>"); });
    Start();
    std::vector<std::string> played;
    // Records the file name in place of playing it, so the test needs no sound device and can
    // count the calls.
    Frame().SetSoundPlayer([&](const std::string& file) { played.push_back(file); });
    Doc().Engine().Settings().m_strSoundFile = "ping.wav";
    // The file name is set for both crawls, so the flag alone decides whether the sound is played.
    Doc().Engine().Settings().SetFlag(FLAG_PLAY_SOUND, false);
    Frame().AddressBox()->InsertFirst(server.Url("/quiet"));
    Frame().Go();
    ASSERT_TRUE(WaitForIdle());
    EXPECT_TRUE(played.empty());
    Doc().Engine().Settings().SetFlag(FLAG_PLAY_SOUND, true);
    Frame().AddressBox()->InsertFirst(server.Url("/loud"));
    Frame().Go();
    ASSERT_TRUE(WaitForIdle());
    // Exactly one entry: the first crawl added none and the second must play the sound once.
    EXPECT_EQ(played, std::vector<std::string>{"ping.wav"});
}

}  // namespace

namespace {

TEST_F(MainFrameTest, TheReportIsOfferedWithoutBlockingAndOpensFromTheViewMenu) {
    CFixtureServer server;
    server.SetReply("/", CFixtureReply(200, "<html><title>Report me</title></html>"));
    Start();
    CMainFrame& frame = Frame();
    std::vector<std::string> opened;
    frame.SetReportOpener([&](const std::string& path) { opened.push_back(path); });
    EXPECT_FALSE(frame.ReportAction()->isEnabled()) << "no crawl has ended yet";
    frame.AddressBox()->InsertFirst(server.Url("/"));
    frame.Action(cmd::Go)->trigger();
    ASSERT_TRUE(WaitForIdle());
    // The offer may appear only after the crawl has gone idle, so it is waited for separately.
    ASSERT_TRUE(WaitFor([&] { return frame.ReportOffer() != nullptr; }));
    QMessageBox* offer = frame.ReportOffer();
    EXPECT_TRUE(offer->isVisible());
    EXPECT_FALSE(offer->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "nothing waits for an answer";
    ASSERT_FALSE(Doc().GetLastRun().m_roots.empty());
    // The last root of the run is the one whose report the menu command must open.
    const std::string report = Doc().GetLastRun().m_roots.back().m_strReportPath;
    ASSERT_FALSE(report.empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(report)) << report;
    EXPECT_TRUE(frame.ReportAction()->isEnabled());
    // The command is used while the offer is still on screen, which shows that it does not depend
    // on an answer to it.
    frame.ReportAction()->trigger();
    EXPECT_EQ(opened, std::vector<std::string>{report});
    offer->close();
}

}  // namespace
