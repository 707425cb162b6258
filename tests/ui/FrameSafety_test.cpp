// What the desktop program must survive: trees replaced under its views, a cancelled save,
// a chain of pages 100,000 deep, a close while a crawl ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QTimer>
#include <QTreeWidgetItem>

#include "app/CSitegarnerDoc.h"
#include "engine/CCrawlEngine.h"
#include "engine/CLink.h"
#include "engine/CPageFixup.h"
#include "engine/filters/CFilter.h"
#include "support/FixtureServer.h"
#include "ui/CFilterBar.h"
#include "ui/CHistoryCombo.h"
#include "ui/CLinkTreeModel.h"
#include "ui/CMainFrame.h"
#include "ui/CSitegarnerApp.h"
#include "ui/CSitegarnerTreeView.h"
#include "ui/CNodeTreeCtrl.h"
#include "ui/CSpinEdit.h"
#include "ui/Choosers.h"
#include "ui/FilterDialogs.h"
#include "UiSite.h"
#include "UiTestEnv.h"

namespace {

class FrameSafetyTest : public UiTest {
protected:
    void TearDown() override {
        choosers::SetAnswerForTest({});
        CPageFixup::SetPageHookForTest({});
        UiTest::TearDown();
    }
    // A crawl's remains: the root with a page below it, waiting in the resume list.
    void MakeCrawl(const std::string& address) {
        ASSERT_TRUE(Doc().NewCrawl(address, false));
        Doc().Engine().SetVisited(Doc().Root().GetUrl(), &Doc().Root());
        std::string ref;
        CLink* page = Doc().Root().AddChildLink("page.html", ref);
        ASSERT_NE(page, nullptr);
        Doc().Engine().Queue().AddToResume(page);
        Frame().AddressBox()->InsertFirst(address);
    }
    CFilter& Filters() { return Doc().Engine().FilterRoot(); }
    void SetFilters(const std::string& text) {
        Doc().ReplaceFilters([&] { ReplaceFilterTree(Filters(), text); });
    }
    // The filter bar shows the filter tree as it is now: its items name nodes of that tree,
    // with their texts, and its selection (when it has one) is one of them.
    void ExpectBarShowsTheTree(const char* when) {
        SCOPED_TRACE(when);
        CNodeTreeCtrl* tree = Frame().FilterBar()->Tree();
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        QTreeWidgetItem* top = tree->topLevelItem(0);
        EXPECT_EQ(CNodeTreeCtrl::NodeOf(top), &Filters());
        ASSERT_EQ(top->childCount(), Filters().GetChildCount());
        for (int i = 0; i < top->childCount(); ++i) {
            EXPECT_EQ(CNodeTreeCtrl::NodeOf(top->child(i)), Filters().GetChild(i));
            EXPECT_EQ(top->child(i)->text(0).toStdString(), Filters().GetChild(i)->GetText());
        }
        CFilter* selected = Frame().FilterBar()->GetSelectedFilter();
        bool ofTheTree = !selected || selected == &Filters();
        for (int i = 0; i < Filters().GetChildCount(); ++i)
            ofTheTree = ofTheTree || selected == Filters().GetChild(i);
        EXPECT_TRUE(ofTheTree) << "the bar's selection is a filter of another tree";
        // What a user's Ctrl+C and the status refresh do with the bar's pointers.
        Frame().FilterBar()->Copy();
        Frame().UpdateStatus();
        if (selected) {
            EXPECT_EQ(QApplication::clipboard()->text().toStdString(), selected->ToTreeText());
        }
    }
};

TEST_F(FrameSafetyTest, SaveProfileAsResetsTheCrawlOnlyOnceTheFileIsWritten) {
    Start();
    MakeCrawl("http://kept.example/");
    QStringList asked;
    QString answer;
    choosers::SetAnswerForTest([&](choosers::Kind kind, const QString& title, const QString&) {
        EXPECT_EQ(kind, choosers::Kind::SaveFile);
        asked << title;
        return answer;
    });

    // Cancel: nothing written, nothing lost.
    Frame().Action(cmd::SaveProfileAs)->trigger();
    ASSERT_EQ(asked, QStringList{"Save Profile As"});
    EXPECT_EQ(Doc().Root().GetChildCount(), 1) << "the crawl's links were dropped";
    EXPECT_EQ(Doc().Engine().Queue().GetResumeCount(), 1u) << "the resume list was dropped";

    // No address: said before any name is asked for, and nothing changes.
    Frame().AddressBox()->InsertFirst("ftp://files.example/");
    {
        CDialogAnswerer ok(QMessageBox::Ok);
        Frame().Action(cmd::SaveProfileAs)->trigger();
        EXPECT_EQ(ok.Shown(),
                  QStringList{"Invalid URL (ftp://files.example/). Cannot save profile."});
    }
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(Doc().Root().GetChildCount(), 1);

    // A name that cannot be written: the links stay too.
    Frame().AddressBox()->InsertFirst("http://kept.example/");
    answer = QString::fromStdString(*m_pDir / "no/such/folder/p.garn");
    {
        CDialogAnswerer ok(QMessageBox::Ok);
        Frame().Action(cmd::SaveProfileAs)->trigger();
        EXPECT_EQ(ok.Shown().size(), 1);
    }
    EXPECT_EQ(Doc().Root().GetChildCount(), 1);
    EXPECT_EQ(Doc().Engine().Queue().GetResumeCount(), 1u);

    // Written: then the crawl starts afresh from the profile's root.
    answer = QString::fromStdString(*m_pDir / "site");
    Frame().Action(cmd::SaveProfileAs)->trigger();
    const std::string path = *m_pDir / "site.garn";
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(path)));
    EXPECT_EQ(Doc().Root().GetChildCount(), 0);
    EXPECT_EQ(Doc().Engine().Queue().GetResumeCount(), 0u);
    EXPECT_EQ(Doc().GetAddress(), "http://kept.example/");
    ASSERT_TRUE(Doc().NewCrawl("http://elsewhere.example/", false));
    ASSERT_TRUE(Doc().LoadProfileFile(path));
    EXPECT_EQ(Doc().GetAddress(), "http://kept.example/");
}

