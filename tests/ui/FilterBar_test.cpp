#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/CSitegarnerDoc.h"
#include "engine/CCrawlEngine.h"
#include "engine/filters/CFilter.h"
#include "platform/SettingsStore.h"
#include "support/FixtureServer.h"
#include "ui/CFilterBar.h"
#include "ui/CHistoryCombo.h"
#include "ui/CMainFrame.h"
#include "ui/CNodeTreeCtrl.h"
#include "ui/CSpinEdit.h"
#include "ui/FilterDialogs.h"
#include "UiSite.h"
#include "UiTestEnv.h"

namespace {

class FilterBarTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Start();
        m_pBar = Frame().FilterBar();
        m_pBar->show();
    }
    CFilter& Root() { return Doc().Engine().FilterRoot(); }
    CNodeTreeCtrl* Tree() { return m_pBar->Tree(); }
    void ChooseType(const char* name) {
        QComboBox* types = m_pBar->TypeList();
        int index = types->findText(name);
        ASSERT_GE(index, 0) << name;
        types->setCurrentIndex(index);
    }
    void Select(const CTreeNode* node) {
        QTreeWidgetItem* item = Tree()->FindItem(node);
        ASSERT_NE(item, nullptr);
        Tree()->setCurrentItem(item);
    }
    std::string LastFilter() {
        return store::GetString("General", "Last Filter").value_or("(none)");
    }

    CFilterBar* m_pBar = nullptr;
};

TEST_F(FilterBarTest, TheTypesAreSortedAndTheLastTypeIsKept) {
    QComboBox* types = m_pBar->TypeList();
    QStringList names;
    for (int i = 0; i < types->count(); ++i)
        names << types->itemText(i);
    EXPECT_EQ(names, (QStringList{"Crawl Depth", "Date last modified", "Days since last modified",
                                  "Download time", "File Extensions", "HTML / Binary file",
                                  "Mime Type", "No filter", "Object size", "Servers from Root",
                                  "URLs or parts of URLS"}));
    EXPECT_EQ(types->itemData(names.indexOf("Crawl Depth")).toInt(), 6);
    EXPECT_EQ(types->itemData(names.indexOf("No filter")).toInt(), 0);
    EXPECT_EQ(types->currentIndex(), 0) << "nothing stored: the first";
    EXPECT_EQ(m_pBar->AddButton()->text(), "&Add Filter:");

    ChooseType("Object size");
    Stop();
    EXPECT_EQ(store::GetString("General", "Last filter type").value_or(""), "Object size");
    Start();
    EXPECT_EQ(Frame().FilterBar()->TypeList()->currentText(), "Object size");
}

TEST_F(FilterBarTest, AddGoesBelowTheSelectedFilterOrTheRoot) {
    ASSERT_EQ(Root().ToTreeText(), "{9;0;1}") << "the default tree";
    Tree()->clearSelection();
    ChooseType("Crawl Depth");
    OnNextDialog<CDepthDlg>([](CDepthDlg& dialog) {
        dialog.findChild<CSpinEdit*>("ctl1103")->setText("4");
        dialog.accept();
    });
    m_pBar->AddButton()->click();
    EXPECT_EQ(Root().ToTreeText(), "{6;4;1}{9;0;1}") << "below the root";

    CFilter* depth = Root().GetChildFilter(0);
    Select(depth);
    ChooseType("File Extensions");
    OnNextDialog<CUrlFilterDlg>([](CUrlFilterDlg& dialog) {
        dialog.findChild<QLineEdit*>("ctl1093")->setText("GIF");
        dialog.findChild<QPushButton*>("ctl1095")->click();
        dialog.accept();
    });
    m_pBar->Add();
    EXPECT_EQ(Root().ToTreeText(), "{6;4;1{8;1;.gif}}{9;0;1}") << "below the selected filter";
    QTreeWidgetItem* item = Tree()->FindItem(depth->GetChild(0));
    ASSERT_NE(item, nullptr) << "its parent is shown expanded";
    EXPECT_EQ(item->text(0), "Not file extensions of '.gif'");
    EXPECT_EQ(item->toolTip(0),
              "All objects and Links at a depth less than 4 and Not file extensions of '.gif'");
    EXPECT_EQ(LastFilter(), Root().ToTreeText()) << "the tree is kept as it changes";
    EXPECT_TRUE(Tree()->selectedItems().isEmpty()) << "the selection does not survive";
}

