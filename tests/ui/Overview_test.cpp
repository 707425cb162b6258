// What a user looks for in the main window: the copy on disk, the problems of a crawl in one
// list, the batch list to edit, the log to copy from, recent profiles, the proxy, and a
// layout that holds at any window size.
#include <gtest/gtest.h>

#include <algorithm>

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QTest>
#include <QTreeView>
#include <QUrl>
#include <QHeaderView>

#include "app/CSitegarnerDoc.h"
#include "common/Log.h"
#include "engine/CCrawlEngine.h"
#include "engine/CLink.h"
#include "platform/SettingsStore.h"
#include "support/FixtureServer.h"
#include "ui/CBatchBar.h"
#include "ui/CHistoryCombo.h"
#include "ui/CLinkTreeModel.h"
#include "ui/CListBar.h"
#include "ui/CLogBar.h"
#include "ui/CMainFrame.h"
#include "ui/COptionsDlg.h"
#include "ui/CGeneralPage.h"
#include "ui/CSavePage.h"
#include "ui/CThreadsPage.h"
#include "ui/CSecurityPage.h"
#include "ui/CSpinEdit.h"
#include "ui/FilterDialogs.h"
#include "engine/filters/CFilter.h"
#include "ui/CProblemsBar.h"
#include "ui/CSitegarnerDetailsView.h"
#include "ui/CSitegarnerTreeView.h"
#include "UiSite.h"
#include "UiTestEnv.h"

namespace {

// Crawl() runs the whole club site and returns once the engine is idle, so the links that Find
// returns are finished when a test reads them. Tests that need other replies or an empty window
// call the single steps themselves.
class OverviewTest : public UiTest {
protected:
    void Crawl() {
        // The pages and the address have to be in place before Go(), which starts from the address
        // box.
        ServeClubSite(m_server, 0);
        Start();
        Frame().AddressBox()->InsertFirst(m_server.Url("/"));
        Frame().Go();
        ASSERT_TRUE(WaitForIdle());
    }
    // Looks a link up by its full address on the fixture server, whose port is part of it. The
    // tests check for null where a link may not have been met.
    CLink* Find(const std::string& path) { return Doc().Engine().FindVisited(m_server.Url(path)); }
    CFixtureServer m_server;
};

TEST_F(OverviewTest, StatusPanesNeverOverlapHoweverNarrowTheWindow) {
    Start();
    CMainFrame& frame = Frame();
    for (int width : {1200, 700, 480, 320}) {
        SCOPED_TRACE(width);
        frame.resize(width, 500);
        // Gives the event loop time to lay the bar out at the new width; the geometry read below
        // would otherwise be the old one.
        QTest::qWait(20);
        // Starts as a null rectangle, which intersects nothing, so the first visible pane has no
        // neighbour to clash with. Each later pane is compared with the visible pane before it.
        QRect previous;
        for (int pane = 1; pane < 8; ++pane) {
            auto* label = frame.statusBar()->findChild<QLabel*>(QString("Pane%1").arg(pane));
            ASSERT_NE(label, nullptr);
            if (!label->isVisible())
                continue;
            QRect at = label->geometry();
            EXPECT_FALSE(at.intersects(previous)) << pane;
            EXPECT_LE(at.right(), frame.statusBar()->width()) << pane << " ends inside the bar";
            previous = at;
        }
    }
}

}  // namespace