TEST_F(FrameSafetyTest, ABatchOfProfilesReplacesTheFilterTreeUnderTheBarAndTheViews) {
    CFixtureServer server;
    server.SetCatchAll([](const CFixtureRequest& request) {
        return CFixtureReply(
            200, request.m_strPath == "/one/" ? "<a href='p.html'>p</a>" : "<html></html>");
    });
    Start();
    // Two profiles, each with a filter tree of its own.
    const std::string first = *m_pDir / "first.garn", second = *m_pDir / "second.garn";
    SetFilters("{9;0;1}{6;5;1}");
    const std::string firstFilters = Filters().ToTreeText();
    ASSERT_TRUE(Doc().NewCrawl(server.Url("/one/"), false));
    ASSERT_TRUE(Doc().SaveProfileFile(first));
    SetFilters("{6;7;1{9;0;1}}");
    const std::string secondFilters = Filters().ToTreeText();
    ASSERT_TRUE(Doc().NewCrawl(server.Url("/two/"), false));
    ASSERT_TRUE(Doc().SaveProfileFile(second));
    SetFilters("{9;0;1}");
    ExpectBarShowsTheTree("before the batch");

    // The user has a filter selected when the batch begins.
    CNodeTreeCtrl* tree = Frame().FilterBar()->Tree();
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    ASSERT_NE(Frame().FilterBar()->GetSelectedFilter(), nullptr);
    Doc().Engine().SetBatch({first, second});
    Frame().Action(cmd::Go)->trigger();
    ASSERT_TRUE(Doc().IsDownloading());
    EXPECT_EQ(Filters().ToTreeText(), firstFilters) << "the first profile's filters";
    ExpectBarShowsTheTree("during the first entry");

    ASSERT_TRUE(WaitFor([&] { return server.RequestCount("/two/") >= 1; }, 30000));
    EXPECT_EQ(Filters().ToTreeText(), secondFilters);
    ExpectBarShowsTheTree("during the second entry");
    ASSERT_TRUE(WaitForIdle());
    ExpectBarShowsTheTree("after the batch");
    EXPECT_EQ(Doc().GetAddress(), server.Url("/two/"));
    EXPECT_EQ(server.RequestCount("/one/p.html"), 1u);
}

TEST_F(FrameSafetyTest, AFileHandedOverWhileAFilterDialogIsOpenWaitsForItToClose) {
    Start();
    SetFilters("{6;3;1}");
    CNodeTreeCtrl* tree = Frame().FilterBar()->Tree();
    tree->setCurrentItem(tree->topLevelItem(0)->child(0));
    const CFilter* depth = Frame().FilterBar()->GetSelectedFilter();
    ASSERT_NE(depth, nullptr);

    bool handedOver = false, stillOurs = false;
    OnNextDialog<CDepthDlg>([&](CDepthDlg& dialog) {
        // A second start hands its address over while the dialog is open.
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        second.setProcessEnvironment(env);
        second.start(SITEGARNER_EXE, {"http://handed.example/over"});
        handedOver =
            second.waitForStarted(10000) &&
            QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000) &&
            second.exitCode() == 0;
        if (second.state() != QProcess::NotRunning) {
            second.kill();
            second.waitForFinished(2000);
        }
        // Time for the hand-over to come round, inside the dialog's own loop.
        QTest::qWait(300);
        stillOurs = Doc().Root().GetUrl() != "http://handed.example/over" &&
                    Filters().GetChildCount() == 1 && Filters().GetChild(0) == depth;
        dialog.findChild<CSpinEdit*>("ctl1103")->setText("5");
        dialog.accept();
    });
    Frame().FilterBar()->Modify();
    ASSERT_TRUE(handedOver);
    EXPECT_TRUE(stillOurs) << "the tree the dialog edits was replaced under it";
    // Once the dialog closed, the file is opened (a fresh profile: the stored settings, with
    // the filters as the dialog left them).
    ASSERT_TRUE(WaitFor([&] { return Doc().Root().GetUrl() == "http://handed.example/over"; }));
    EXPECT_EQ(Filters().ToTreeText(), "{6;5;1}");
    ExpectBarShowsTheTree("after the hand-over");
}