TEST_F(FilterBarTest, CancelAddsNothingButRefreshesTheBar) {
    ASSERT_EQ(LastFilter(), "(none)");
    // Marked rather than compared by address: a new item may take the freed one's memory.
    const int mark = Qt::UserRole + 77;
    Tree()->topLevelItem(0)->setData(0, mark, true);
    ChooseType("Download time");
    OnNextDialog<CDownloadTimeDlg>([](CDownloadTimeDlg& dialog) { dialog.reject(); });
    m_pBar->Add();
    EXPECT_EQ(Root().ToTreeText(), "{9;0;1}");
    ASSERT_NE(Tree()->topLevelItem(0), nullptr);
    EXPECT_FALSE(Tree()->topLevelItem(0)->data(0, mark).toBool()) << "the tree was loaded again";
    EXPECT_EQ(LastFilter(), "{9;0;1}");

    // A type without a dialog is added at once.
    ChooseType("No filter");
    m_pBar->Add();
    EXPECT_EQ(Root().ToTreeText(), "{0;}{9;0;1}");
}

TEST_F(FilterBarTest, DeleteTakesTheSubtreeAndNeverTheRoot) {
    ReplaceFilterTree(Root(), "{6;3;1{5;1;cgi}}{9;0;1}");
    m_pBar->Refresh();
    Select(&Root());
    m_pBar->Delete();
    EXPECT_EQ(Root().ToTreeText(), "{6;3;1{5;1;cgi}}{9;0;1}");
    Select(Root().GetChild(0));
    Tree()->setFocus();
    QTest::keyClick(Tree(), Qt::Key_Delete);
    EXPECT_EQ(Root().ToTreeText(), "{9;0;1}");
    Tree()->clearSelection();
    m_pBar->Delete();
    EXPECT_EQ(Root().ToTreeText(), "{9;0;1}") << "nothing selected, nothing deleted";
}