namespace {

// The focusable controls of a page in the order Tab visits them, and in reading order (by
// rows from the top, left to right within a row).
QList<QWidget*> TabOrder(QWidget* page) {
    QList<QWidget*> order;
    QWidget* first = nullptr;
    // The focus chain is a ring through the whole window, so the walk ends when it comes back to
    // the first widget it met. Widgets outside the page are on the ring too, which is why each one
    // is tested for being inside it.
    for (QWidget* w = page->nextInFocusChain(); w && w != first; w = w->nextInFocusChain()) {
        if (!first)
            first = w;
        // A spin box's line edit is the spin box's own part.
        if (page->isAncestorOf(w) && w->isVisibleTo(page) && (w->focusPolicy() & Qt::TabFocus) &&
            !qobject_cast<QAbstractSpinBox*>(w->parentWidget()) && !order.contains(w))
            order << w;
    }
    return order;
}

QList<QWidget*> ReadingOrder(QWidget* page, QList<QWidget*> widgets) {
    // Controls may sit in nested containers, where their own positions are relative to different
    // parents; mapping them to the page makes them comparable.
    auto at = [page](QWidget* w) { return w->mapTo(page, QPoint(0, 0)); };
    std::stable_sort(widgets.begin(), widgets.end(), [&](QWidget* a, QWidget* b) {
        QPoint pa = at(a), pb = at(b);
        // One row: their vertical extents overlap.
        bool sameRow = pa.y() < pb.y() + b->height() && pb.y() < pa.y() + a->height();
        // Take one control at y 10 with height 24 and another at y 14 with height 16: 10 < 30 and
        // 14 < 34, so they share a row and x decides. A second control at y 40 is not below 34, so
        // it lies on a later row and y decides.
        return sameRow ? pa.x() < pb.x() : pa.y() < pb.y();
    });
    return widgets;
}

// Turns the widgets into text, so that a failed comparison prints both orders in readable form.
// Widgets without an object name appear under their class name.
std::string Names(const QList<QWidget*>& widgets) {
    QStringList names;
    for (QWidget* w : widgets)
        names << (w->objectName().isEmpty() ? QString(w->metaObject()->className())
                                            : w->objectName());
    return names.join(' ').toStdString();
}

}  // namespace

TEST_F(OverviewTest, TabFollowsTheLayoutOfEveryOptionsPage) {
    Start();
    COptionsDlg dialog(&Frame());
    dialog.Load(Doc().Engine().Settings());
    // Shown because both helpers depend on it: one skips controls that are not visible, the other
    // sorts by their positions.
    dialog.show();
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE(page);
        dialog.SetActivePage(page);
        QTest::qWait(20);
        // The four pages have different classes, and the conditional expression needs one common
        // type.
        QWidget* shown = page == 0   ? static_cast<QWidget*>(dialog.General())
                         : page == 1 ? static_cast<QWidget*>(dialog.Save())
                         : page == 2 ? static_cast<QWidget*>(dialog.Threads())
                                     : static_cast<QWidget*>(dialog.Security());
        QList<QWidget*> tab = TabOrder(shown);
        // An empty or nearly empty list would match its own sorted copy without proving anything.
        ASSERT_GE(tab.size(), 3);
        EXPECT_EQ(Names(tab), Names(ReadingOrder(shown, tab)));
    }
}

TEST_F(OverviewTest, TheDetailsAddressColumnTakesItsShareOfAWideWindow) {
    Start();
    CMainFrame& frame = Frame();
    CSitegarnerDetailsView* details = frame.DetailsView();
    frame.resize(1000, 600);
    QTest::qWait(20);
    // At this width the address column keeps its default size; sharing out is expected only when
    // the window has room to spare.
    int narrow = details->header()->sectionSize(0);
    EXPECT_EQ(narrow, CDetailsModel::kDefaultWidths[0]);
    frame.resize(2400, 1000);
    QTest::qWait(20);
    int fixed = 0;
    // Adds up the columns between the first and the last. They keep their widths, and what the
    // viewport has beyond them is split between the two outer ones.
    for (int i = 1; i < CDetailsModel::kColumns - 1; ++i)
        fixed += details->header()->sectionSize(i);
    int wide = details->header()->sectionSize(0);
    // With a viewport of 1800 and 600 taken by the fixed columns, the address column gets half of
    // 1200; the 1 allows for rounding, so 599 is enough.
    EXPECT_GE(wide, (details->viewport()->width() - fixed) / 2 - 1) << "half of what is left";
    EXPECT_GE(details->header()->sectionSize(CDetailsModel::kColumns - 1), wide - 2)
        << "the information column takes the other half";
    // A column sized by hand stays as the user left it.
    details->header()->resizeSection(0, 300);
    // Another change of window size would share the width out again, so the 300 has to survive
    // this one.
    frame.resize(2000, 1000);
    QTest::qWait(20);
    EXPECT_EQ(details->header()->sectionSize(0), 300);
}