TEST_F(FrameSafetyTest, ClosingWhileTheCrawlEndsStopsTheFinishingStepAndKeepsTheWindowAlive) {
    CFixtureServer server;
    ServeClubSite(server, 0);
    Start();
    // The finishing step looks at the saved pages one by one; the first one stands for a slow
    // disk: it waits until the closing window asks the step to stop, then until the interface
    // thread has run its timers a few times (bounded: 10 s each).
    CCrawlEngine& engine = Doc().Engine();
    std::atomic<int> pages{0}, ticks{0};
    std::atomic<bool> finishing{false}, asked{false};
    std::atomic<int> ticksWhileFinishing{0};
    CPageFixup::SetPageHookForTest([&] {
        if (++pages > 1)
            return;
        finishing = true;
        auto wait = [](const auto& done) {
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!done() && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
        };
        wait([&] { return engine.IsFinishingStopped(); });
        asked = engine.IsFinishingStopped();
        const int before = ticks.load();
        wait([&] { return ticks.load() >= before + 3; });
        ticksWhileFinishing = ticks.load() - before;
    });
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&] { ++ticks; });
    clock.start(10);

    Frame().AddressBox()->InsertFirst(server.Url("/"));
    Frame().Go();
    ASSERT_TRUE(WaitFor([&] { return finishing.load(); }, 30000));
    ASSERT_TRUE(Doc().IsDownloading()) << "the end is reported after the finishing step";
    {
        CDialogAnswerer yes(QMessageBox::Yes);
        EXPECT_TRUE(Frame().close());
        EXPECT_EQ(yes.Shown().size(), 1);
    }
    EXPECT_TRUE(asked.load()) << "the close did not ask the finishing step to stop";
    EXPECT_GE(ticksWhileFinishing.load(), 3) << "the window's timers stood still meanwhile";
    EXPECT_EQ(pages.load(), 1) << "the finishing step went on after it was asked to stop";
    EXPECT_EQ(engine.Queue().GetRunningCount(), 0);
    EXPECT_FALSE(engine.IsFinishing());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(FrameSafetyTest, TheViewsShowWalkAndDropAChainOfAHundredThousandPages) {
    Start();
    constexpr int kDepth = 100000;
    ASSERT_TRUE(Doc().NewCrawl("http://chain.example/", false));
    Doc().Engine().SetVisited(Doc().Root().GetUrl(), &Doc().Root());
    std::vector<CLink*> chain{&Doc().Root()};
    for (int i = 1; i <= kDepth; ++i) {
        std::string ref;
        CLink* page = chain.back()->AddChildLink("/" + std::to_string(i), ref);
        ASSERT_NE(page, nullptr);
        // Opened in the tree, as a user who followed the chain would have left it.
        page->SetExpanded(true);
        chain.push_back(page);
    }
    Doc().Root().SetExpanded(true);
    // The tree mirrors every opened level; the titles command walks the whole chain.
    Frame().TreeView()->Rebuild();
    Frame().Action(cmd::LinkTitles)->trigger();
    Frame().Action(cmd::LinkTitles)->trigger();
    QTest::qWait(20);
    EXPECT_EQ(Frame().TreeView()->GetSelectedLink(), &Doc().Root());
    EXPECT_EQ(Doc().Root().GetText(), "chain.example/ (100000)");
    EXPECT_EQ(chain[kDepth - 1]->GetText(), "chain.example/99999 (1)");
    // The view opens the marked levels as deep as it can lay out.
    constexpr int kOpen = CLinkTreeModel::kMaxOpenLevels;
    EXPECT_TRUE(Frame().TreeView()->SelectLink(chain[kOpen]));
    EXPECT_FALSE(Frame().TreeView()->SelectLink(chain[kOpen + 1]));
    EXPECT_TRUE(chain[kOpen + 1]->IsExpanded()) << "the mark stays";
    // Clear Links deletes the chain under the views.
    Frame().AddressBox()->InsertFirst("http://chain.example/");
    Frame().Action(cmd::ClearLinks)->trigger();
    QTest::qWait(20);
    EXPECT_EQ(Doc().Root().GetChildCount(), 0);
    EXPECT_EQ(Frame().TreeView()->GetSelectedLink(), &Doc().Root());
}

}  // namespace