TEST_F(FilterBarTest, PasteMakesTheCopiedFilterAChildOfTheSelectedOne) {
    ReplaceFilterTree(Root(), "{6;3;1{5;1;cgi}}{9;0;1}");
    m_pBar->Refresh();
    Select(Root().GetChild(0));
    Tree()->setFocus();
    QTest::keyClick(Tree(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "6;3;1{5;1;cgi}");

    Select(Root().GetChild(1));
    QTest::keyClick(Tree(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Root().ToTreeText(), "{6;3;1{5;1;cgi}}{9;0;1{6;3;1{5;1;cgi}}}")
        << "the copied filter, subtree and all, under the target; the target unchanged";

    // The root's text gives its children.
    Select(&Root());
    QTest::keyClick(Tree(), Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QString::fromStdString(Root().ToTreeText()));
    ReplaceFilterTree(Root(), "{7;20}");
    m_pBar->Refresh();
    Select(Root().GetChild(0));
    QTest::keyClick(Tree(), Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(Root().ToTreeText(), "{7;20{6;3;1{5;1;cgi}}{9;0;1{6;3;1{5;1;cgi}}}}");

    struct Row {
        const char* text;
        const char* tree;
    };
    const Row rows[] = {
        {"hello", "{6;3;1}"},
        {"", "{6;3;1}"},
        {"{12;x}", "{6;3;1}"},
        {"5;1;cgi", "{6;3;1{5;1;cgi}}"},
        {"{4;image/gif}{3;1}", "{6;3;1{3;1}{4;image/gif}}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        ReplaceFilterTree(Root(), "{6;3;1}");
        m_pBar->Refresh();
        Select(Root().GetChild(0));
        QApplication::clipboard()->setText(row.text);
        m_pBar->Paste();
        EXPECT_EQ(Root().ToTreeText(), row.tree);
    }
}

TEST_F(FilterBarTest, EnterModifiesInTheTreeAndAddsElsewhere) {
    Select(Root().GetChild(0));
    Tree()->setFocus();
    OnNextDialog<CDepthDlg>([](CDepthDlg& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Server Depth Filter Configuration");
        dialog.findChild<CSpinEdit*>("ctl1103")->setText("2");
        dialog.accept();
    });
    QTest::keyClick(Tree(), Qt::Key_Return);
    EXPECT_EQ(Root().ToTreeText(), "{9;2;1}");
    EXPECT_EQ(Tree()->topLevelItem(0)->child(0)->text(0),
              "Objects no more than 2 servers 'away' from the root");

    // A cancelled Modify leaves the filter and the tree.
    Select(Root().GetChild(0));
    OnNextDialog<CDepthDlg>([](CDepthDlg& dialog) {
        dialog.findChild<CSpinEdit*>("ctl1103")->setText("7");
        dialog.reject();
    });
    m_pBar->Modify();
    EXPECT_EQ(Root().ToTreeText(), "{9;2;1}");

    // The root opens nothing and counts as confirmed.
    Select(&Root());
    // Marked rather than compared by address: a new item may take the freed one's memory.
    const int mark = Qt::UserRole + 77;
    Tree()->topLevelItem(0)->setData(0, mark, true);
    m_pBar->Modify();
    EXPECT_FALSE(Tree()->topLevelItem(0)->data(0, mark).toBool()) << "the tree was loaded again";

    Tree()->clearSelection();
    ChooseType("HTML / Binary file");
    m_pBar->TypeList()->setFocus();
    OnNextDialog<CObjectTypeDlg>([](CObjectTypeDlg& dialog) { dialog.accept(); });
    QTest::keyClick(m_pBar->TypeList(), Qt::Key_Return);
    EXPECT_EQ(Root().ToTreeText(), "{3;1}{9;2;1}");
}

TEST_F(FilterBarTest, TheKeysThatChangeTheTreeDoNothingDuringACrawl) {
    CFixtureServer server;
    ServeClubSite(server, 400);
    Frame().AddressBox()->InsertFirst(server.Url("/"));
    Frame().Go();
    ASSERT_TRUE(Doc().IsDownloading());
    ASSERT_TRUE(WaitFor([&] { return !Tree()->isEnabled(); }));
    EXPECT_FALSE(m_pBar->AddButton()->isEnabled());
    Frame().UpdateStatus();
    EXPECT_FALSE(Frame().Action(cmd::FilterAdd)->isEnabled());

    CDialogAnswerer answerer;
    m_pBar->TypeList()->setFocus();
    QTest::keyClick(m_pBar->TypeList(), Qt::Key_Return);
    Select(Root().GetChild(0));
    QTest::keyClick(m_pBar->TypeList(), Qt::Key_Delete);
    QApplication::clipboard()->setText("6;3;1");
    QTest::keyClick(m_pBar->TypeList(), Qt::Key_V, Qt::ControlModifier);
    m_pBar->Add();
    m_pBar->Modify();
    m_pBar->Delete();
    EXPECT_FALSE(m_pBar->PasteText("6;3;1"));
    QTest::qWait(50);
    EXPECT_TRUE(answerer.Shown().isEmpty()) << "no dialog opened";
    EXPECT_EQ(Root().ToTreeText(), "{9;0;1}");

    Doc().StopCrawl();
    ASSERT_TRUE(WaitForIdle());
    EXPECT_TRUE(Tree()->isEnabled());
    EXPECT_TRUE(m_pBar->AddButton()->isEnabled());
}

TEST_F(FilterBarTest, TheFilterMenuFollowsTheSelection) {
    Tree()->clearSelection();
    Frame().UpdateStatus();
    EXPECT_TRUE(Frame().Action(cmd::FilterAdd)->isEnabled());
    EXPECT_FALSE(Frame().Action(cmd::FilterModify)->isEnabled());
    EXPECT_FALSE(Frame().Action(cmd::FilterDelete)->isEnabled());
    Select(Root().GetChild(0));
    Frame().UpdateStatus();
    EXPECT_TRUE(Frame().Action(cmd::FilterModify)->isEnabled());
    EXPECT_TRUE(Frame().Action(cmd::FilterDelete)->isEnabled());
    Frame().Action(cmd::FilterDelete)->trigger();
    EXPECT_EQ(Root().ToTreeText(), "");

    // The right button selects the filter under the mouse and shows Add, Modify and Delete.
    ReplaceFilterTree(Root(), "{6;3;1}");
    m_pBar->Refresh();
    Tree()->clearSelection();
    QTreeWidgetItem* item = Tree()->topLevelItem(0)->child(0);
    QPoint at = Tree()->visualItemRect(item).center();
    QStringList shown;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions())
                shown << action->text();
            menu->close();
        }
    });
    closer.start(10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, Tree()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(Tree()->viewport(), &event);
    EXPECT_EQ(shown, (QStringList{"&Add", "&Modify", "&Delete"}));
    EXPECT_EQ(m_pBar->GetSelectedFilter(), Root().GetChild(0));
}

TEST_F(FilterBarTest, ExpandingAndCollapsingFollowTheNodes) {
    ReplaceFilterTree(Root(), "{6;3;1{5;1;cgi{7;20}}}");
    CFilter* depth = Root().GetChildFilter(0);
    CFilter* words = depth->GetChildFilter(0);
    words->SetExpanded(false);
    m_pBar->Refresh();
    QTreeWidgetItem* depthItem = Tree()->FindItem(depth);
    ASSERT_NE(depthItem, nullptr);
    QTreeWidgetItem* wordsItem = Tree()->FindItem(words);
    ASSERT_NE(wordsItem, nullptr) << "the depth filter was read expanded";
    EXPECT_EQ(wordsItem->childCount(), 0) << "children are made when their parent opens";
    EXPECT_EQ(wordsItem->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
    wordsItem->setExpanded(true);
    EXPECT_TRUE(words->IsExpanded());
    EXPECT_EQ(wordsItem->childCount(), 1);
    depthItem->setExpanded(false);
    EXPECT_FALSE(depth->IsExpanded());
    EXPECT_EQ(depthItem->childCount(), 0);
    m_pBar->Reload();
    EXPECT_EQ(Tree()->FindItem(words), nullptr) << "the collapsed mark survives a reload";
    EXPECT_TRUE(Root().IsExpanded()) << "the root always shows its children";
}

}  // namespace
