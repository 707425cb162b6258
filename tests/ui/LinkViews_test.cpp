/*
 * Checks the link tree and the details list against the links of a crawl, and the sink that
 * carries crawl events and password prompts from worker threads to the interface. The fixture
 * crawls a small site on a local server, waits for the end, finds links by address and selects
 * them in the tree, which makes the details list show that link and its children. Commands are
 * then triggered on the frame, and the models, link flags and settings are compared. The status is
 * refreshed between steps, because the commands' state follows the active view and its selection.
 * The sink tests work without a frame.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QAction>
#include <QHeaderView>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include "app/CSitegarnerDoc.h"
#include "engine/CCrawlEngine.h"
#include "engine/CLink.h"
#include "platform/SettingsStore.h"
#include "storage/LocalPath.h"
#include "support/FixtureServer.h"
#include "ui/CHistoryCombo.h"
#include "ui/CLinkTreeModel.h"
#include "ui/CMainFrame.h"
#include "ui/CSitegarnerDetailsView.h"
#include "ui/CSitegarnerTreeView.h"
#include "ui/CUiCrawlSink.h"
#include "UiSite.h"
#include "UiTestEnv.h"

namespace {

// The club site crawled to its end, then the views looked at.
class LinkViewsTest : public UiTest {
protected:
    // The address goes into the box before Go, which reads it from there. Views are looked at
    // after the crawl is idle, so no late event can change rows while a test compares them.
    void Crawl() {
        ServeClubSite(m_server, 0);
        Start();
        Frame().AddressBox()->InsertFirst(m_server.Url("/"));
        Frame().Go();
        ASSERT_TRUE(WaitForIdle());
    }
    CLink* Find(const std::string& path) { return Doc().Engine().FindVisited(m_server.Url(path)); }
    // Selects the link in the tree (expanding what leads to it) and makes the tree active.
    void Select(CLink* link) {
        // The chain runs from the root down to the link, because children enter the tree model
        // when their parent is expanded. For a page below /plants/, the root is expanded first,
        // then /plants/, and by then the page has an index.
        std::vector<CLink*> chain;
        for (CLink* l = link; l; l = l->GetParentLink())
            chain.insert(chain.begin(), l);
        CSitegarnerTreeView* tree = Frame().TreeView();
        for (CLink* l : chain) {
            // Looked up anew for each link, after its parent was expanded; before that a deeper
            // link has no valid index. The link itself stays as it was, as selecting it does not
            // need its children.
            QModelIndex index = tree->Model()->IndexOf(l);
            ASSERT_TRUE(index.isValid()) << l->GetUrl();
            if (l != link)
                tree->expand(index);
        }
        // Focus decides which view the link commands work for, so it is set before the selection,
        // and UpdateStatus then brings the actions' enabled and checked state up to date.
        tree->setFocus();
        ASSERT_TRUE(tree->SelectLink(link));
        Frame().UpdateStatus();
    }
    std::vector<std::string> DetailsColumn(int column) {
        CDetailsModel* model = Frame().DetailsView()->Model();
        std::vector<std::string> texts;
        for (int row = 0; row < model->rowCount(); ++row)
            texts.push_back(model->index(row, column).data().toString().toStdString());
        return texts;
    }
    // Reads the address from the link and not from the cell, because column 0 shows the link's
    // text, which can be a title.
    std::vector<std::string> DetailsUrls() {
        CDetailsModel* model = Frame().DetailsView()->Model();
        std::vector<std::string> urls;
        for (int row = 0; row < model->rowCount(); ++row)
            urls.push_back(model->LinkAt(row)->GetUrl());
        return urls;
    }

    // A member, so it still answers while TearDown runs and goes only after it.
    CFixtureServer m_server;
};

TEST_F(LinkViewsTest, TheDetailsListShowTheSelectedLinkAndItsChildren) {
    Crawl();
    CLink* plants = Find("/plants/");
    ASSERT_NE(plants, nullptr);
    Select(plants);
    CSitegarnerDetailsView* details = Frame().DetailsView();
    EXPECT_EQ(details->GetShown(), plants);
    std::vector<std::string> urls = DetailsUrls();
    // An ASSERT, since the next line reads the first entry. The rows are the selected link itself
    // plus one for each child.
    ASSERT_EQ(urls.size(), 1u + plants->GetChildCount());
    EXPECT_EQ(urls[0], m_server.Url("/plants/")) << "the link's own row comes first";

    CDetailsModel* model = details->Model();
    for (int row = 0; row < model->rowCount(); ++row) {
        CLink* link = model->LinkAt(row);
        SCOPED_TRACE(link->GetUrl());
        EXPECT_EQ(model->index(row, 0).data().toString().toStdString(), link->GetText());
        // One page of the site cannot be fetched. Comparing each "n/a" with this flag checks both
        // directions: the failed link shows no length and no date, and the other rows must show
        // both.
        bool missing = link->GetUrl() == m_server.Url("/plants/old-guide.html");
        EXPECT_EQ(model->index(row, 3).data().toString(), missing ? "Failed" : "Complete");
        EXPECT_EQ(model->index(row, 4).data().toString() == "n/a", missing);
        EXPECT_EQ(model->index(row, 1).data().toString() == "n/a", missing);
        EXPECT_FALSE(model->index(row, 2).data().toString().isEmpty());
    }
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "URL/Title");
    EXPECT_EQ(model->headerData(5, Qt::Horizontal, Qt::DisplayRole).toString(), "Information");
}

TEST_F(LinkViewsTest, HeaderClicksSortThroughUpDownAndUnsorted) {
    Crawl();
    Select(Find("/plants/"));
    CSitegarnerDetailsView* details = Frame().DetailsView();
    std::vector<std::string> listed = DetailsUrls();
    auto sizes = [&] {
        std::vector<std::uint64_t> s;
        CDetailsModel* model = details->Model();
        for (int row = 0; row < model->rowCount(); ++row)
            s.push_back(model->LinkAt(row)->GetContentLength());
        return s;
    };
    // The click lands five pixels inside section 1. Later clicks call OnHeaderClicked directly,
    // with the section's number.
    QTest::mouseClick(details->header()->viewport(), Qt::LeftButton, {},
                      QPoint(details->header()->sectionViewportPosition(1) + 5, 5));
    // The sort column is counted from 1 while header sections count from 0: section 1 gives 2, and
    // section 0 gives 1 further down.
    EXPECT_EQ(details->GetSortColumn(), 2);
    EXPECT_EQ(details->GetSortDirection(), 1);
    std::vector<std::uint64_t> up = sizes();
    EXPECT_TRUE(std::is_sorted(up.begin(), up.end()));
    // Equal sizes would pass the sorted check in either direction, so the ends must differ for it
    // to mean anything.
    EXPECT_NE(up.front(), up.back());

    details->OnHeaderClicked(1);
    EXPECT_EQ(details->GetSortDirection(), -1);
    std::vector<std::uint64_t> down = sizes();
    EXPECT_TRUE(std::is_sorted(down.rbegin(), down.rend()));

    // Directions go 1, -1, 0 on repeated clicks of one header. The third click stops the sorting
    // but does not restore the crawl's order: the rows stay descending.
    details->OnHeaderClicked(1);
    EXPECT_EQ(details->GetSortDirection(), 0);
    EXPECT_EQ(sizes(), down) << "direction 0 leaves the rows as they are";

    // Another column begins again at direction 1, whatever the previous column had reached.
    details->OnHeaderClicked(0);
    EXPECT_EQ(details->GetSortColumn(), 1);
    EXPECT_EQ(details->GetSortDirection(), 1);
    std::vector<std::string> byAddress = DetailsUrls();
    EXPECT_TRUE(std::is_sorted(byAddress.begin(), byAddress.end()));
    details->OnHeaderClicked(3);
    std::vector<std::string> status = DetailsColumn(3);
    EXPECT_EQ(status.back(), "Failed") << "Complete (2) before Failed (3)";
}

TEST_F(LinkViewsTest, ComparisonsFollowTheirColumns) {
    CCrawlEngine engine;
    CLink a(engine), b(engine);
    // "B" against "a" separates the two ways of comparing: by character code B (66) comes before a
    // (97), without regard to case it comes after. The positive result is the second way.
    a.Reset("http://h.example/B", 1);
    b.Reset("http://h.example/a", 1);
    EXPECT_GT(CDetailsModel::Compare(a, b, 0), 0) << "addresses without regard to case";
    EXPECT_LT(CDetailsModel::Compare(b, a, 0), 0);
    EXPECT_EQ(CDetailsModel::Compare(a, b, 1), 0) << "no lengths announced";
    EXPECT_EQ(CDetailsModel::Compare(a, b, 3), 0) << "both pending";
    EXPECT_EQ(CDetailsModel::Compare(a, b, 4), 0) << "neither has a date";
    EXPECT_EQ(CDetailsModel::Compare(a, b, 5), 0) << "information never orders rows";
}

TEST_F(LinkViewsTest, ColumnWidthsStartFromTheTableAndAreKept) {
    Start();
    CSitegarnerDetailsView* details = Frame().DetailsView();
    // The sixth column is left out because it stretches to the edge, so its width depends on the
    // window.
    const int widths[] = {250, 50, 75, 75, 110};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(details->header()->sectionSize(i), widths[i]) << i;
    EXPECT_TRUE(details->header()->stretchLastSection()) << "Information reaches the right edge";
    details->header()->resizeSection(0, 301);
    details->header()->resizeSection(4, 140);
    // Closing the frame writes the widths, each under its column's title as the key. The store is
    // read before the restart, so a failure shows whether saving or loading went wrong.
    EXPECT_TRUE(Frame().close());
    EXPECT_EQ(store::GetInt("Columns", "URL/Title"), 301);
    EXPECT_EQ(store::GetInt("Columns", "Last Modified"), 140);
    Stop();
    Start();
    // The view is fetched again through Frame(); the pointer taken before Stop belongs to the
    // earlier window.
    EXPECT_EQ(Frame().DetailsView()->header()->sectionSize(0), 301);
    EXPECT_EQ(Frame().DetailsView()->header()->sectionSize(4), 140);
}

TEST_F(LinkViewsTest, AllLinksShowsAndHidesTheRefusedLinks) {
    Crawl();
    Frame().TreeView()->setFocus();
    Frame().UpdateStatus();
    // The option may already be on, and the command toggles it, so it is triggered only when
    // needed to reach the hidden state the test begins with.
    if (Doc().Engine().Settings().TestFlag(FLAG_SHOW_ALL))
        Frame().Action(cmd::AllLinks)->trigger();
    CLink* root = &Doc().Root();
    // A refused link is still recorded among the visited addresses. Hiding concerns the views: the
    // link exists throughout, while its row and its index come and go.
    CLink* refused = Doc().Engine().FindVisited("http://127.0.0.2:9/");
    ASSERT_NE(refused, nullptr);
    ASSERT_TRUE(refused->HasFlag(LF_REFUSED));
    Select(root);
    auto listed = [&] {
        std::vector<std::string> urls = DetailsUrls();
        return std::find(urls.begin(), urls.end(), "http://127.0.0.2:9/") != urls.end();
    };
    CLinkTreeModel* model = Frame().TreeView()->Model();
    EXPECT_FALSE(listed());
    EXPECT_FALSE(model->IndexOf(refused).isValid());

    Frame().Action(cmd::AllLinks)->trigger();
    EXPECT_TRUE(Doc().Engine().Settings().TestFlag(FLAG_SHOW_ALL));
    EXPECT_TRUE(listed());
    EXPECT_TRUE(model->IndexOf(refused).isValid());
    CDetailsModel* details = Frame().DetailsView()->Model();
    // The row is -1 or higher, and the ASSERT keeps a missing link from being used as a row number
    // below.
    int row = details->RowOf(refused);
    ASSERT_GE(row, 0);
    EXPECT_EQ(details->index(row, 3).data().toString(), "Skipped");
    EXPECT_EQ(refused->GetOverlay(), 5);

    Frame().TreeView()->setFocus();
    Frame().UpdateStatus();
    Frame().Action(cmd::AllLinks)->trigger();
    EXPECT_FALSE(listed());
    EXPECT_FALSE(model->IndexOf(refused).isValid());
}

TEST_F(LinkViewsTest, ExcludeTakesTheSubtreeOutAndAgainPutsItBack) {
    Crawl();
    CLink* plants = Find("/plants/");
    Select(plants);
    QAction* exclude = Frame().Action(cmd::LinkExclude);
    EXPECT_TRUE(exclude->isEnabled());
    EXPECT_FALSE(exclude->isChecked());
    // Acts on the link selected in the tree. The action's check mark is brought up to date by the
    // UpdateStatus after it, so reading it needs both steps.
    exclude->trigger();
    Frame().UpdateStatus();
    EXPECT_TRUE(exclude->isChecked());
    for (const std::string& text : DetailsColumn(3))
        EXPECT_EQ(text, "Skipped");
    CLink* roses = Find("/plants/roses.html");
    // The flag is cleared on the whole subtree, not just on the rows in view: roses.html is a
    // child of /plants/, while pictures/roses.png lies a level deeper and has no row in the
    // details list.
    EXPECT_FALSE(roses->HasFlag(LF_INCLUDED));
    EXPECT_EQ(roses->GetOverlay(), 5);
    EXPECT_FALSE(Find("/plants/pictures/roses.png")->HasFlag(LF_INCLUDED));
    EXPECT_TRUE(Find("/news/")->HasFlag(LF_INCLUDED)) << "only the subtree";

    exclude->trigger();
    Frame().UpdateStatus();
    EXPECT_FALSE(exclude->isChecked());
    EXPECT_TRUE(Find("/plants/pictures/roses.png")->HasFlag(LF_INCLUDED));
    EXPECT_EQ(DetailsColumn(3)[0], "Complete");
}

TEST_F(LinkViewsTest, SetAsRootStartsAfreshAtTheLink) {
    Crawl();
    CLink* news = Find("/news/");
    Select(news);
    QAction* setRoot = Frame().Action(cmd::LinkSetAsRoot);
    ASSERT_TRUE(setRoot->isEnabled());
    setRoot->trigger();
    // The root had children after the crawl, so a count of zero marks the new start. The old links
    // go with it, so the checks below compare addresses and no longer touch the news pointer.
    ASSERT_TRUE(WaitFor([&] { return Doc().Root().GetChildCount() == 0; }));
    QTest::qWait(50);
    EXPECT_EQ(Frame().AddressBox()->Text(), m_server.Url("/news/"));
    EXPECT_EQ(Frame().AddressBox()->Entries().front(), m_server.Url("/news/"));
    EXPECT_EQ(Doc().Root().GetUrl(), m_server.Url("/news/"));
    CLinkTreeModel* model = Frame().TreeView()->Model();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->LinkAt(model->index(0, 0)), &Doc().Root());
    EXPECT_EQ(model->rowCount(model->index(0, 0)), 0);
    // A root without children must not offer to expand. Compare the unexpanded /events/ further
    // down, which has no rows either but does report children.
    EXPECT_FALSE(model->hasChildren(model->index(0, 0)));
}

TEST_F(LinkViewsTest, ADroppedShortcutFileOpensItsAddress) {
    Start();
    CTempDir files;
    ASSERT_TRUE(CreateInternetShortcut(files.Path(), "club", "http://club.example/start.html"));
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(files / "club.url"))});
    CSitegarnerTreeView* tree = Frame().TreeView();
    QPoint at = tree->viewport()->rect().center();
    // The events are sent to the viewport, where a view receives drags, and the enter event comes
    // first as in a real drag: its acceptance shows that the file would be taken.
    QDragEnterEvent enter(at, Qt::LinkAction | Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(tree->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::LinkAction | Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(tree->viewport(), &drop);
    // Lets pending work in the event loop finish before the address, the box and the title are
    // read.
    QTest::qWait(20);
    EXPECT_EQ(Doc().Root().GetUrl(), "http://club.example/start.html");
    EXPECT_EQ(Frame().AddressBox()->Text(), "http://club.example/start.html");
    EXPECT_EQ(Frame().windowTitle(), "club.example/start.html - Sitegarner");

    // Plain text is taken as it is; nothing is taken while a download runs.
    QMimeData text;
    text.setText("  http://other.example/  ");
    {
        CDialogAnswerer yes(QMessageBox::Yes);
        Frame().DropAddress(text);
    }
    EXPECT_EQ(Doc().Root().GetUrl(), "http://other.example/");

    CFixtureServer slow;
    ServeClubSite(slow, 400);
    Frame().AddressBox()->InsertFirst(slow.Url("/"));
    Frame().Go();
    // The refusals below mean something only while the crawl is running, so the test stops here if
    // it has already ended.
    ASSERT_TRUE(Doc().IsDownloading());
    QDragEnterEvent refused(at, Qt::LinkAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(tree->viewport(), &refused);
    EXPECT_FALSE(refused.isAccepted());
    // Calls the handler directly, past the drag events, to show that it also leaves the address
    // alone during a download.
    Frame().DropAddress(mime);
    EXPECT_EQ(Doc().Root().GetUrl(), slow.Url("/"));
    // The crawl is stopped and waited for before the test returns, because the server it reads
    // from is a local object and ends with the test.
    Doc().StopCrawl();
    WaitForIdle();
}

TEST_F(LinkViewsTest, ChildrenAreInsertedWhenTheirParentIsExpanded) {
    Crawl();
    CSitegarnerTreeView* tree = Frame().TreeView();
    CLinkTreeModel* model = tree->Model();
    CLink* events = Find("/events/");
    QModelIndex index = model->IndexOf(events);
    ASSERT_TRUE(index.isValid());
    EXPECT_FALSE(tree->isExpanded(index));
    // Before the expansion the model holds no rows for the children but answers hasChildren with
    // true, so the view can offer to open the link. Collapsing takes the rows out again, and the
    // link's own mark follows both steps.
    EXPECT_EQ(model->rowCount(index), 0);
    EXPECT_TRUE(model->hasChildren(index));
    tree->expand(index);
    EXPECT_EQ(model->rowCount(index), events->GetChildCount());
    EXPECT_TRUE(events->IsExpanded());
    tree->collapse(index);
    EXPECT_EQ(model->rowCount(index), 0);
    EXPECT_FALSE(events->IsExpanded());
}

TEST(UiCrawlSink, EventsArriveInOrderInSlicesAndFlushTakesTheRest) {
    // These tests have no fixture, and Qt's event loop needs an application object before the sink
    // can hand anything over.
    TestApp();
    CUiCrawlSink sink;
    std::vector<CLink*> got;
    std::size_t largest = 0;
    int calls = 0;
    sink.SetHandler([&](const std::vector<CUiCrawlSink::Event>& events) {
        ++calls;
        largest = std::max(largest, events.size());
        for (const auto& event : events)
            got.push_back(event.second);
    });
    // Three full slices and a rest, so at least four calls are needed. Were a slice 100 events,
    // 317 would arrive as 100, 100, 100 and 17.
    const int count = 3 * static_cast<int>(CUiCrawlSink::kSlice) + 17;
    std::thread worker([&] {
        // The pointers are sequence numbers in disguise, compared but never followed. They start
        // at 1 so that none is null.
        for (int i = 0; i < count; ++i)
            sink.PostEvent(CrawlEvent::LinkChanged, reinterpret_cast<CLink*>(std::intptr_t(i + 1)));
    });
    // The worker is joined before the loop runs, so all events are waiting when the first call
    // comes, and an empty list here shows that posting alone does not call the handler.
    worker.join();
    EXPECT_TRUE(got.empty()) << "nothing is handed over before the loop runs";
    (void)QTest::qWaitFor([&] { return static_cast<int>(got.size()) == count; }, 5000);
    ASSERT_EQ(static_cast<int>(got.size()), count);
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(got[static_cast<std::size_t>(i)], reinterpret_cast<CLink*>(std::intptr_t(i + 1)));
    EXPECT_LE(largest, CUiCrawlSink::kSlice);
    EXPECT_LE(calls, 8) << "a burst is handed over in few calls";

    got.clear();
    sink.PostEvent(CrawlEvent::CrawlReset, nullptr);
    // Flush hands over the event at once in this thread. The call queued by PostEvent still comes
    // round during the wait and must not deliver the event a second time.
    sink.Flush();
    EXPECT_EQ(got.size(), 1u);
    QTest::qWait(20);
    EXPECT_EQ(got.size(), 1u) << "the queued call finds nothing more";
}

TEST(UiCrawlSink, CloseReleasesAWorkerWaitingForAnAnswer) {
    TestApp();
    CUiCrawlSink sink;
    std::atomic<bool> asked{false};
    sink.SetPromptHandler([&](const std::string&, bool, std::string&, std::string&) {
        asked = true;
        return true;
    });
    std::atomic<int> result{-1};
    // Close comes before the worker starts, so the prompt meets a closed sink: it returns false
    // without running the handler. The starting value -1 tells this answer from a worker that
    // never got one.
    sink.Close();
    std::thread worker([&] {
        std::string user, password;
        result = sink.PromptPassword("http://x.example/", false, user, password) ? 1 : 0;
    });
    worker.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_FALSE(asked.load());

    CUiCrawlSink open;
    open.SetPromptHandler(
        [&](const std::string& url, bool proxy, std::string& user, std::string& password) {
            EXPECT_EQ(url, "http://y.example/");
            EXPECT_TRUE(proxy);
            user = "ann";
            password = "secret";
            return true;
        });
    // The asking thread fills these by reference, so they live out here and are read after the
    // join.
    std::string user, password;
    std::atomic<bool> answered{false};
    std::thread asker(
        [&] { answered = open.PromptPassword("http://y.example/", true, user, password); });
    (void)QTest::qWaitFor([&] { return answered.load(); }, 5000);
    // Joined after the loop has run, not before: this thread would otherwise stand still while the
    // asker may be waiting for it to give the answer.
    asker.join();
    EXPECT_TRUE(answered.load());
    EXPECT_EQ(user, "ann");
    EXPECT_EQ(password, "secret");
}

}  // namespace