TEST_F(OverviewTest, TheLogPaneCopiesEverySelectedRowAndShowsTheLinkARowNames) {
    Crawl();
    CLogBar* log = Frame().LogBar();
    // Comes before the count, because the row numbers below refer to what the crawl has logged by
    // now.
    log->Drain();
    int rows = log->Rows()->rowCount();
    ASSERT_GE(rows, 3);
    QItemSelectionModel* selection = log->List()->selectionModel();
    QAbstractItemModel* model = log->List()->model();
    // Row 1 is left out on purpose: copying a range from first to last would put it on the
    // clipboard as well.
    for (int row : {0, 2})
        selection->select(model->index(row, 0), QItemSelectionModel::Select);
    // NoUpdate moves the current row without touching the selection, so both rows stay selected
    // when the copy key arrives.
    selection->setCurrentIndex(model->index(2, 0), QItemSelectionModel::NoUpdate);
    // Emptied so that text left by something else cannot meet the check. Each copied row, the last
    // one included, ends in a newline.
    QApplication::clipboard()->clear();
    log->List()->setFocus();
    QTest::keySequence(log->List(), QKeySequence::Copy);
    EXPECT_EQ(QApplication::clipboard()->text(),
              log->Rows()->Row(0) + '\n' + log->Rows()->Row(2) + '\n');

    // The missing page's row names its address: a double click shows that link.
    CLink* missing = Find("/plants/old-guide.html");
    ASSERT_NE(missing, nullptr);
    int named = -1;
    for (int row = 0; row < rows; ++row)
        if (log->Rows()->Row(row).startsWith("Status:") &&
            log->Rows()->Row(row).contains(QString::fromStdString(missing->GetUrl())))
            named = row;
    ASSERT_GE(named, 0);
    // Sent as the signal a real double click gives, for the row found above. The link is then
    // selected in the tree, which puts it at row 0 of the details list.
    emit log->List()->doubleClicked(model->index(named, 0));
    EXPECT_EQ(Frame().TreeView()->GetSelectedLink(), missing);
    CDetailsModel* details = Frame().DetailsView()->Model();
    EXPECT_EQ(details->RowOf(missing), 0) << "listed with its children";
}

TEST_F(OverviewTest, OneListHoldsEveryFailedAndRefusedLinkSortedAndFiltered) {
    Crawl();
    CMainFrame& frame = Frame();
    QAction* toggle = frame.Action(cmd::ViewProblems);
    ASSERT_NE(toggle, nullptr);
    toggle->trigger();
    CProblemsBar* problems = frame.ProblemsBar();
    ASSERT_TRUE(problems->isVisible());
    // The club site: one missing page, one address on another host the filters refuse.
    ASSERT_EQ(problems->RowCount(), 2);
    EXPECT_EQ(problems->CountLabel()->text(), "1 failed, 1 refused");
    // Sorting makes the row numbers below dependable: in ascending order Failed comes before
    // Refused, whichever link the crawl met first.
    problems->List()->sortByColumn(CProblemsBar::ColumnStatus, Qt::AscendingOrder);
    EXPECT_EQ(problems->Text(0, CProblemsBar::ColumnStatus), "Failed");
    EXPECT_EQ(problems->Text(1, CProblemsBar::ColumnStatus), "Refused");
    CLink* missing = Find("/plants/old-guide.html");
    EXPECT_EQ(problems->LinkAt(0), missing);
    EXPECT_TRUE(problems->Text(0, CProblemsBar::ColumnReason).startsWith("Status: "));
    EXPECT_EQ(problems->Text(0, CProblemsBar::ColumnFoundOn),
              QString::fromStdString(m_server.Url("/plants/")));
    EXPECT_FALSE(problems->Text(1, CProblemsBar::ColumnReason).isEmpty()) << "the filter's reason";
    problems->List()->sortByColumn(CProblemsBar::ColumnStatus, Qt::DescendingOrder);
    EXPECT_EQ(problems->Text(0, CProblemsBar::ColumnStatus), "Refused");

    // The address on the server is in small letters, so the match depends on case being ignored.
    problems->FilterField()->setText("OLD-GUIDE");
    ASSERT_EQ(problems->RowCount(), 1) << "the filter ignores case";
    EXPECT_EQ(problems->LinkAt(0), missing);
    // Index 0 is a row of the filtered and sorted list, so the double click has to lead back to
    // the right link from there.
    emit problems->List()->doubleClicked(problems->List()->model()->index(0, 0));
    EXPECT_EQ(frame.TreeView()->GetSelectedLink(), missing);

    // A new address drops the rows with the links they name.
    frame.OpenAddress(m_server.Url("/about.html"), false, false);
    QTest::qWait(20);
    EXPECT_EQ(problems->RowCount(), 0);
}

TEST_F(OverviewTest, LinksClosedByRobotsTxtAreListedAsRefused) {
    ServeClubSite(m_server, 0);
    // The rule has to be on the server before the crawl starts, or the page it closes could be
    // fetched first.
    m_server.SetReply("/robots.txt",
                      CFixtureReply(200, "User-agent: *\nDisallow: /plants/roses.html\n")
                          .Header("Content-Type", "text/plain"));
    Start();
    CMainFrame& frame = Frame();
    frame.AddressBox()->InsertFirst(m_server.Url("/"));
    frame.Go();
    ASSERT_TRUE(WaitForIdle());
    CLink* rose = Find("/plants/roses.html");
    // The link still exists in the tree although its page was never requested; that is what lets
    // the problems list name it.
    ASSERT_NE(rose, nullptr);
    ASSERT_EQ(m_server.RequestCount("/plants/roses.html"), 0u) << "robots.txt closed it";
    frame.Action(cmd::ViewProblems)->trigger();
    CProblemsBar* problems = frame.ProblemsBar();
    problems->FilterField()->setText("roses");
    ASSERT_EQ(problems->RowCount(), 1);
    EXPECT_EQ(problems->LinkAt(0), rose);
    EXPECT_EQ(problems->Text(0, CProblemsBar::ColumnStatus), "Refused");
    EXPECT_TRUE(problems->Text(0, CProblemsBar::ColumnReason).contains("robots.txt"));
    // The label counts the whole list, not the rows the filter leaves on view: one row is shown,
    // yet the closed page and the address on the other host both count as refused.
    EXPECT_EQ(problems->CountLabel()->text(), "1 failed, 2 refused");
}

TEST_F(OverviewTest, TheCopyAndItsLinksOpenAndCopyFromTheMenus) {
    ServeClubSite(m_server, 0);
    Start();
    CMainFrame& frame = Frame();
    QStringList opened;
    // Records the paths instead of handing them to the desktop, so the test can compare them and
    // no other program starts.
    frame.SetFileOpener([&](const QString& path) { opened << path; });
    frame.UpdateStatus();
    EXPECT_FALSE(frame.Action(cmd::BrowseCopy)->isEnabled()) << "nothing is saved yet";
    frame.AddressBox()->InsertFirst(m_server.Url("/"));
    frame.Go();
    ASSERT_TRUE(WaitForIdle());
    // The command was disabled before the crawl. Its state is refreshed once the copy exists, and
    // only then can the triggers below have an effect.
    frame.UpdateStatus();
    ASSERT_TRUE(frame.Action(cmd::BrowseCopy)->isEnabled());
    frame.Action(cmd::BrowseCopy)->trigger();
    frame.Action(cmd::OpenCopyFolder)->trigger();
    QString page =
        QFileInfo(QString::fromStdString(Doc().Root().GetLocalPath())).absoluteFilePath();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], page);
    EXPECT_EQ(opened[1], QFileInfo(page).absolutePath());
    EXPECT_TRUE(QFileInfo(opened[1]).isDir());

    CLink* rose = Find("/plants/roses.html");
    ASSERT_NE(rose, nullptr);
    ASSERT_TRUE(frame.ShowLink(rose));
    // The link commands are checked with the focus in the details list, on the link just shown.
    frame.DetailsView()->setFocus();
    QTest::qWait(10);
    frame.UpdateStatus();
    ASSERT_TRUE(frame.Action(cmd::LinkCopyAddress)->isEnabled());
    frame.Action(cmd::LinkCopyAddress)->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(rose->GetUrl()));
    frame.Action(cmd::LinkOpenFolder)->trigger();
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[2], QFileInfo(QString::fromStdString(rose->GetLocalPath())).absolutePath());
    // A link without a copy has no folder to open.
    CLink* missing = Find("/plants/old-guide.html");
    // This page failed to load and so left no file; showing it and refreshing the state has to
    // disable the folder command again.
    ASSERT_TRUE(frame.ShowLink(missing));
    frame.UpdateStatus();
    EXPECT_FALSE(frame.Action(cmd::LinkOpenFolder)->isEnabled());
}

TEST_F(OverviewTest, TheBatchBarTakesAddressesAndProfilesAndMarksTheEntryThatRuns) {
    ServeClubSite(m_server, 150);
    CFixtureServer second;
    second.SetReply("/", CFixtureReply(200, "<html><title>Second</title>two</html>"));
    Start();
    CMainFrame& frame = Frame();
    CBatchBar* batch = frame.BatchBar();
    // Dropped: an address as text, then a profile file.
    std::string profile = *m_pDir / "second.garn";
    ASSERT_TRUE(Doc().PrepareSaveProfile(second.Url("/")));
    ASSERT_TRUE(Doc().SaveProfileFile(profile));
    frame.show();
    batch->show();
    QTest::qWait(20);
    // Data with neither text nor addresses is refused, and the list must stay unchanged.
    QMimeData nothing;
    EXPECT_FALSE(batch->TakeDrop(nothing));
    QMimeData text;
    // The second line holds only blanks and is skipped, so this text adds one entry.
    text.setText(QString::fromStdString(m_server.Url("/")) + "\n  \n");
    EXPECT_TRUE(batch->TakeDrop(text));
    QMimeData files;
    // The same file twice gives two entries: the list does not merge duplicates, and the removal
    // below relies on that.
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(profile)),
                   QUrl::fromLocalFile(QString::fromStdString(profile))});
    EXPECT_TRUE(batch->TakeDrop(files));
    ASSERT_EQ(Doc().Engine().GetBatch(),
              (std::vector<std::string>{m_server.Url("/"), profile, profile}));
    ASSERT_EQ(batch->Rows()->rowCount(), 3);
    // The second copy of the profile goes again.
    batch->List()->selectionModel()->select(batch->List()->model()->index(2, 0),
                                            QItemSelectionModel::ClearAndSelect);
    // Removal goes by the selected row and not by the text, so the equal entry at row 1 stays.
    batch->RemoveAction()->trigger();
    ASSERT_EQ(Doc().Engine().GetBatch(), (std::vector<std::string>{m_server.Url("/"), profile}));
    EXPECT_EQ(batch->Rows()->rowCount(), 2);

    frame.Go();
    ASSERT_TRUE(Doc().IsDownloading());
    frame.UpdateStatus();
    EXPECT_EQ(batch->Rows()->GetMarkedRow(), 0) << "the first entry runs";
    EXPECT_TRUE(batch->Rows()->data(batch->Rows()->index(0), Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(batch->RemoveAction()->isEnabled()) << "the list stays as it is while it runs";
    // Polls for up to 30 seconds until the mark reaches the second entry. It also stops when the
    // download ends, since the second site is one small page and its mark could come and go
    // between two polls; the request count below settles whether it ran.
    ASSERT_TRUE(WaitFor(
        [&] {
            frame.UpdateStatus();
            return batch->Rows()->GetMarkedRow() == 1 || !Doc().IsDownloading();
        },
        30000));
    EXPECT_TRUE(WaitForIdle());
    frame.UpdateStatus();
    EXPECT_EQ(batch->Rows()->GetMarkedRow(), -1) << "nothing runs";
    EXPECT_EQ(second.RequestCount("/"), 1u) << "the profile's site was fetched";
    EXPECT_TRUE(batch->RemoveAction()->isEnabled());
}

TEST_F(OverviewTest, ProfilesOpenedOrSavedAreOfferedAgainInTheFileMenu) {
    Start();
    CMainFrame& frame = Frame();
    EXPECT_TRUE(frame.RecentProfiles().empty());
    std::vector<std::string> paths;
    for (int i = 0; i < 5; ++i) {
        std::string path = *m_pDir / ("p" + std::to_string(i) + ".garn");
        // The address is only stored in the profile. Nothing is fetched in this test, so no server
        // has to answer there.
        ASSERT_TRUE(Doc().PrepareSaveProfile("http://127.0.0.1:9/site" + std::to_string(i) + "/"));
        ASSERT_TRUE(Doc().SaveProfileFile(path));
        // The list is compared with absolute paths, so the expected ones are made absolute in the
        // same way.
        paths.push_back(QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString());
        frame.OpenAddress(path, false, false);
    }
    // The newest first, four at most, kept in the store.
    std::vector<std::string> recent = frame.RecentProfiles();
    // Five files were opened, p0 to p4, and four places exist, so p0 has dropped out and p4 leads.
    ASSERT_EQ(recent, (std::vector<std::string>{paths[4], paths[3], paths[2], paths[1]}));
    EXPECT_EQ(store::GetString("Recent Profiles", "0").value_or(""), paths[4]);
    auto* menu = frame.menuBar()->findChild<QMenu*>("RecentMenu");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 4);
    // The number counts from 1 and serves as the menu key, so the entry at index 1 reads 2,
    // followed by the file name without its folder.
    EXPECT_EQ(menu->actions()[1]->text(), "&2 p3.garn");

    // Opening one again loads it and moves it to the top.
    menu->actions()[2]->trigger();
    // The entry at index 2 was p2, whose profile holds the address ending in site2. Opening it
    // again moves it to the front.
    EXPECT_EQ(Doc().GetAddress(), "http://127.0.0.1:9/site2/");
    EXPECT_EQ(frame.RecentProfiles().front(), paths[2]);
}

TEST_F(OverviewTest, TheProxyOfTheOptionsCarriesEveryRequest) {
    // The fixture server stands in for the proxy: it receives the absolute address.
    m_server.SetCatchAll([](const CFixtureRequest&) {
        return CFixtureReply(200, "<html><title>Through</title>proxied</html>");
    });
    Start();
    COptionsDlg dialog(&Frame());
    CrawlSettings& settings = Doc().Engine().Settings();
    dialog.Load(settings);
    auto* server = dialog.Security()->findChild<QLineEdit*>("ctl1201");
    auto* port = dialog.Security()->findChild<CSpinEdit*>("ctl1202");
    ASSERT_NE(server, nullptr);
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(server->text().isEmpty());
    server->setText("127.0.0.1");
    port->setText(QString::number(m_server.Port()));
    // The page takes its values from the controls and checks them here; Store then writes them to
    // the settings, so it has to come second.
    ASSERT_TRUE(dialog.Security()->UpdateData(true));
    dialog.Store(settings);
    EXPECT_EQ(settings.m_strProxyServer, "127.0.0.1");
    EXPECT_EQ(settings.m_nProxyPort, m_server.Port());
    Doc().Engine().SaveSettings();
    EXPECT_EQ(store::GetString("General", "Proxy Server").value_or(""), "127.0.0.1");
    EXPECT_EQ(store::GetInt("General", "Proxy Port").value_or(0), m_server.Port());

    // Names under .invalid are reserved and never resolve, so the page can only load if the
    // request goes to the proxy.
    Frame().AddressBox()->InsertFirst("http://proxied.invalid/start.html");
    Frame().Go();
    ASSERT_TRUE(WaitForIdle());
    std::vector<CFixtureRequest> requests = m_server.Requests();
    ASSERT_FALSE(requests.empty());
    // The last request is compared, because others may have come before the page itself.
    EXPECT_EQ(requests.back().m_strTarget, "http://proxied.invalid/start.html");
    EXPECT_EQ(Doc().Root().GetStatus(), LinkStatus::Complete);

    // A name with a blank is refused on OK.
    server->setText("proxy host");
    EXPECT_FALSE(dialog.Security()->UpdateData(true));
}

TEST_F(OverviewTest, TabFollowsTheLayoutOfEveryFilterDialog) {
    Start();
    for (const char* text :
         {"1;1,1536", "2;0,45000.500000", "3;1", "4;text/html;image/gif", "5;1;cgi-bin,search",
          "6;3;1", "7;20", "8;1;.exe,.zip", "9;1;1", "10;7"}) {
        SCOPED_TRACE(text);
        // Owns the filter that the dialog works on, so it has to outlive the dialog. Being
        // declared first, it is destroyed last at the end of each round.
        CNoFilter holder;
        ReplaceFilterTree(holder, std::string("{") + text + "}");
        std::unique_ptr<CFilterDlg> dialog =
            CreateFilterDialog(*holder.GetChildFilter(0), &Frame());
        dialog->show();
        QTest::qWait(10);
        QList<QWidget*> tab = TabOrder(dialog.get());
        // In a dialog the walk may begin at any control. With a tab order of B, C, A and a reading
        // order of A, B, C, the first control read is at index 2, and turning the list by 2 gives
        // A, B, C. The index is always found, since both lists hold the same widgets.
        QList<QWidget*> reading = ReadingOrder(dialog.get(), tab);
        ASSERT_FALSE(tab.isEmpty());
        // Tab goes round a window: its order counts from the first control on view.
        std::rotate(tab.begin(), tab.begin() + tab.indexOf(reading.front()), tab.end());
        EXPECT_EQ(Names(tab), Names(reading));
        dialog->hide();
    }
}
